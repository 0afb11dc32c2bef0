#!/usr/bin/env bash
# Builds the programs and shows them working together: the simulated DSP answers on a
# loopback address and the link check talks to it as the GUI's start-up will.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" >/dev/null

ADDRESS=${DSP_ADDRESS:-127.0.0.5}
RUN_DIR=${RUN_DIR:-$PWD/run}
mkdir -p "$RUN_DIR/cfg" "$RUN_DIR/results"
# The working directory of a run: the DSP at a loopback address, desktop layout.
printf '300\n%s\n' "$ADDRESS" > "$RUN_DIR/cfg/DSP_IP_addr.txt"

"$BUILD_DIR/sim/vka-dspsim" --address "$ADDRESS" --variant 2 &
SIM=$!
trap 'kill $SIM 2>/dev/null || true' EXIT
sleep 0.3
(cd "$RUN_DIR" && "$OLDPWD/$BUILD_DIR/tools/vka-linkcheck" "$ADDRESS")
