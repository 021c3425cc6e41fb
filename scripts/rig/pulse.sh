#!/usr/bin/env bash
# A private, headless PulseAudio daemon with two fake output devices for the integration tests.
#   start DIR    start it in DIR and write DIR/env (source it to become a client of this server)
#   stop DIR     end everything start launched (also when nothing runs)
#   kill DIR     SIGKILL the daemon, as a crashed server would vanish
#   restart DIR  start the daemon again after kill, same socket, same devices; prints
#                "starts 1"
#   reset DIR    default back on speakers, left-over "orvalune" sinks unloaded, devices present
#   unplug DIR NAME / plug DIR NAME   remove or add back one fake device
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
. "$HERE/lib.sh"

cmd=${1:-}
[ $# -ge 2 ] || rig_usage
rig_prepare_dir "$2"
SOCK="$RIG_DIR/native"
LOG="$RIG_DIR/pulse.log"

device_args() {
  local name=$1 desc
  case "$name" in
    speakers) desc=Speakers ;;
    headphones) desc=Headphones ;;
    *) rig_die "unknown fake device $name" ;;
  esac
  echo "sink_name=$name sink_properties=device.description=$desc rate=48000 channels=2 format=float32le"
}

write_config() {
  mkdir -p "$RIG_DIR/home" "$RIG_DIR/run" "$RIG_DIR/config" "$RIG_DIR/state"
  chmod 0700 "$RIG_DIR/home" "$RIG_DIR/run"
  cat >"$RIG_DIR/daemon.conf" <<CONF
daemonize = no
exit-idle-time = -1
realtime-scheduling = no
high-priority = no
flat-volumes = no
default-sample-format = float32le
default-sample-rate = 48000
alternate-sample-rate = 48000
default-sample-channels = 2
default-channel-map = front-left,front-right
CONF
  {
    echo "load-module module-native-protocol-unix socket=$SOCK auth-anonymous=1"
    echo "load-module module-null-sink $(device_args speakers)"
    echo "load-module module-null-sink $(device_args headphones)"
    echo "set-default-sink speakers"
  } >"$RIG_DIR/startup.pa"
}

launch() {
  local want_default=${1-speakers}
  rm -f "$SOCK" "$RIG_DIR/run/pid"
  (rig_env PULSE_RUNTIME_PATH="$RIG_DIR/run" PULSE_STATE_PATH="$RIG_DIR/state" \
    PULSE_CONFIG="$RIG_DIR/daemon.conf" PULSE_COOKIE="$RIG_DIR/cookie" \
    pulseaudio -n -F "$RIG_DIR/startup.pa" --daemonize=no --exit-idle-time=-1 \
    --realtime=no --high-priority=no --use-pid-file=no --log-target=stderr --log-level=notice \
    </dev/null >>"$LOG" 2>&1) &
  rig_record_pid $! pulseaudio
  if ! rig_wait_ready "$LOG" "$want_default"; then
    rig_kill_recorded TERM
    return 1
  fi
}

module_of() {
  rig_pactl list short modules 2>/dev/null |
    awk -F'\t' -v n="sink_name=$1" '$2 == "module-null-sink" && (" " $3 " ") ~ (" " n " ") {print $1}'
}

case "$cmd" in
  start)
    [ -f "$RIG_DIR/pids" ] && rig_kill_recorded TERM
    rig_check_socket_len "$SOCK"
    write_config
    rig_write_client_files "$SOCK" pulse "$HERE/pulse.sh"
    launch || exit 1
    ;;
  stop)
    rig_kill_recorded TERM
    ;;
  kill)
    rig_kill_recorded KILL pulseaudio
    ;;
  restart)
    rig_kill_recorded TERM pulseaudio
    launch "" || exit 1
    echo "starts 1"
    ;;
  reset)
    rig_reset >/dev/null || exit 1
    for d in speakers headphones; do
      [ -n "$(module_of $d)" ] || rig_pactl load-module module-null-sink $(device_args $d) >/dev/null
    done
    rig_pactl set-default-sink speakers
    ;;
  unplug)
    [ $# -ge 3 ] || rig_usage
    idx=$(module_of "$3")
    [ -n "$idx" ] || rig_die "no device $3"
    for i in $idx; do rig_pactl unload-module "$i" || exit 1; done
    ;;
  plug)
    [ $# -ge 3 ] || rig_usage
    [ -z "$(module_of "$3")" ] || exit 0
    # shellcheck disable=SC2046
    rig_pactl load-module module-null-sink $(device_args "$3") >/dev/null || exit 1
    ;;
  *) rig_usage ;;
esac
