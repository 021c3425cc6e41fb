#!/usr/bin/env bash
# A private, headless PipeWire with its PulseAudio service and two fake output devices, for
# the integration tests: a private dbus-daemon, pipewire, wireplumber (hardware monitors off,
# fresh state) and pipewire-pulse.
#   start DIR    start it in DIR and write DIR/env (source it to become a client of this server)
#   stop DIR     end everything start launched (also when nothing runs)
#   kill DIR     SIGKILL pipewire, wireplumber and pipewire-pulse, as a crashed server would vanish
#   restart DIR  start them again after kill (D-Bus and WirePlumber's state stay); prints
#                "starts N", N = 2 when the first start did not come up
#   reset DIR    default back on speakers, left-over "orvalune" sinks unloaded, devices present
#   unplug DIR NAME / plug DIR NAME   remove or add back one fake device
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
. "$HERE/lib.sh"

cmd=${1:-}
[ $# -ge 2 ] || rig_usage
rig_prepare_dir "$2"
SOCK="$RIG_DIR/run/pulse/native"
BUS="$RIG_DIR/bus"
LOG="$RIG_DIR/pipewire.log"

pw_env() {
  rig_env PIPEWIRE_RUNTIME_DIR="$RIG_DIR/run" DBUS_SESSION_BUS_ADDRESS="unix:path=$BUS" \
    PULSE_RUNTIME_PATH="$RIG_DIR/run/pulse" DISABLE_RTKIT=1 "$@"
}

# The node of one fake device; speakers ranks higher so it is the default of a fresh session.
node_props() {
  local name=$1 desc prio
  case "$name" in
    speakers) desc=Speakers prio=2000 ;;
    headphones) desc=Headphones prio=1000 ;;
    *) rig_die "unknown fake device $name" ;;
  esac
  # The monitor carries the sink volume, as a real device's output would.
  echo "factory.name = support.null-audio-sink node.name = $name node.description = $desc" \
    "media.class = Audio/Sink audio.position = [ FL FR ] audio.rate = 48000" \
    "priority.session = $prio priority.driver = $prio monitor.channel-volumes = true" \
    "object.linger = true"
}

write_config() {
  rm -rf "$RIG_DIR/state"
  mkdir -p "$RIG_DIR/home" "$RIG_DIR/run/pulse" "$RIG_DIR/state" \
    "$RIG_DIR/config/pipewire/pipewire.conf.d" \
    "$RIG_DIR/config/wireplumber/main.lua.d" "$RIG_DIR/config/wireplumber/bluetooth.lua.d"
  chmod 0700 "$RIG_DIR/home" "$RIG_DIR/run"
  cat >"$RIG_DIR/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$BUS</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
  {
    echo "context.properties = { default.clock.rate = 48000 default.clock.allowed-rates = [ 48000 ] }"
    echo "context.objects = ["
    for d in speakers headphones; do
      echo "  { factory = adapter args = { $(node_props $d) } }"
    done
    echo "]"
  } >"$RIG_DIR/config/pipewire/pipewire.conf.d/10-fake-devices.conf"
  cat >"$RIG_DIR/config/wireplumber/main.lua.d/51-headless.lua" <<'CONF'
alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
CONF
  echo "bluez_monitor.enabled = false" >"$RIG_DIR/config/wireplumber/bluetooth.lua.d/51-headless.lua"
  # Replaces the stock file of the same name: everything but the hardware monitors and the idle
  # suspension, whose timer in WirePlumber 0.4.13 fires on a device node that has been removed
  # in the meantime and crashes the daemon (seen when a fake device is unplugged).
  cat >"$RIG_DIR/config/wireplumber/main.lua.d/90-enable-all.lua" <<'CONF'
load_module("metadata")
default_access.enable()
device_defaults.enable()
stream_defaults.enable()
load_script("intended-roles.lua")
CONF
}

