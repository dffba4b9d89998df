#!/usr/bin/env bash
# Installs what is missing, builds (Release) and starts ZOR8-Lab.
# --demo also starts a simulated ZOR-8 meter on a pseudo-terminal and attaches it.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
BUILD_DIR=${BUILD_DIR:-build-release}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"

demo=0
args=()
for a in "$@"; do
  if [ "$a" = "--demo" ]; then demo=1; else args+=("$a"); fi
done

if [ "$demo" = 1 ]; then
  simlog=$(mktemp)
  "$BUILD_DIR/tools/zor8-sim/zor8-sim" --rate 10 >"$simlog" 2>&1 &
  simpid=$!
  trap 'kill $simpid 2>/dev/null || true; rm -f "$simlog"' EXIT
  for _ in $(seq 1 50); do
    pty=$(head -n1 "$simlog" 2>/dev/null || true)
    [ -n "$pty" ] && break
    sleep 0.1
  done
  if [ -z "${pty:-}" ]; then echo "The simulated meter did not start." >&2; exit 1; fi
  export ZOR8_EXTRA_PORTS="$pty${ZOR8_EXTRA_PORTS:+:$ZOR8_EXTRA_PORTS}"
  "$BUILD_DIR/src/app/ZOR8-Lab" "${args[@]}"
else
  exec "$BUILD_DIR/src/app/ZOR8-Lab" "${args[@]}"
fi
