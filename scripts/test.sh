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

# A short run of the maps parser's fuzz target, in a clang build of its own, where clang has
# libFuzzer.
probe=$(mktemp -d)
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' \
  >"$probe/probe.cpp"
if command -v clang++ >/dev/null 2>&1 &&
  clang++ -fsanitize=fuzzer "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1; then
  cmake -S "$root" -B "$root/build-fuzz" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  cmake --build "$root/build-fuzz" --target memscape_maps_fuzzer -j"$(nproc)"
  mkdir "$probe/corpus"
  "$root/build-fuzz/tests/process/memscape_maps_fuzzer" -max_total_time=10 \
    "$probe/corpus" "$root/tests/process/maps_corpus"
else
  echo "no clang with libFuzzer here: the maps fuzz target is not run"
fi
rm -rf "$probe"
