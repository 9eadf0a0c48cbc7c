#!/usr/bin/env bash
# Takes the README's pictures of the real program, on a private Xvfb with Qt's X11 platform:
#   docs/main-window.png     the main window with the test helper picked and a page clicked;
#   docs/core-window.png     the same of a core of the test helper that gcore writes (--core);
#   docs/address-window.png  a shell, a real 64-bit process, in the address window that
#                            holds its libraries (needs the program's --pid and --window);
#   docs/regions-window.png  a shell's Regions window beside the main dialog;
#   docs/processes-window.png  the Processes window beside the main dialog;
#   docs/find.png            a shell's heap, with a text found by the Find window marked;
#   docs/narrowing.png       the counter helper in Whole Process, its writable memory's 1s
#                            found and narrowed, once it counted up, to its counter alone;
#   docs/snapshot-comparison.png  a Python program compared with a snapshot of itself taken
#                            two seconds before;
#   docs/residency.png       a shell's libraries in Residency colours (--colour residency);
#   docs/whole-process.png   a shell in Whole Process: every mapping in one picture;
#   docs/symbols.png         the read-out over the page of a shell's malloc, naming it in libc;
#   docs/kernel-lists.png    a shell's libraries in Kernel Lists colours (--colour lists), the
#                            Legend window beside them (needs root, which the frames need).
# The program, the helper and the picture tool run from a short folder of their own, and,
# where this user may make one (root), in a process namespace of their own, so that the
# process list shows the pictures' processes and no folder of the machine they were made on.
# Usage: scripts/screenshot.sh [main-window|core-window|address-window|regions-window|
#                               processes-window|find|narrowing|snapshot-comparison|residency|
#                               whole-process|symbols|kernel-lists|all]
# BUILD_DIR chooses the build folder (default: build); an existing one is only rebuilt.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
what=${1:-all}
case $what in main-window|core-window|address-window|regions-window|processes-window|find|narrowing|snapshot-comparison|residency|whole-process|symbols|kernel-lists|all) ;;
  *) echo "unknown picture: $what" >&2; exit 2;; esac

"$root/scripts/install-deps.sh"
if [ -f "$build/CMakeCache.txt" ]; then
  cmake --build "$build" -j"$(nproc)" --target memscape memscape_screenshot memscape_test_helper64 \
    memscape_counter_helper
else
  "$root/scripts/build.sh" "$build"
fi

for file in "$build/tests/e2e/memscape_screenshot" "$build/app/memscape" \
  "$build/tests/helpers/memscape_test_helper64" "$build/tests/helpers/memscape_counter_helper"; do
  [ -x "$file" ] || { echo "not built: $file (a plain build makes them)" >&2; exit 1; }
done

stage=/tmp/memscape
rm -rf "$stage"
mkdir -p "$stage"
trap 'rm -rf "$stage"' EXIT
cp "$build/app/memscape" "$stage/memscape"
cp "$build/tests/helpers/memscape_test_helper64" "$stage/helper"
cp "$build/tests/helpers/memscape_counter_helper" "$stage/counter"
cp "$build/tests/e2e/memscape_screenshot" "$stage/screenshot"

# A namespace of its own where one can be made; the machine's own processes otherwise.
run() {
  if [ "$(id -u)" = 0 ] && unshare --pid --fork --mount-proc true 2>/dev/null; then
    (cd "$stage" && unshare --pid --fork --mount-proc sh -c "$1")
  else
    (cd "$stage" && sh -c "$1")
  fi
}

mkdir -p "$root/docs"
status=0
if [ "$what" = main-window ] || [ "$what" = all ]; then
  run "./screenshot main-window /tmp/memscape/memscape '$root/docs/main-window.png' /tmp/memscape/helper" &&
    echo "wrote docs/main-window.png" || status=1
fi
if [ "$what" = core-window ] || [ "$what" = all ]; then
  run "./screenshot core-window /tmp/memscape/memscape '$root/docs/core-window.png' /tmp/memscape/helper" &&
    echo "wrote docs/core-window.png" || status=1
fi
if [ "$what" = address-window ] || [ "$what" = all ]; then
  # The shell that runs the tool is the process shown.
  run "./screenshot address-window /tmp/memscape/memscape '$root/docs/address-window.png' \$\$" &&
    echo "wrote docs/address-window.png" || status=1
fi
if [ "$what" = whole-process ] || [ "$what" = all ]; then
  run "./screenshot whole-process /tmp/memscape/memscape '$root/docs/whole-process.png' \$\$" &&
    echo "wrote docs/whole-process.png" || status=1
fi
if [ "$what" = regions-window ] || [ "$what" = all ]; then
  run "./screenshot regions-window /tmp/memscape/memscape '$root/docs/regions-window.png' \$\$" &&
    echo "wrote docs/regions-window.png" || status=1
fi
if [ "$what" = processes-window ] || [ "$what" = all ]; then
  run "./screenshot processes-window /tmp/memscape/memscape '$root/docs/processes-window.png' \$\$" &&
    echo "wrote docs/processes-window.png" || status=1
fi
if [ "$what" = find ] || [ "$what" = all ]; then
  run "./screenshot find /tmp/memscape/memscape '$root/docs/find.png' \$\$" &&
    echo "wrote docs/find.png" || status=1
fi
if [ "$what" = narrowing ] || [ "$what" = all ]; then
  run "./screenshot narrowing /tmp/memscape/memscape '$root/docs/narrowing.png' /tmp/memscape/counter" &&
    echo "wrote docs/narrowing.png" || status=1
fi
if [ "$what" = snapshot-comparison ] || [ "$what" = all ]; then
  run "./screenshot snapshot-comparison /tmp/memscape/memscape '$root/docs/snapshot-comparison.png'" &&
    echo "wrote docs/snapshot-comparison.png" || status=1
fi
if [ "$what" = residency ] || [ "$what" = all ]; then
  run "./screenshot residency /tmp/memscape/memscape '$root/docs/residency.png' \$\$" &&
    echo "wrote docs/residency.png" || status=1
fi
if [ "$what" = symbols ] || [ "$what" = all ]; then
  run "./screenshot symbols /tmp/memscape/memscape '$root/docs/symbols.png' \$\$" &&
    echo "wrote docs/symbols.png" || status=1
fi
if [ "$what" = kernel-lists ] || [ "$what" = all ]; then
  run "./screenshot kernel-lists /tmp/memscape/memscape '$root/docs/kernel-lists.png' \$\$" &&
    echo "wrote docs/kernel-lists.png" || status=1
fi
exit $status
