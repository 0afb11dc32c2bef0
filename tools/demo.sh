#!/usr/bin/env bash
# Builds the programs and runs the operator's program against the simulated DSP: the
# simulator answers on a loopback address as an instrument that needs its program, VKA
# finds it there, boots it and shows its first mode (the live spectrum of the RF
# instrument by default). Without a display it runs on an Xvfb screen of 1280 x 800. The
# simulator (and Xvfb) stop when VKA ends: the VKA started here or one it started in its
# place ("Reset and Relaunch" in the mode menu, the restart after an upgrade). Ctrl-C
# here, or a kill of this script, ends VKA first (every one of its run, also one started
# as the end came), as its close does (the DSP is told, the settings are saved), and only
# then the simulator and Xvfb: they run outside the
# terminal's process group, so that Ctrl-C does not take VKA's screen or DSP away while
# it is still ending. One demo runs in a working folder at a time: a second one started
# there ends at once, before it touches the first one's files.
#
# Through the environment:
#   VARIANT      the instrument: 1 ultrasonic, 2 RF analyser (default), 3 network
#                analyser; the demo writes the program image that instrument boots from
#   GUI_TYPE     first line of the address file: 300 desktop layout (default), 400 the
#                embedded layout, 350 the desktop layout with its other title, 347 the
#                desktop layout with the factory items
#   DSP_ADDRESS  loopback address of the simulated DSP (default 127.0.0.5)
#   RUN_DIR      working folder of VKA (default run/ for the RF analyser, run-1/ and run-3/
#                for the others, so that each instrument keeps its own settings); its
#                settings stay there between runs
#   BUILD_DIR    build folder (default build/)
#   XVFB_SCREEN  size of the Xvfb screen when there is no display (default 1280x800x24)
#   SIM_ARGS     fault switches for the simulator (see sim/README.md)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
bash tools/install-deps.sh

BUILD_DIR=${BUILD_DIR:-build}
GUI_TYPE=${GUI_TYPE:-300}
ADDRESS=${DSP_ADDRESS:-127.0.0.5}
SCREEN=${XVFB_SCREEN:-1280x800x24}
VARIANT=${VARIANT:-2}
case "$VARIANT" in
  1) IMAGE=HXT_DSP.bin ;;
  2) IMAGE=RF_DSP.bin ;;
  3) IMAGE=PEB_VNA_DSP.bin ;;
  *) echo "VARIANT must be 1 (ultrasonic), 2 (RF analyser) or 3 (network analyser) (got '$VARIANT')" >&2; exit 2 ;;
esac
# Each instrument keeps its settings in a folder of its own: a settings file names the
# instrument that wrote it, and another one's would be replaced by defaults.
if [ "$VARIANT" = 2 ]; then
  RUN_DIR=${RUN_DIR:-$ROOT/run}
else
  RUN_DIR=${RUN_DIR:-$ROOT/run-$VARIANT}
fi
case "$GUI_TYPE" in
  300|400|350|347) ;;
  *) echo "GUI_TYPE must be 300, 400, 350 or 347 (got '$GUI_TYPE')" >&2; exit 2 ;;
esac

mkdir -p "$RUN_DIR/cfg" "$RUN_DIR/results"
RUN_DIR=$(cd "$RUN_DIR" && pwd)
# One demo per working folder: the address file is read again by every VKA the running
# one starts in its place, so a second demo must not rewrite it. The lock is held by this
# script and by every VKA of its run (they inherit it; the simulator, Xvfb and the build
# do not), so it holds for as long as any of them runs.
exec 9>>"$RUN_DIR/.demo.lock"
if ! flock -n 9; then
  echo "A demo already runs in $RUN_DIR (its VKA, or one that VKA started in its place, is still running);" >&2
  echo "end it first: one VKA runs on this machine at a time (it binds port 53124), so a demo in another" >&2
  echo "folder would meet the running one too" >&2
  exit 1
fi

echo "== Configuring the build in $BUILD_DIR/"
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null 9>&-
# The console client and the link check come along: the README's examples use them.
echo "== Building VKA, vka-dspsim, dsp_api_client and vka-linkcheck (the first build takes a minute or more; later ones only what changed)"
cmake --build "$BUILD_DIR" -j "$(nproc)" --target VKA vka-dspsim dsp_api_client vka-linkcheck 9>&-
BIN=$(cd "$BUILD_DIR" && pwd)

# The working folder of a run: the chosen layout, the DSP at a loopback address, and the
# DSP program image the simulator accepts, under the name the instrument boots from. The
# settings file is left as the last run wrote it. The address file is replaced whole.
printf '%s\n%s\n' "$GUI_TYPE" "$ADDRESS" > "$RUN_DIR/cfg/DSP_IP_addr.txt.part"
mv -f "$RUN_DIR/cfg/DSP_IP_addr.txt.part" "$RUN_DIR/cfg/DSP_IP_addr.txt"
"$BIN/sim/vka-dspsim" --write-image "$RUN_DIR/$IMAGE"

