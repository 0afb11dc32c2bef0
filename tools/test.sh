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
# Every test runs once: a live test waits for the event it checks, so one that fails is a
# fault to find, never a moment missed. SANITIZER_RETRY=1 (the sanitizer stage of CI, whose
# builds run several times slower) runs a failed test once more; both runs show.
if [ "${SANITIZER_RETRY:-0}" = 1 ]; then
  ctest --output-on-failure -j "$JOBS" --timeout 300 --repeat until-pass:2
else
  ctest --output-on-failure -j "$JOBS" --timeout 300
fi
