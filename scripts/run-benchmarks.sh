#!/usr/bin/env bash
# Runs every benchmark program of a build folder (bench_*), each printing its ratio against the
# baseline it measures in the same run.
set -euo pipefail
build=${1:-build}
status=0
while IFS= read -r prog; do
  echo "== $(basename "$prog")"
  # The window benchmarks draw on a display: a virtual one when there is none.
  if [[ $(basename "$prog") == bench_window_* && -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]] && command -v xvfb-run >/dev/null; then
    GSK_RENDERER=${GSK_RENDERER:-cairo} GTK_A11Y=none GSETTINGS_BACKEND=memory "$(dirname "$0")/xvfb-run-any.sh" "$prog" || status=1
    continue
  fi
  "$prog" || status=1
done < <(find "$build/bench" -type f -name 'bench_*' -perm -u+x | sort)
exit $status
