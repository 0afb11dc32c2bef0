#!/usr/bin/env bash
# Measures what VKA costs in CPU: the simulated DSP on a loopback address sends its 20
# results a second, VKA shows them on an Xvfb screen of 1280x800x24, and the script
# prints VKA's share of one core while it measures and while it waits (the simulator
# stopped, so no result comes). Both figures come from /proc/<pid>/stat (user + system
# time over the interval). Run it in a network namespace of its own, so that nothing else
# on the machine shares its loopback address and port (as root):
#   unshare -n sh -c 'ip link set lo up && tools/cpu.sh'
# Which mode: VARIANT (1 ultrasonic, 2 RF analyser, 3 network analyser; default 2) and
# MODE (its ModeId; default the mode the window opens on). VKA always opens on its
# variant's first mode, so for another one the simulated DSP asks the window to switch,
# as the instrument does, handing over the mode's factory setup: the mode then runs as if
# the operator had picked it. ALL=1 measures every mode this build holds, of the
# variants in VARIANTS (default "2 1 3"), one line each.
# Other options through the environment: BUILD_DIR (default build), WARMUP (s after the
# mode started, default 10), MEASURE (s, default 20), IDLE (s, default 10), PNG (a file:
# the screen while measuring; with ALL=1 each mode's picture gets -v<variant>-m<mode>
# before the extension).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
WARMUP=${WARMUP:-10}
MEASURE=${MEASURE:-20}
IDLE=${IDLE:-10}
ADDRESS=${DSP_ADDRESS:-127.0.0.5}
ALL=${ALL:-0}
VARIANTS=${VARIANTS:-2 1 3}
VARIANT=${VARIANT:-2}
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target VKA vka-dspsim vka-screengrab vka-modeinfo >/dev/null
BIN=$(cd "$BUILD_DIR" && pwd)
[ -n "${PNG:-}" ] && PNG=$(realpath -m "$PNG")

RUN_DIR=$(mktemp -d)
PIDS=()
SIM=""
VKA=""
cleanup() {
  for p in $SIM $VKA "${PIDS[@]}"; do kill -CONT "$p" 2>/dev/null || true; kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$RUN_DIR"
}
trap cleanup EXIT

# The modes this build holds: variant, ModeId, name (tab-separated).
"$BIN/tools/vka-modeinfo" list > "$RUN_DIR/modes"

# A screen of our own; Xvfb picks a free display number and writes it to fd 3.
exec 3> "$RUN_DIR/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
PIDS+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$RUN_DIR/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$RUN_DIR/display")"
export QT_QPA_PLATFORM=xcb
mkdir -m 700 "$RUN_DIR/runtime"
export XDG_RUNTIME_DIR="$RUN_DIR/runtime"

