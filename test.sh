#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
#   ./test.sh [ctest options]              build/ (RelWithDebInfo)
#   ./test.sh --sanitize [ctest options]   build-asan/, with AddressSanitizer and
#                                          UndefinedBehaviorSanitizer; any finding fails its test
# BUILD_DIR picks another build folder, JOBS the parallel build and test jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
SANITIZE=""
if [ "${1:-}" = "--sanitize" ]; then
  SANITIZE="address,undefined"
  shift
fi
BUILD_DIR=${BUILD_DIR:-$([ -n "$SANITIZE" ] && echo build-asan || echo build)}
JOBS=${JOBS:-$(nproc)}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZOR8_SANITIZE="$SANITIZE" >/dev/null
cmake --build "$BUILD_DIR" -j"$JOBS"
export QT_QPA_PLATFORM=offscreen
cd "$BUILD_DIR"
ctest --output-on-failure -j"$JOBS" "$@"