SIM="" XVFB="" VKA=""
# VKA runs in a session and process group of its own, numbered as its first process. A
# VKA started in its place (a relaunch) is started by the one before it, which then ends,
# and stays in that group: the group is VKA for this script.
vka_lives() {
  local f s
  kill -0 -- "-$VKA" 2>/dev/null || return 1
  # A process that has ended but is not yet reaped still counts for kill -0: only a
  # member that runs counts (fields after the command name: state, parent, group).
  for f in /proc/[0-9]*/stat; do
    read -r s 2>/dev/null <"$f" || continue
    s=${s##*) }
    set -- $s
    [ "${3-}" = "$VKA" ] && [ "${1-}" != Z ] && return 0
  done
  return 1
}
vka_pids() {
  local f s pids=""
  for f in /proc/[0-9]*/stat; do
    read -r s 2>/dev/null <"$f" || continue
    local pid=${s%% *}
    s=${s##*) }
    set -- $s
    [ "${3-}" = "$VKA" ] && [ "${1-}" != Z ] && pids="$pids${pids:+ }$pid"
  done
  echo "$pids"
}
# The running members of VKA's group as "pid:start time", so that a number the system
# gives again to a later process is not taken for a member told before.
vka_members() {
  local f s members=""
  for f in /proc/[0-9]*/stat; do
    read -r s 2>/dev/null <"$f" || continue
    local pid=${s%% *}
    s=${s##*) }
    set -- $s
    [ "${3-}" = "$VKA" ] && [ "${1-}" != Z ] && members="$members${members:+ }$pid:${20-}"
  done
  echo "$members"
}
# VKA first, and waited for: it tells the DSP and saves the operator's settings as it
# ends, and needs its screen and its DSP until then. A second Ctrl-C while it ends forces
# it. Then the simulator and Xvfb.
stop_all() {
  set +e
  # The output may go through a pipe that Ctrl-C has ended already ("| tee demo.log"): a
  # line written there must not end this script before VKA and the rest are ended.
  trap '' PIPE
  trap '[ -n "$VKA" ] && kill -KILL -- "-$VKA" 2>/dev/null; true' INT TERM HUP
  if [ -n "$VKA" ]; then
    echo "== Ending VKA, then the simulator${XVFB:+ and Xvfb}"
    # Each member is told once, and each pass looks again: a VKA started in the place of
    # one already told (a relaunch under way as the end came) is told too, or the demo
    # would wait on it for good. sleep is cut short when a signal comes; the loop ends
    # once VKA is gone.
    local told=" " member
    while vka_lives; do
      for member in $(vka_members); do
        case "$told" in *" $member "*) continue ;; esac
        kill -TERM "${member%%:*}" 2>/dev/null
        told="$told$member "
      done
      sleep 0.1
    done
    wait "$VKA" 2>/dev/null
    VKA=""
  fi
  for pid in $SIM $XVFB; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in $SIM $XVFB; do
    wait "$pid" 2>/dev/null || true
  done
}
trap stop_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# The simulator, Xvfb and VKA run in sessions of their own (setsid): Ctrl-C in the
# terminal reaches this script alone, which ends VKA first and then them.
# SIM_ARGS adds the simulator's switches, e.g. SIM_ARGS="--reboot-at 30".
setsid "$BIN/sim/vka-dspsim" --address "$ADDRESS" --variant "$VARIANT" --not-booted ${SIM_ARGS:-} 9>&- &
SIM=$!
sleep 0.3
kill -0 "$SIM" 2>/dev/null || { echo "vka-dspsim did not start (is $ADDRESS in use?)" >&2; exit 1; }

SHOT_HINT=""
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # Xvfb picks a free display number itself and writes it to its standard output.
  rm -f "$RUN_DIR/xvfb.display"
  setsid Xvfb -displayfd 1 -screen 0 "$SCREEN" -nolisten tcp >"$RUN_DIR/xvfb.display" 2>"$RUN_DIR/xvfb.log" 9>&- &
  XVFB=$!
  number=""
  for _ in $(seq 100); do
    # A whole line (read succeeds only up to its newline) holds the number. The file is
    # made by Xvfb's side of the fork and may not be there yet: quiet until it is.
    if read -r number 2>/dev/null <"$RUN_DIR/xvfb.display" && [[ $number =~ ^[0-9]+$ ]]; then break; fi
    number=""
    kill -0 "$XVFB" 2>/dev/null || break
    sleep 0.1
  done
  [[ $number =~ ^[0-9]+$ ]] || { echo "Xvfb did not start; see $RUN_DIR/xvfb.log" >&2; exit 1; }
  export DISPLAY=":$number"
  SHOT_HINT="no display here: Xvfb (pid $XVFB) shows it on $DISPLAY, screen $SCREEN"
fi

cd "$RUN_DIR"
# setsid makes VKA the leader of its own session and group (it is not a group leader here,
# so setsid starts it in place: $! is VKA).
setsid "$BIN/vka/VKA" &
VKA=$!

cat <<EOF
== Running
   vka-dspsim (pid $SIM): the simulated DSP (variant $VARIANT) at $ADDRESS (ports 53124 and 53125), not booted yet
   VKA        (pid $VKA): GuiType $GUI_TYPE, working folder $RUN_DIR
              address file   $RUN_DIR/cfg/DSP_IP_addr.txt
              settings file  $RUN_DIR/cfg/defaultsettings.cfg
              DSP image      $RUN_DIR/$IMAGE
   display    $DISPLAY${SHOT_HINT:+ ($SHOT_HINT)}
   screenshot import -window root -display $DISPLAY shot.png   (ImageMagick)
   stop       close the window, press Ctrl-C here, or kill $$
EOF

set +e
# From here on every process is started: a line this script writes to a pipe that has
# gone ends nothing (see stop_all).
trap '' PIPE
wait "$VKA"
status=$?
if vka_lives; then
  # It started a new VKA in its place and ended: the simulator and the display stay for
  # the new one, whose exit status this script cannot learn (it is not its child).
  echo "== VKA relaunched itself (now pid $(vka_pids)); the simulator${XVFB:+ and Xvfb} stay while it runs"
  while vka_lives; do sleep 0.5; done
  VKA=""
  echo "== VKA ended; stopping the simulator${XVFB:+ and Xvfb}"
  exit 0
fi
VKA=""
echo "== VKA ended (exit status $status); stopping the simulator${XVFB:+ and Xvfb}"
exit "$status"
