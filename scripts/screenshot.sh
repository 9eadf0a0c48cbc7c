#!/usr/bin/env bash
# Takes the README's pictures of the real program, on a private Xvfb with Qt's X11 platform:
#   docs/main-window.png     the main window with the test helper picked and a page clicked;
#   docs/address-window.png  this shell, a real 64-bit process, in the address window that
#                            holds its libraries (needs the program's --pid and --window);
#   docs/regions-window.png  this shell's Regions window beside the main dialog;
#   docs/snapshot-comparison.png  a Python program compared with a snapshot of itself taken
#                            two seconds before.
# Usage: scripts/screenshot.sh [main-window|address-window|regions-window|snapshot-comparison|all]
# BUILD_DIR chooses the build folder (default: build); an existing one is only rebuilt.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
what=${1:-all}
case $what in main-window|address-window|regions-window|snapshot-comparison|all) ;; *) echo "unknown picture: $what" >&2; exit 2;; esac

"$root/scripts/install-deps.sh"
if [ -f "$build/CMakeCache.txt" ]; then
  cmake --build "$build" -j"$(nproc)" --target memscape memscape_screenshot
else
  "$root/scripts/build.sh" "$build"
fi

tool=$build/tests/e2e/memscape_screenshot
program=$build/app/memscape
for file in "$tool" "$program"; do
  [ -x "$file" ] || { echo "not built: $file (a plain build makes both)" >&2; exit 1; }
done

mkdir -p "$root/docs"
status=0
if [ "$what" = main-window ] || [ "$what" = all ]; then
  "$tool" main-window "$program" "$root/docs/main-window.png" && echo "wrote docs/main-window.png" || status=1
fi
if [ "$what" = snapshot-comparison ] || [ "$what" = all ]; then
  "$tool" snapshot-comparison "$program" "$root/docs/snapshot-comparison.png" &&
    echo "wrote docs/snapshot-comparison.png" || status=1
fi
if [ "$what" = address-window ] || [ "$what" = all ]; then
  "$tool" address-window "$program" "$root/docs/address-window.png" $$ &&
    echo "wrote docs/address-window.png" || status=1
fi
if [ "$what" = regions-window ] || [ "$what" = all ]; then
  "$tool" regions-window "$program" "$root/docs/regions-window.png" $$ &&
    echo "wrote docs/regions-window.png" || status=1
fi
exit $status
