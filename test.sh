#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
#   ./test.sh [ctest options]              build/ (RelWithDebInfo)
#   ./test.sh --sanitize [ctest options]   build-asan/, built with clang, with AddressSanitizer
#                                          and UndefinedBehaviorSanitizer; any finding fails its
#                                          test
# BUILD_DIR picks another build folder, JOBS the parallel build and test jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
SANITIZE=""
COMPILERS=()
if [ "${1:-}" = "--sanitize" ]; then
  # Built with clang, as the fuzz targets are: its UBSan also reports a reference bound to a
  # misaligned packed field, where GCC quietly copies the value to a temporary.
  SANITIZE="address,undefined"
  COMPILERS=(-DCMAKE_C_COMPILER=/usr/bin/clang -DCMAKE_CXX_COMPILER=/usr/bin/clang++)
  shift
fi
BUILD_DIR=${BUILD_DIR:-$([ -n "$SANITIZE" ] && echo build-asan || echo build)}
JOBS=${JOBS:-$(nproc)}
# CMake keeps the compiler a folder was first configured with: a sanitizer folder made with
# another one is configured afresh.
if [ -n "$SANITIZE" ] && [ -f "$BUILD_DIR/CMakeCache.txt" ] &&
  ! grep -qx "CMAKE_CXX_COMPILER:FILEPATH=/usr/bin/clang++" "$BUILD_DIR/CMakeCache.txt"; then
  rm -rf "$BUILD_DIR/CMakeCache.txt" "$BUILD_DIR/CMakeFiles"
fi
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${COMPILERS[@]}" \
  -DZOR8_SANITIZE="$SANITIZE" >/dev/null
cmake --build "$BUILD_DIR" -j"$JOBS"
export QT_QPA_PLATFORM=offscreen
cd "$BUILD_DIR"
ctest --output-on-failure -j"$JOBS" "$@"
