#!/usr/bin/env bash
# Builds the programs and runs the operator's program against the simulated DSP: the
# simulator answers on a loopback address as an RF instrument that needs its program,
# VKA finds it there, boots it and shows the live spectrum. Without a display it runs
# under Xvfb. The simulator stops when VKA ends.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target VKA vka-dspsim >/dev/null
BIN=$PWD/$BUILD_DIR

ADDRESS=${DSP_ADDRESS:-127.0.0.5}
RUN_DIR=${RUN_DIR:-$PWD/run}
mkdir -p "$RUN_DIR/cfg" "$RUN_DIR/results"
# The working folder of a run: desktop layout, the DSP at a loopback address, and the
# DSP program image the simulator accepts.
printf '300\n%s\n' "$ADDRESS" > "$RUN_DIR/cfg/DSP_IP_addr.txt"
"$BIN/sim/vka-dspsim" --write-image "$RUN_DIR/RF_DSP.bin"

# SIM_ARGS adds the simulator's fault switches, e.g. SIM_ARGS="--reboot-at 30".
"$BIN/sim/vka-dspsim" --address "$ADDRESS" --variant 2 --not-booted ${SIM_ARGS:-} &
SIM=$!
trap 'kill $SIM 2>/dev/null || true' EXIT
sleep 0.3

cd "$RUN_DIR"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  "$BIN/vka/VKA"
else
  echo "No display: VKA runs under Xvfb (the screen is not visible; set DISPLAY to watch it)."
  xvfb-run -a -s "-screen 0 1400x900x24" "$BIN/vka/VKA"
fi
