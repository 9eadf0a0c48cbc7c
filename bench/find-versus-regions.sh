#!/usr/bin/env bash
# memscape --find against memscape --regions, as whole processes on the same target: the test
# helper with 100 separate mappings. A search reads the memory the listing only describes, so
# on so small a process the two cost alike once --find looks up its process alone. Prints
# hyperfine's figures and fails when --find takes longer than --regions.
# Usage: bench/find-versus-regions.sh [build-dir]   (default: build; built first when missing)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
program=$build/app/memscape
helper=$build/tests/helpers/memscape_test_helper64
command -v hyperfine >/dev/null || { echo "find-versus-regions: hyperfine is missing" >&2; exit 2; }
[ -x "$program" ] && [ -x "$helper" ] || "$root/scripts/build.sh" "$build"

work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The helper waits for its standard input to close; a fifo held open keeps it waiting.
mkfifo "$work/in"
"$helper" --only-mappings 100 <"$work/in" >"$work/out" &
pid=$!
exec {hold}>"$work/in"
for _ in $(seq 100); do grep -q ready "$work/out" 2>/dev/null && break; sleep 0.1; done
grep -q ready "$work/out" || { echo "find-versus-regions: the helper did not start" >&2; exit 2; }
echo "== $(wc -l <"/proc/$pid/maps") lines in maps"
# --find exits 1 when nothing is found: hyperfine is told to take any exit status.
hyperfine -N -i --warmup 3 --runs 30 --export-csv "$work/times.csv" \
  "$program --pid $pid --find memscape-no-such-text" "$program --pid $pid --regions" --output=null
read -r find regions < <(awk -F, 'NR > 1 { printf "%s ", $2 } END { print "" }' "$work/times.csv")
awk -v a="$find" -v b="$regions" \
  'BEGIN { printf "--find %.1f ms, --regions %.1f ms (ratio %.2f)\n", a * 1000, b * 1000, a / b }'
exec {hold}>&-
awk -v a="$find" -v b="$regions" 'BEGIN { exit !(a > b) }' && exit 1
exit 0