start_bus() {
  rm -f "$BUS"
  (pw_env dbus-daemon --config-file="$RIG_DIR/bus.conf" --nofork --nopidfile \
    </dev/null >>"$RIG_DIR/dbus.log" 2>&1) &
  rig_record_pid $! dbus-daemon
  wait_for_socket "$BUS" || return 1
}

wait_for_socket() {
  local deadline=$((SECONDS + 10))
  while [ ! -S "$1" ]; do
    rig_all_alive && [ $SECONDS -lt $deadline ] || {
      echo "rig: $1 did not appear" >&2
      return 1
    }
    sleep 0.02
  done
}

launch() {
  local want_default=${1-speakers}
  rm -f "$SOCK" "$RIG_DIR/run/pipewire-0" "$RIG_DIR/run/pipewire-0.lock"
  (pw_env pipewire </dev/null >>"$LOG" 2>&1) &
  rig_record_pid $! pipewire
  wait_for_socket "$RIG_DIR/run/pipewire-0" || return 1
  (pw_env wireplumber </dev/null >>"$RIG_DIR/wireplumber.log" 2>&1) &
  rig_record_pid $! wireplumber
  (pw_env pipewire-pulse </dev/null >>"$RIG_DIR/pipewire-pulse.log" 2>&1) &
  rig_record_pid $! pipewire-pulse
  if ! rig_wait_ready "$LOG" "$want_default"; then
    tail -n 20 "$RIG_DIR/wireplumber.log" "$RIG_DIR/pipewire-pulse.log" >&2 2>/dev/null
    return 1
  fi
}

pw_cli() {
  (pw_env timeout 5 pw-cli "$@")
}

node_id() {
  rig_pactl list sinks 2>/dev/null | awk -v n="$1" '
    /^Sink #/ {name = ""; id = ""}
    /^[ \t]*Name: / {name = $2}
    /object.id = / {gsub(/"/, "", $3); id = $3; if (name == n) print id}'
}

case "$cmd" in
  start)
    [ -f "$RIG_DIR/pids" ] && rig_kill_recorded TERM
    rig_check_socket_len "$SOCK"
    write_config
    rig_write_client_files "$SOCK" pipewire "$HERE/pipewire.sh"
    echo "export PIPEWIRE_RUNTIME_DIR='$RIG_DIR/run'" >>"$RIG_DIR/env"
    if ! start_bus || ! launch; then
      rig_kill_recorded TERM
      exit 1
    fi
    ;;
  stop)
    rig_kill_recorded TERM
    ;;
  kill)
    rig_kill_recorded KILL '^(pipewire|wireplumber|pipewire-pulse)$'
    ;;
  restart)
    rig_kill_recorded TERM '^(pipewire|wireplumber|pipewire-pulse)$'
    # Once in a ten-run soak on two starved cores the restarted server did not list its devices
    # within the deadline; the test is about the engine, so the rig tries a second start.
    # The count goes to stdout: a client may have met the first, half-started server.
    if launch ""; then
      echo "starts 1"
    else
      echo "rig: starting once more" >&2
      rig_kill_recorded TERM '^(pipewire|wireplumber|pipewire-pulse)$'
      launch "" || exit 1
      echo "starts 2"
    fi
    ;;
  reset)
    rig_reset >/dev/null || exit 1
    for d in speakers headphones; do
      [ -n "$(node_id $d)" ] || pw_cli create-node adapter "{ $(node_props $d) }" >/dev/null
    done
    rig_pactl set-default-sink speakers
    ;;
  unplug)
    [ $# -ge 3 ] || rig_usage
    id=$(node_id "$3")
    [ -n "$id" ] || rig_die "no device $3"
    pw_cli destroy "$id" >/dev/null || exit 1
    ;;
  plug)
    [ $# -ge 3 ] || rig_usage
    [ -z "$(node_id "$3")" ] || exit 0
    pw_cli create-node adapter "{ $(node_props "$3") }" >/dev/null || exit 1
    ;;
  *) rig_usage ;;
esac
