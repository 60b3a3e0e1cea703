#!/usr/bin/env bash
# Runs a command on a virtual display (Xvfb, 1280x1024, 24 bits). The search for a free display
# number starts at a random one, so suites running side by side do not race for the same number.
set -euo pipefail
exec xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1280x1024x24" "$@"
