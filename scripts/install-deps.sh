#!/usr/bin/env bash
# Installs from Debian's packages whatever the build and the tests need and this
# machine lacks.
set -euo pipefail

packages=(cmake make g++ g++-multilib gcc-multilib libgtest-dev libgmock-dev
          libbenchmark-dev qt6-base-dev qt6-base-private-dev libgl-dev libpng-dev libxxhash-dev
          nlohmann-json3-dev pkg-config libdw-dev libelf-dev)
# Core files: the compressions systemd-coredump keeps them in (libelf reads their structure).
packages+=(libzstd-dev liblz4-dev liblzma-dev)
# Timing the program against pmap and smem (bench/versus-pmap.sh, bench/versus-smem.sh).
packages+=(hyperfine smem)
# The OpenMetrics test checks the text with Prometheus' own promtool (tests only).
packages+=(prometheus)
# The end-to-end test and the screenshots: a virtual X server, real X input, Qt's X11
# platform plugin, a font for it, OCR of the contents list, and the desktop entry's check.
packages+=(xvfb xdotool qt6-qpa-plugins fonts-dejavu-core tesseract-ocr tesseract-ocr-eng
           desktop-file-utils)
# The package and manual checks: cpack's Debian packages with dpkg-shlibdeps, the manual
# page's formatter and the AppStream validator.
packages+=(dpkg-dev file man-db groff-base appstream)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
