#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in a plain build and
# once built with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# A third-party library's leak at exit, and that one alone (see the file).
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp

"$root/scripts/build.sh" "$root/build"
ctest --test-dir "$root/build" --output-on-failure -j"$(nproc)"

"$root/scripts/build.sh" "$root/build-sanitize" -DMEMSCAPE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
ctest --test-dir "$root/build-sanitize" --output-on-failure -j"$(nproc)"

# A short run of each fuzz target (the maps and smaps parsers', the snapshot loader's, the core
# reader's, the hit files' reader's), in a clang build of its own, where clang has libFuzzer.
probe=$(mktemp -d)
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' \
  >"$probe/probe.cpp"
if command -v clang++ >/dev/null 2>&1 &&
  clang++ -fsanitize=fuzzer "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1; then
  cmake -S "$root" -B "$root/build-fuzz" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  cmake --build "$root/build-fuzz" --target memscape_maps_fuzzer memscape_smaps_fuzzer \
    memscape_snapshot_fuzzer memscape_core_fuzzer memscape_hits_fuzzer -j"$(nproc)"
  for target in "maps process/maps_corpus" "smaps process/smaps_corpus" \
    "snapshot inventory/snapshot_corpus" "core process/core_corpus" \
    "hits inventory/hits_corpus"; do
    set -- $target
    mkdir "$probe/$1"
    "$root/build-fuzz/tests/${2%%/*}/memscape_$1_fuzzer" -max_total_time=10 \
      "$probe/$1" "$root/tests/$2"
  done
else
  echo "no clang with libFuzzer here: the fuzz targets are not run"
fi
rm -rf "$probe"
