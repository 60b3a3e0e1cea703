#!/usr/bin/env bash
# Runs every benchmark program of a build folder (bench_*), each printing its ratio against the
# baseline it measures in the same run, then one table of every figure with its goal and whether it
# is met (the lines the programs print as "@summary|figure|value|goal|state").
set -uo pipefail
build=${1:-build}
status=0
summary=$(mktemp)
out=$(mktemp)
trap 'rm -f "$summary" "$out"' EXIT
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
while IFS= read -r prog; do
  name=$(basename "$prog")
  echo "== $name"
  run=("$prog")
  # The window benchmarks draw on a display: a virtual one when there is none.
  if [[ $name == bench_window_* && -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]] && command -v xvfb-run >/dev/null; then
    run=(env GSK_RENDERER="${GSK_RENDERER:-cairo}" GTK_A11Y=none GSETTINGS_BACKEND=memory "$(dirname "$0")/xvfb-run-any.sh" "$prog")
  fi
  "${run[@]}" | tee "$out" | grep --line-buffered -v '^@summary|'
  if [ "${PIPESTATUS[0]}" -ne 0 ]; then
    status=1
    echo "@summary|program failed|-|-|FAILED" >> "$out"
  fi
  grep '^@summary|' "$out" | sed "s/^@summary|/$name|/" >> "$summary"
done < <(find "$build/bench" -type f -name 'bench_*' -perm -u+x | sort)
echo
echo "== summary (load average at end: $(cut -d' ' -f1-3 /proc/loadavg))"
awk -F'|' 'BEGIN { printf "%-72s %-12s %-14s %s\n", "figure", "value", "goal", "state" }
           { printf "%-72s %-12s %-14s %s\n", $2 " (" $1 ")", $3, $4, $5 }' "$summary"
exit $status
