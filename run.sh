#!/usr/bin/env bash
# Installs what is missing, builds (Release) and starts ZOR8-Lab.
# --demo also starts a simulated ZOR-8 meter on a pseudo-terminal and attaches it.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
BUILD_DIR=${BUILD_DIR:-build-release}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
# Only what runs: the program and the simulated meter (the tests are built by test.sh).
cmake --build "$BUILD_DIR" -j"$(nproc)" --target ZOR8-Lab zor8-sim

demo=0
args=()
for a in "$@"; do
  if [ "$a" = "--demo" ]; then demo=1; else args+=("$a"); fi
done

if [ "$demo" = 1 ]; then
  # The simulated meter prints its port as the first line on stdout; its log goes to stderr.
  simdir=$(mktemp -d)
  "$BUILD_DIR/tools/zor8-sim/zor8-sim" --rate 10 --org "ZOR8-DEMO" >"$simdir/out" 2>"$simdir/log" &
  simpid=$!
  trap 'kill "$simpid" 2>/dev/null || true; rm -rf "$simdir"' EXIT
  pty=""
  for _ in $(seq 1 50); do
    pty=$(head -n1 "$simdir/out" 2>/dev/null || true)
    [ -n "$pty" ] && break
    kill -0 "$simpid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$pty" ]; then
    echo "The simulated meter did not start:" >&2
    cat "$simdir/log" >&2
    exit 1
  fi
  echo "Simulated ZOR-8 meter on $pty"
  export ZOR8_EXTRA_PORTS="$pty${ZOR8_EXTRA_PORTS:+:$ZOR8_EXTRA_PORTS}"
  # Acquisition starts by itself once the meter is ready, so live curves show at once;
  # Stop and Run work as usual from then on.
  ZOR8_AUTOSTART=1 ZOR8_AUTOSTOP=0 "$BUILD_DIR/src/app/ZOR8-Lab" "${args[@]}"
else
  exec "$BUILD_DIR/src/app/ZOR8-Lab" "${args[@]}"
fi