TICKS=$(getconf CLK_TCK)
cpu_ticks() { # user + system time of a process, in clock ticks
  sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'
}
# Results the simulator has sent so far (it prints the count on SIGUSR1).
results_sent() {
  local before after
  before=$(grep -c 'results sent' "$WORK/sim.log" || true)
  kill -USR1 "$SIM"
  for _ in $(seq 100); do
    after=$(grep -c 'results sent' "$WORK/sim.log" || true)
    [ "$after" -gt "$before" ] && break
    sleep 0.02
  done
  grep 'results sent' "$WORK/sim.log" | tail -n1 | awk '{ print $2 }'
}
# Percent of one core that VKA uses over the next $1 seconds (in PERCENT); with $2 set,
# also the results a second that the simulator sent meanwhile (in RATE).
measure() {
  local t0 c0 t1 c1 r0=0 r1=0
  [ -n "${2:-}" ] && r0=$(results_sent)
  c0=$(cpu_ticks "$VKA"); t0=$(date +%s.%N)
  sleep "$1"
  c1=$(cpu_ticks "$VKA"); t1=$(date +%s.%N)
  [ -n "${2:-}" ] && r1=$(results_sent)
  RATE=$(awk -v r="$((r1 - r0))" -v t0="$t0" -v t1="$t1" 'BEGIN { printf "%.1f", r / (t1 - t0) }')
  PERCENT=$(awk -v c="$((c1 - c0))" -v hz="$TICKS" -v t0="$t0" -v t1="$t1" 'BEGIN { printf "%.2f", 100 * c / hz / (t1 - t0) }')
}
stop_process() { # TERM, then KILL when it has not ended within 5 s
  kill -CONT "$1" 2>/dev/null || true
  kill "$1" 2>/dev/null || true
  for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || break; sleep 0.05; done
  kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# Measures mode $2 of variant $1 in a fresh working folder (factory settings); sets
# MEASURING, IDLING, RATE (results a second while measuring) and LOAD (load averages).
measure_mode() {
  local variant=$1 mode=$2 png=${3:-}
  WORK="$RUN_DIR/v$variant-m$mode"
  # The working folder: desktop layout, the DSP at a loopback address, its program image.
  mkdir -p "$WORK/cfg" "$WORK/results"
  printf '300\n%s\n' "$ADDRESS" > "$WORK/cfg/DSP_IP_addr.txt"
  "$BIN/sim/vka-dspsim" --write-image "$WORK/RF_DSP.bin"
  cp "$WORK/RF_DSP.bin" "$WORK/HXT_DSP.bin"
  cp "$WORK/RF_DSP.bin" "$WORK/PEB_VNA_DSP.bin"
  "$BIN/tools/vka-modeinfo" setup "$variant" "$mode" "$WORK/setup.bin"

  local attempt state
  for attempt in 1 2; do # a start that did not come about (the machine busy) is tried once more
    "$BIN/sim/vka-dspsim" --address "$ADDRESS" --variant "$variant" --not-booted --api-port 0 \
      --push-mode "$mode" --push-setup "$WORK/setup.bin" >"$WORK/sim.log" 2>&1 &
    SIM=$!
    sleep 0.3
    (cd "$WORK" && exec "$BIN/vka/VKA") >"$WORK/vka.log" 2>&1 &
    VKA=$!
    for _ in $(seq 600); do # booting the simulated DSP, the first mode, the switch
      grep -q "the GUI started mode $mode\$" "$WORK/sim.log" && break
      kill -0 "$VKA" 2>/dev/null || break
      sleep 0.05
    done
    grep -q "the GUI started mode $mode\$" "$WORK/sim.log" && break
    if kill -0 "$VKA" 2>/dev/null; then state="VKA still running"; else wait "$VKA" && state=0 || state=$?; state="VKA ended with status $state"; fi
    echo "variant $variant mode $mode did not start (attempt $attempt, $state):" >&2
    cat "$WORK/vka.log" "$WORK/sim.log" >&2
    stop_process "$VKA"
    stop_process "$SIM"
    VKA=""
    SIM=""
    [ "$attempt" = 2 ] && exit 1
    sleep 2
  done
  sleep "$WARMUP" # the mode's first results
  kill -0 "$VKA" 2>/dev/null || { echo "VKA ended early:" >&2; cat "$WORK/vka.log" >&2; exit 1; }
  LOAD=$(cut -d' ' -f1-3 /proc/loadavg)
  measure "$MEASURE" rate
  MEASURING=$PERCENT MEASURED_RATE=$RATE
  if [ -n "$png" ]; then "$BIN/tools/vka-screengrab" "$png"; fi
  kill -STOP "$SIM" # a silent DSP: no results
  sleep 2
  measure "$IDLE"
  IDLING=$PERCENT
  RATE=$MEASURED_RATE
  kill -CONT "$SIM"
  kill -0 "$VKA" 2>/dev/null || { echo "VKA ended during the measurement:" >&2; cat "$WORK/vka.log" >&2; exit 1; }
  stop_process "$VKA"
  stop_process "$SIM"
  VKA=""
  SIM=""
}

name_of() { awk -F'\t' -v v="$1" -v m="$2" '$1 == v && $2 == m { print $3 }' "$RUN_DIR/modes"; }

if [ "$ALL" = 1 ]; then
  printf '%-7s %-6s %-38s %11s %7s %9s  %s\n' variant ModeId name measuring idle results/s "load average"
  for variant in $VARIANTS; do
    while IFS=$'\t' read -r v mode name; do
      [ "$v" = "$variant" ] || continue
      png=""
      [ -n "${PNG:-}" ] && png="${PNG%.*}-v$v-m$mode.${PNG##*.}"
      measure_mode "$v" "$mode" "$png" </dev/null
      printf '%-7s %-6s %-38s %9s %% %5s %% %9s  %s\n' "$v" "$mode" "$name" "$MEASURING" "$IDLING" "$RATE" "$LOAD"
    done < "$RUN_DIR/modes"
  done
  exit 0
fi

if [ -z "${MODE:-}" ]; then MODE=0; [ "$VARIANT" = 1 ] && MODE=1; fi
NAME=$(name_of "$VARIANT" "$MODE")
if [ -z "$NAME" ]; then
  echo "variant $VARIANT has no mode $MODE in this build; it holds:" >&2
  awk -F'\t' '{ printf "  VARIANT=%s MODE=%s  %s\n", $1, $2, $3 }' "$RUN_DIR/modes" >&2
  exit 2
fi
measure_mode "$VARIANT" "$MODE" "${PNG:-}"
echo "Variant $VARIANT, mode $MODE ($NAME); load average $LOAD"
echo "VKA CPU while measuring (${RATE} results/s): ${MEASURING} % of one core over ${MEASURE} s"
echo "VKA CPU while idle (no results):         ${IDLING} % of one core over ${IDLE} s"
