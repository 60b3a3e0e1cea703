#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build (fuzz_*) for a bounded time, starting from its committed
# seed corpus fuzz/corpus/<target>/ (new inputs go to a scratch folder, not into the repository).
set -euo pipefail
build=${1:-build-fuzz}
seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
status=0
while IFS= read -r prog; do
  name=$(basename "$prog")
  scratch=$(mktemp -d)
  seeds="$root/fuzz/corpus/$name"
  echo "== $name (${seconds}s)"
  args=("$scratch")
  [ -d "$seeds" ] && args+=("$seeds")
  "$prog" -max_total_time="$seconds" -print_final_stats=1 "${args[@]}" || status=1
  rm -rf "$scratch"
done < <(find "$build/fuzz" -type f -name 'fuzz_*' -perm -u+x | sort)
exit $status
