#!/usr/bin/env bash
# Measures what VKA costs in CPU: the simulated DSP on a loopback address sends its 20
# results a second, VKA shows them on an Xvfb screen of 1280x800x24, and the script
# prints VKA's share of one core while it measures and while it waits (the simulator
# stopped, so no result comes). Both figures come from /proc/<pid>/stat (user + system
# time over the interval). Run it inside the network namespace of the tests:
#   /work/wt/netns-run tools/cpu.sh            (or any private namespace with loopback up)
# Options through the environment: BUILD_DIR (default build), WARMUP (s, default 10),
# MEASURE (s, default 20), IDLE (s, default 10), PNG (a file: the screen while measuring).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
WARMUP=${WARMUP:-10}
MEASURE=${MEASURE:-20}
IDLE=${IDLE:-10}
ADDRESS=${DSP_ADDRESS:-127.0.0.5}
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target VKA vka-dspsim vka-screengrab >/dev/null
BIN=$(cd "$BUILD_DIR" && pwd)
[ -n "${PNG:-}" ] && PNG=$(realpath -m "$PNG")

RUN_DIR=$(mktemp -d)
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill -CONT "$p" 2>/dev/null || true; kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$RUN_DIR"
}
trap cleanup EXIT

# The working folder: desktop layout, the DSP at a loopback address, its program image.
mkdir -p "$RUN_DIR/cfg" "$RUN_DIR/results"
printf '300\n%s\n' "$ADDRESS" > "$RUN_DIR/cfg/DSP_IP_addr.txt"
"$BIN/sim/vka-dspsim" --write-image "$RUN_DIR/RF_DSP.bin"

# A screen of our own; Xvfb picks a free display number and writes it to fd 3.
exec 3> "$RUN_DIR/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
PIDS+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$RUN_DIR/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$RUN_DIR/display")"
export QT_QPA_PLATFORM=xcb

"$BIN/sim/vka-dspsim" --address "$ADDRESS" --variant 2 --not-booted >/dev/null 2>&1 &
SIM=$!
PIDS+=($SIM)
sleep 0.3
(cd "$RUN_DIR" && exec "$BIN/vka/VKA") >"$RUN_DIR/vka.log" 2>&1 &
VKA=$!
PIDS+=($VKA)

TICKS=$(getconf CLK_TCK)
cpu_ticks() { # user + system time of a process, in clock ticks
  sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'
}
# Percent of one core that VKA uses over the next $1 seconds.
measure() {
  local t0 c0 t1 c1
  c0=$(cpu_ticks "$VKA"); t0=$(date +%s.%N)
  sleep "$1"
  c1=$(cpu_ticks "$VKA"); t1=$(date +%s.%N)
  awk -v c="$((c1 - c0))" -v hz="$TICKS" -v t0="$t0" -v t1="$t1" 'BEGIN { printf "%.2f", 100 * c / hz / (t1 - t0) }'
}

sleep "$WARMUP" # booting the simulated DSP and the first results
kill -0 "$VKA" 2>/dev/null || { echo "VKA ended early:"; cat "$RUN_DIR/vka.log"; exit 1; }
MEASURING=$(measure "$MEASURE")
if [ -n "${PNG:-}" ]; then "$BIN/tools/vka-screengrab" "$PNG"; fi
kill -STOP "$SIM" # a silent DSP: no results
sleep 2
IDLING=$(measure "$IDLE")
kill -CONT "$SIM"
kill -0 "$VKA" 2>/dev/null || { echo "VKA ended during the measurement:"; cat "$RUN_DIR/vka.log"; exit 1; }

echo "VKA CPU while measuring (20 results/s): ${MEASURING} % of one core over ${MEASURE} s"
echo "VKA CPU while idle (no results):         ${IDLING} % of one core over ${IDLE} s"
