#!/usr/bin/env bash
# Makes docs/screenshot-en.png and docs/screenshot-zh.png: the demo's main window with live curves,
# under a private X server (nothing shows on the desktop).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
BUILD_DIR=${BUILD_DIR:-build-release}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target ZOR8-Lab zor8-sim
/usr/bin/python3 scripts/screenshots.py --app "$BUILD_DIR/src/app/ZOR8-Lab" \
  --sim "$BUILD_DIR/tools/zor8-sim/zor8-sim" --out docs "$@"
