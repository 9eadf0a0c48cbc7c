#!/usr/bin/env bash
# memscape --processes against smem, as whole processes on the same machine: every process's
# RSS, PSS, USS and swap, once by process and once summed by user. Prints hyperfine's figures
# and fails when memscape takes more than half of smem's time at either.
# Usage: bench/versus-smem.sh [build-dir]   (default: build; built first when missing)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
program=$build/app/memscape
for tool in hyperfine smem; do
  command -v "$tool" >/dev/null || { echo "versus-smem: $tool is missing" >&2; exit 2; }
done
[ -x "$program" ] || "$root/scripts/build.sh" "$build"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

slower=0
while IFS='|' read -r name ours theirs; do
  echo "== $name"
  hyperfine -N --warmup 3 --runs 20 --export-csv "$work/$name.csv" \
    "$program --processes $ours" "smem $theirs" --output=null
  # The mean of each command, in seconds, in the order they were given.
  read -r a b < <(awk -F, 'NR > 1 { printf "%s ", $2 } END { print "" }' "$work/$name.csv")
  awk -v a="$a" -v b="$b" -v n="$name" \
    'BEGIN { printf "%s: memscape %.1f ms, smem %.1f ms (ratio %.2f)\n", n, a * 1000, b * 1000, a / b }'
  if awk -v a="$a" -v b="$b" 'BEGIN { exit !(a > 0.5 * b) }'; then slower=1; fi
done <<'CASES'
by-process|--by process|-t
by-user|--by user|-u
CASES
exit "$slower"
