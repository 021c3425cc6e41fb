# Shared helpers of the private sound-server rigs; sourced by pulse.sh and pipewire.sh.
# Every process a rig starts is recorded as "pid name" in DIR/pids so that stop and kill
# touch exactly those processes and nothing else on the machine.

rig_die() {
  echo "rig: $*" >&2
  exit 1
}

# Absolute, existing directory; the server socket inside it must fit a sockaddr_un (108 bytes).
rig_prepare_dir() {
  local dir=$1
  [ -n "$dir" ] || rig_die "no directory given"
  mkdir -p "$dir" || rig_die "cannot create $dir"
  chmod 0700 "$dir"
  RIG_DIR=$(cd "$dir" && pwd)
}

rig_check_socket_len() {
  local sock=$1
  [ ${#sock} -lt 100 ] || rig_die "socket path too long (${#sock} bytes): $sock"
}

# Alive and not a zombie; a pid reused by another program does not count.
rig_alive() {
  local pid=$1 name=${2:-} stat comm
  [ -r "/proc/$pid/stat" ] || return 1
  stat=$(cat "/proc/$pid/stat" 2>/dev/null) || return 1
  comm=${stat#*(}
  comm=${comm%%)*}
  local state=${stat##*) }
  state=${state%% *}
  [ "$state" != "Z" ] || return 1
  [ -z "$name" ] || [ "$comm" = "${name:0:15}" ]
}

rig_record_pid() {
  echo "$1 $2" >>"$RIG_DIR/pids"
}

# Sends the signal to the recorded processes whose names match the optional filter (a regex),
# waits until they are gone (SIGKILL after the grace time) and drops them from the list.
rig_kill_recorded() {
  local sig=$1 filter=${2:-.} pid name keep=()
  [ -f "$RIG_DIR/pids" ] || return 0
  local victims=()
  while read -r pid name; do
    [ -n "$pid" ] || continue
    if [[ "$name" =~ $filter ]]; then
      rig_alive "$pid" "$name" && kill "-$sig" "$pid" 2>/dev/null
      victims+=("$pid:$name")
    else
      keep+=("$pid $name")
    fi
  done <"$RIG_DIR/pids"
  local v deadline=$((SECONDS + 3))
  for v in "${victims[@]}"; do
    pid=${v%%:*}
    name=${v#*:}
    while rig_alive "$pid" "$name"; do
      if [ $SECONDS -ge $deadline ]; then
        kill -KILL "$pid" 2>/dev/null
        sleep 0.05
        rig_alive "$pid" "$name" && sleep 0.2
        break
      fi
      sleep 0.02
    done
  done
  if [ ${#keep[@]} -gt 0 ]; then
    printf '%s\n' "${keep[@]}" >"$RIG_DIR/pids"
  else
    rm -f "$RIG_DIR/pids"
  fi
}

# Replaces the calling (sub)shell, so that its pid becomes the server's pid, with the server run
# in a clean environment: nothing of the caller's session, D-Bus or locale leaks in.
rig_env() {
  exec env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME="$RIG_DIR/home" LANG=C.UTF-8 LC_ALL=C.UTF-8 \
    XDG_RUNTIME_DIR="$RIG_DIR/run" XDG_CONFIG_HOME="$RIG_DIR/config" \
    XDG_STATE_HOME="$RIG_DIR/state" XDG_DATA_HOME="$RIG_DIR/data" \
    XDG_CACHE_HOME="$RIG_DIR/cache" "$@"
}

# pactl under the client environment the rig writes for the tests.
rig_pactl() {
  (
    # shellcheck disable=SC1091
    . "$RIG_DIR/env"
    LC_ALL=C timeout 5 pactl "$@"
  )
}

rig_write_client_files() {
  local server=$1 kind=$2 script=$3
  [ -s "$RIG_DIR/cookie" ] || head -c 256 /dev/urandom >"$RIG_DIR/cookie"
  chmod 0600 "$RIG_DIR/cookie"
  printf 'autospawn = no\n' >"$RIG_DIR/client.conf"
  {
    echo "export PULSE_SERVER='unix:$server'"
    echo "export PULSE_COOKIE='$RIG_DIR/cookie'"
    echo "export PULSE_CLIENTCONFIG='$RIG_DIR/client.conf'"
    echo "export ORVL_RIG_KIND='$kind'"
    echo "export ORVL_RIG_SCRIPT='$script'"
    echo "export ORVL_RIG_DIR='$RIG_DIR'"
  } >"$RIG_DIR/env"
}

rig_all_alive() {
  local pid name
  while read -r pid name; do
    [ -n "$pid" ] || continue
    [ -r "/proc/$pid/stat" ] || return 1
    rig_alive "$pid" || return 1
  done <"$RIG_DIR/pids"
  return 0
}

# Waits until the server answers and both fake devices exist with speakers as the default.
# After a restart a client may take the default over at once, so only the devices count then.
rig_wait_ready() {
  local log=$1 want_default=${2-speakers} deadline=$((SECONDS + 15)) sinks def
  while [ $SECONDS -lt $deadline ]; do
    rig_all_alive || break
    if sinks=$(rig_pactl list short sinks 2>/dev/null) &&
      def=$(rig_pactl get-default-sink 2>/dev/null); then
      if printf '%s\n' "$sinks" | awk '{print $2}' | grep -qx speakers &&
        printf '%s\n' "$sinks" | awk '{print $2}' | grep -qx headphones &&
        { [ -z "$want_default" ] || [ "$def" = "$want_default" ]; }; then
        return 0
      fi
    fi
    sleep 0.05
  done
  echo "rig: the server did not come up with its fake devices; log $log:" >&2
  tail -n 40 "$log" >&2 2>/dev/null
  # What the processes were doing and what the server last said, for a failure seen only once.
  echo "rig: processes:" >&2
  while read -r pid name; do
    [ -n "$pid" ] && ps -o pid=,stat=,etime=,comm= -p "$pid" >&2 2>/dev/null || echo "$pid $name gone" >&2
  done <"$RIG_DIR/pids"
  echo "rig: sinks: $(rig_pactl list short sinks 2>&1 | tr '\n' ';')" >&2
  return 1
}

# Back to the state of a fresh start: default on speakers, no left-over sink of the program.
rig_reset() {
  local idx name
  rig_pactl set-default-sink speakers >/dev/null 2>&1
  while read -r idx name; do
    [ -n "$idx" ] || continue
    rig_pactl unload-module "$idx" >/dev/null 2>&1
  done < <(rig_pactl list short modules 2>/dev/null |
    awk -F'\t' '$2 == "module-null-sink" && $3 ~ /sink_name=("|\x27)?orvalune/ {print $1, $2}')
  rig_pactl set-default-sink speakers
}

rig_usage() {
  echo "usage: $0 start|stop|kill|restart|reset DIR" >&2
  exit 2
}
