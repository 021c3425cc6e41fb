#!/usr/bin/env bash
# The real window under a private Xvfb with openbox and a private PulseAudio daemon, measured:
# time to the first frame (median of 5 starts); the program's CPU (all threads, 100 = one core)
# over 20 s for the full view idle without sound, the full view with a tone playing, the compact
# view, and the window minimized with the tone, beside the engine's own cost (the engine probe
# with the same tone); and the cost of one compose and one base re-render at two sizes.
#   bench/window.sh [BUILD_DIR] [SECONDS]      (default build/release, 20)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=$(cd "${1:-$ROOT/build/release}" && pwd)
SPAN=${2:-20}
APP="$BUILD_DIR/Orvalune"
PROBE="$BUILD_DIR/tools/engine-probe"
BENCH="$BUILD_DIR/bench/window"
for f in "$APP" "$PROBE" "$BENCH"; do
  [ -x "$f" ] || { echo "window bench: $f not built (make release)"; exit 1; }
done

WORK=$(mktemp -d /tmp/orvl-wbench-XXXXXX)
XVFB_PID=""
WM_PID=""
TONE_PID=""
APP_PID=""
cleanup() {
  [ -n "$TONE_PID" ] && kill "$TONE_PID" 2>/dev/null
  [ -n "$APP_PID" ] && kill -TERM "$APP_PID" 2>/dev/null && wait "$APP_PID" 2>/dev/null
  "$ROOT/scripts/rig/pulse.sh" stop "$WORK/pa" >/dev/null 2>&1
  [ -n "$WM_PID" ] && kill "$WM_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

Xvfb -displayfd 3 -screen 0 2600x1600x24 -nolisten tcp </dev/null >"$WORK/xvfb.log" 2>&1 3>"$WORK/display" &
XVFB_PID=$!
for _ in $(seq 100); do
  read -r d <"$WORK/display" 2>/dev/null && [ -n "$d" ] && break
  sleep 0.1
done
export DISPLAY=:$d
openbox --sm-disable </dev/null >"$WORK/openbox.log" 2>&1 &
WM_PID=$!
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
"$ROOT/scripts/rig/pulse.sh" start "$WORK/pa" >/dev/null || { echo "window bench: no sound server"; exit 1; }
# shellcheck disable=SC1091
. "$WORK/pa/env"

HZ=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
tone_on() {
  sox -n -r 48000 -c 2 -b 32 -e float -t raw - synth 600 sine 440 vol 0.3 2>/dev/null |
    pacat --format=float32le --rate=48000 --channels=2 --client-name="bench tone" &
  TONE_PID=$!
}
tone_off() { [ -n "$TONE_PID" ] && kill "$TONE_PID" 2>/dev/null; wait "$TONE_PID" 2>/dev/null; TONE_PID=""; }
# Starts the program with a fresh configuration; waits for its first frame.
app_start() {
  local cfg="$WORK/cfg-$RANDOM"
  mkdir -p "$cfg"
  HOME=$cfg XDG_CONFIG_HOME=$cfg "$APP" "$@" >/dev/null 2>&1 &
  APP_PID=$!
  APP_LOG="$cfg/Orvalune/Orvalune.log"
  for _ in $(seq 300); do
    grep -q 'Erstes Bild nach' "$APP_LOG" 2>/dev/null && return 0
    sleep 0.05
  done
  echo "window bench: no first frame"
  return 1
}
app_stop() { kill -TERM "$APP_PID" 2>/dev/null; wait "$APP_PID" 2>/dev/null; APP_PID=""; }
# CPU of PID over SPAN seconds, in percent of one core.
cpu_over() {
  local c0 c1
  c0=$(cpu_ticks "$1")
  sleep "$SPAN"
  c1=$(cpu_ticks "$1")
  awk -v d=$((c1 - c0)) -v hz="$HZ" -v s="$SPAN" 'BEGIN{printf "%.2f", 100 * d / hz / s}'
}
app_window() { xdotool search --sync --onlyvisible --pid "$APP_PID" 2>/dev/null | head -n 1; }

firsts=()
for _ in 1 2 3 4 5; do
  app_start || exit 1
  firsts+=("$(sed -n 's/.*Erstes Bild nach \([0-9]*\) ms.*/\1/p' "$APP_LOG" | head -n 1)")
  app_stop
done
first=$(printf '%s\n' "${firsts[@]}" | sort -n | sed -n 3p)
echo "first frame: median ${first} ms of 5 starts (${firsts[*]}); goal <= 400 ms"

# The engine alone with the tone: the cost the window adds to.
tone_on
cfg="$WORK/cfg-probe"
mkdir -p "$cfg"
coproc PRB { HOME=$cfg XDG_CONFIG_HOME=$cfg exec "$PROBE" --preset studio; }
sleep 3
engine=$(cpu_over "$PRB_PID")
echo quit >&"${PRB[1]}"
wait "$PRB_PID" 2>/dev/null
tone_off
echo "engine alone, tone playing:     ${engine} %"

app_start --preset studio || exit 1
sleep 2
idle=$(cpu_over "$APP_PID")
echo "full view idle, no sound:       ${idle} % (goal <= 4 %)"
tone_on
sleep 2
full=$(cpu_over "$APP_PID")
echo "full view, tone playing:        ${full} % (goal <= 8 %)"
id=$(app_window)
xdotool windowminimize --sync "$id"
sleep 2
mini=$(cpu_over "$APP_PID")
above=$(awk -v a="$mini" -v b="$engine" 'BEGIN{printf "%.2f", a - b}')
echo "minimized, tone playing:        ${mini} % (${above} above the engine alone; goal <= 0.5)"
tone_off
app_stop

app_start --compact --preset studio || exit 1
tone_on
sleep 2
compact=$(cpu_over "$APP_PID")
echo "compact view, tone playing:     ${compact} %"
tone_off
app_stop

# In-process costs of one frame's parts.
"$BENCH" --benchmark_min_time=0.5
