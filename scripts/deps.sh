#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need, only when some are missing.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-serialport-dev qt6-webengine-dev libgl-dev
  libqcustomplot-dev libqcustomplot2.1-qt6
  libhidapi-dev libudev-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # The sanitizer build and the fuzz targets are built with clang; its sanitizer runtimes and
  # llvm-symbolizer (stack traces of findings) are packages of their own.
  clang libclang-rt-dev llvm
  # clang-query: the sanitizer build's check for references to unaligned packed fields.
  clang-tools
  xvfb xauth fonts-wqy-microhei
  # The GUI tests and the screenshots: a private D-Bus session and accessibility bus, and
  # Debian's python3 with the AT-SPI client and X input.
  dbus-daemon at-spi2-core python3-pyatspi python3-xlib
  desktop-file-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
