#!/usr/bin/env bash
# The engine on a real sound server, measured: the latency it adds between an application and
# the device (click train, calibrated against the direct path), the underflow and drop counters
# over 60 s idle and over 60 s with every module on (and the engine's CPU then), and how soon the
# latency is back to normal after the server stalled for 6 s, beside how late the direct path
# plays after the same stall (what the server itself does then). The engine's own path is also
# measured between its sink's monitor and the device's by the wall clock alone, normal and after
# a second stall: on PipeWire the stream timing that the first meter relies on drifts. Runs on
# PulseAudio and on PipeWire, each started privately by the rig scripts.
#   bench/engine-latency.sh [BUILD_DIR] [SECONDS] [BUSY]    (default build/release, 60, 0)
# BUSY busy loops run beside it all the time; with `taskset -c 0,1` in front they share the
# engine's two cores, as on a starved machine.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=$(cd "${1:-$ROOT/build/release}" && pwd)
SECONDS_LOAD=${2:-60}
BUSY=${3:-0}
STALL_S=6

find_bin() {
  for p in "$BUILD_DIR/$1" "$BUILD_DIR/$(basename "$1")"; do
    [ -x "$p" ] && { echo "$p"; return 0; }
  done
  echo "engine-latency: $1 not built in $BUILD_DIR" >&2
  return 1
}
PROBE=$(find_bin tools/engine-probe) || exit 1
METER=$(find_bin bench/engine-latency-meter) || exit 1
PATH_METER=$(find_bin bench/engine-path-meter) || exit 1

