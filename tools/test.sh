#!/usr/bin/env bash
# Builds everything and runs every test. Options through the environment:
#   BUILD_DIR (default build), CMAKE_ARGS (extra configure arguments), JOBS.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc)}
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${CMAKE_ARGS:-}
cmake --build "$BUILD_DIR" -j "$JOBS"
cd "$BUILD_DIR"
# The live tests play the window and the simulated DSP against each other in real time;
# on a machine loaded far beyond its cores one of them can miss a moment it waits for, so
# a failed test runs once more (both runs show in the output).
ctest --output-on-failure -j "$JOBS" --timeout 300 --repeat until-pass:2
