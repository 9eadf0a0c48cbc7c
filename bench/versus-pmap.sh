#!/usr/bin/env bash
# memscape --regions against pmap -X, as whole processes on the same target: the test helper
# with 1,000 and with 65,000 separate mappings. Prints hyperfine's figures and fails when
# memscape takes longer than pmap at either size.
# Usage: bench/versus-pmap.sh [build-dir]   (default: build; built first when missing)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
program=$build/app/memscape
helper=$build/tests/helpers/memscape_test_helper64
for tool in hyperfine pmap; do
  command -v "$tool" >/dev/null || { echo "versus-pmap: $tool is missing" >&2; exit 2; }
done
[ -x "$program" ] && [ -x "$helper" ] || "$root/scripts/build.sh" "$build"

work=$(mktemp -d)
helpers=()
cleanup() {
  for pid in "${helpers[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

slower=0
for mappings in 1000 65000; do
  # The helper waits for its standard input to close; a fifo held open keeps it waiting.
  mkfifo "$work/in-$mappings"
  "$helper" --only-mappings "$mappings" <"$work/in-$mappings" >"$work/out-$mappings" &
  pid=$!
  helpers+=("$pid")
  exec {hold}>"$work/in-$mappings"
  for _ in $(seq 100); do grep -q ready "$work/out-$mappings" 2>/dev/null && break; sleep 0.1; done
  grep -q ready "$work/out-$mappings" || { echo "versus-pmap: the helper did not start" >&2; exit 2; }
  echo "== $mappings mappings ($(wc -l <"/proc/$pid/maps") lines in maps)"
  runs=$([ "$mappings" -gt 10000 ] && echo 10 || echo 30)
  hyperfine -N --warmup 2 --runs "$runs" --export-csv "$work/times-$mappings.csv" \
    "$program --pid $pid --regions" "pmap -X $pid" --output=null
  # The mean of each command, in seconds, in the order they were given.
  read -r ours theirs < <(awk -F, 'NR > 1 { printf "%s ", $2 } END { print "" }' "$work/times-$mappings.csv")
  awk -v a="$ours" -v b="$theirs" -v n="$mappings" \
    'BEGIN { printf "%s mappings: memscape %.1f ms, pmap -X %.1f ms (ratio %.2f)\n", n, a * 1000, b * 1000, a / b }'
  if awk -v a="$ours" -v b="$theirs" 'BEGIN { exit !(a > b) }'; then slower=1; fi
  exec {hold}>&-
done
exit "$slower"