WORK=$(mktemp -d /tmp/orvl-bench-XXXXXX)
RIG=""
RIG_DIR=""
BUSY_PIDS=()
cleanup() {
  [ -n "$RIG" ] && "$RIG" stop "$RIG_DIR" >/dev/null 2>&1
  for p in "${BUSY_PIDS[@]}"; do kill "$p" 2>/dev/null; done
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

median_of() { sed -n 's/.*median=\([-0-9.]*\).*/\1/p'; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
stat_field() { sed -n "s/.*$1=\([0-9]*\).*/\1/p"; }

# Reads probe lines until one matches; 15 s at most.
probe_wait() {
  local line
  while IFS= read -r -t 15 line <&"${PROBE[0]}"; do
    case "$line" in *$1*) echo "$line"; return 0 ;; esac
  done
  return 1
}

# Stops the server for STALL_S seconds, then prints the series of the clicks played after it
# resumed, measured by the given meter (extra meter arguments after it).
stall_then() {
  local server=$1 meter=$2 resumed
  shift 2
  kill -STOP "$server"
  sleep "$STALL_S"
  resumed=$(date +%s%N)
  kill -CONT "$server"
  if [ "$meter" = "$METER" ]; then
    "$meter" --series --warmup 0 --clicks 8 --since-ns "$resumed" "$@"
  else
    "$meter" --warmup 0 --clicks 8 --since-ns "$resumed" "$@"
  fi
}

# Normal is the median before the stall; back to normal from the first click after which none is
# more than 20 ms later than that. Args: normal ms, the meter's series.
back_to_normal() {
  local limit clicks
  limit=$(awk -v m="$1" 'BEGIN{printf "%.1f", m + 20}')
  clicks=$(echo "$2" | sed -n 's/^click at_ms=\([-0-9.]*\) latency_ms=\([-0-9.]*\)/\1:\2/p')
  echo "$clicks" | awk -F: -v lim="$limit" '
    BEGIN { n = 0 }
    NF == 2 { at[n] = $1; lat[n] = $2; n++ }
    END {
      if (n == 0) { print "no click heard"; exit }
      first = -1
      for (i = n - 1; i >= 0 && lat[i] <= lim; i--) first = i
      if (first < 0) printf "not back to normal (last click %s ms)", lat[n-1]
      else printf "back to normal from the click at %s ms", at[first]
    }'
  echo " (normal up to $limit ms); click play time after resuming : latency, ms:" $clicks
}

measure() {
  local kind=$1 status=0
  RIG="$ROOT/scripts/rig/$kind.sh"
  RIG_DIR="$WORK/$kind"
  "$RIG" start "$RIG_DIR" >/dev/null || { echo "$kind: rig did not start"; return 1; }
  (
    # shellcheck disable=SC1091
    . "$RIG_DIR/env"
    export XDG_CONFIG_HOME="$RIG_DIR/config-home"
    PROBE_PID=""
    TONE_PID=""
    # SIGTERM is the probe's normal end: the sound is handed back before the rig stops.
    trap '[ -n "$TONE_PID" ] && kill "$TONE_PID" 2>/dev/null; [ -n "$PROBE_PID" ] && kill -TERM "$PROBE_PID" 2>/dev/null && wait "$PROBE_PID" 2>/dev/null' EXIT
    mkdir -p "$XDG_CONFIG_HOME"

    direct=$("$METER" --sink speakers --clicks 20 | median_of)

    coproc PROBE { exec "$PROBE" --preset clean; }
    PROBE_PID=$PROBE_PID
    probe_wait "state=1 active=1" >/dev/null || { echo "$kind: engine did not start"; exit 1; }
    through=$("$METER" --clicks 20 | median_of)
    # The engine's own path, from its sink's monitor to the device's, by the wall clock alone.
    path=$("$PATH_METER" --clicks 20 | median_of)
    sleep 1

    echo stats >&"${PROBE[1]}"
    i0=$(probe_wait "stats ")
    sleep "$SECONDS_LOAD"
    echo stats >&"${PROBE[1]}"
    i1=$(probe_wait "stats ")

    echo allon >&"${PROBE[1]}"
    sox -n -r 48000 -c 2 -b 32 -e float -t raw - synth $((SECONDS_LOAD + 5)) pinknoise vol 0.3 2>/dev/null |
      pacat --format=float32le --rate=48000 --channels=2 --client-name="bench noise" &
    TONE_PID=$!
    sleep 2
    echo stats >&"${PROBE[1]}"
    s0=$(probe_wait "stats ")
    c0=$(cpu_ticks "$PROBE_PID")
    sleep "$SECONDS_LOAD"
    c1=$(cpu_ticks "$PROBE_PID")
    echo stats >&"${PROBE[1]}"
    s1=$(probe_wait "stats ")
    kill "$TONE_PID" 2>/dev/null
    TONE_PID=""
    echo preset clean >&"${PROBE[1]}"
    sleep 1

    # The server stops answering for a while; once it answers again, how late is the sound?
    # The clicks start after the stall, so however late a click comes it is matched right.
    server=$(awk '$2 == "pulseaudio" || $2 == "pipewire-pulse" {print $1}' "$RIG_DIR/pids")
    after=$(stall_then "$server" "$METER")
    after_path=$(stall_then "$server" "$PATH_METER")
    echo quit >&"${PROBE[1]}"
    wait "$PROBE_PID" 2>/dev/null
    PROBE_PID=""
    # The same stall once more without the engine, which would take the clicks in: how late the
    # server itself plays then.
    after_direct=$(stall_then "$server" "$METER" --sink speakers)

    hz=$(getconf CLK_TCK)
    added=$(awk -v a="$through" -v b="$direct" 'BEGIN{printf "%.1f", a - b}')
    cpu=$(awk -v d=$((c1 - c0)) -v hz="$hz" -v s="$SECONDS_LOAD" 'BEGIN{printf "%.2f", 100 * d / hz / s}')
    under=$(($(echo "$s1" | stat_field underflows) - $(echo "$s0" | stat_field underflows)))
    drops=$(($(echo "$s1" | stat_field drop_events) - $(echo "$s0" | stat_field drop_events)))
    idle_under=$(($(echo "$i1" | stat_field underflows) - $(echo "$i0" | stat_field underflows)))
    idle_drops=$(($(echo "$i1" | stat_field drop_events) - $(echo "$i0" | stat_field drop_events)))
    back=$(back_to_normal "$through" "$after")
    back_direct=$(back_to_normal "$direct" "$after_direct")
    back_path=$(back_to_normal "$path" "$after_path")
    echo "$kind: latency direct ${direct} ms, through the engine ${through} ms, added ${added} ms (median of 20 clicks)"
    echo "$kind: underflows ${idle_under}, dropped blocks ${idle_drops} in ${SECONDS_LOAD} s idle"
    echo "$kind: engine CPU ${cpu} % of one core over ${SECONDS_LOAD} s, all eight modules on"
    echo "$kind: underflows ${under}, dropped blocks ${drops} in ${SECONDS_LOAD} s, all eight modules on"
    echo "$kind: after a ${STALL_S} s stall of the server: $back"
    echo "$kind: direct path after the same stall: $back_direct"
    echo "$kind: the engine's own path, between the two monitors: ${path} ms (median of 20 clicks)"
    echo "$kind: the engine's own path after a second stall: $back_path"
  ) || status=1
  "$RIG" stop "$RIG_DIR" >/dev/null 2>&1
  RIG=""
  return $status
}

for ((i = 0; i < BUSY; i++)); do
  (while :; do :; done) &
  BUSY_PIDS+=($!)
done

rc=0
measure pulse || rc=1
measure pipewire || rc=1
exit $rc
