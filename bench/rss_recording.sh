#!/usr/bin/env bash
# Resident memory the real program holds per recorded sample: ZOR8-Lab records from the simulated
# meter at 1,000 samples a second (eight channels and the ambient temperature) until SAMPLES
# samples have arrived; the growth of its resident set from the start of the recording to then,
# divided by the samples, is printed as "bytes_per_sample" (target: at most 80).
#
#   bench/rss_recording.sh [BUILD_DIR] [SAMPLES]
#
# BUILD_DIR (default build-release) must hold src/app/ZOR8-Lab and tools/zor8-sim/zor8-sim.
# The program runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise; its curves
# redraw as on screen.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build-release}
SAMPLES=${2:-100000}
app=$BUILD_DIR/src/app/ZOR8-Lab
sim=$BUILD_DIR/tools/zor8-sim/zor8-sim
for f in "$app" "$sim"; do
  [ -x "$f" ] || { echo "missing $f (build it first)" >&2; exit 2; }
done

tmp=$(mktemp -d)
simpid=""
apppid=""
cleanup() {
  [ -n "$apppid" ] && kill "$apppid" 2>/dev/null || true
  [ -n "$simpid" ] && kill "$simpid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
mkdir -p "$tmp/cfg" "$tmp/rt" "$tmp/run"
chmod 700 "$tmp/rt"
printf '[System]\nLanguageID=2\nIsAutoSave=0\nDebugLevel=1\n' >"$tmp/cfg/ZOR8-Lab.ini"

"$sim" --rate 1000 --quiet >"$tmp/sim.out" 2>"$tmp/sim.err" &
simpid=$!
pty=""
for _ in $(seq 1 100); do
  pty=$(head -n1 "$tmp/sim.out" 2>/dev/null || true)
  [ -n "$pty" ] && break
  sleep 0.1
done
[ -n "$pty" ] || { echo "the simulated meter did not start" >&2; exit 1; }

mkfifo "$tmp/app.out"
(
  cd "$tmp/run"
  exec env QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" ZOR8_EXTRA_PORTS="$pty" \
    ZOR8_CONFIG_DIR="$tmp/cfg" XDG_RUNTIME_DIR="$tmp/rt" \
    ZOR8_AUTOSTART="$SAMPLES" ZOR8_AUTOSTOP=0 "$OLDPWD/$app" >"$tmp/app.out" 2>"$tmp/app.err"
) &
apppid=$!

rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$apppid/status"; }

start_kb=""
start_s=""
end_kb=""
# The program reports "zor8-lab: autorun started ..." when it starts the recording and
# "... reached N" once N samples have arrived.
while IFS= read -r line; do
  case "$line" in
    "zor8-lab: autorun started"*)
      start_kb=$(rss_kb)
      start_s=$(date +%s.%N)
      ;;
    "zor8-lab: autorun reached"*)
      end_kb=$(rss_kb)
      break
      ;;
  esac
done <"$tmp/app.out"
[ -n "$start_kb" ] && [ -n "$end_kb" ] || { echo "the recording did not run" >&2; cat "$tmp/app.err" >&2; exit 1; }
end_s=$(date +%s.%N)
awk -v a="$start_kb" -v b="$end_kb" -v n="$SAMPLES" -v t0="$start_s" -v t1="$end_s" 'BEGIN {
  printf "samples %d  seconds %.1f  rss_start_kb %d  rss_end_kb %d  bytes_per_sample %.1f\n",
         n, t1 - t0, a, b, (b - a) * 1024.0 / n }'
