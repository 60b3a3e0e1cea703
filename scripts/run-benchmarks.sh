#!/usr/bin/env bash
# Runs every benchmark program of a build folder (bench_*), each printing its ratio against the
# baseline it measures in the same run.
set -euo pipefail
build=${1:-build}
status=0
while IFS= read -r prog; do
  echo "== $(basename "$prog")"
  "$prog" || status=1
done < <(find "$build/bench" -type f -name 'bench_*' -perm -u+x | sort)
exit $status
