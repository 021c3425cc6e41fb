#!/usr/bin/env bash
# Runs every test stage against the given (sanitizer) build directory. Each stage is a script in
# scripts/test.d/, run in name order with BUILD_DIR, ROOT and DISPLAY set. The private X server
# started here is stopped on every exit path, and so is whatever a stage starts: each stage runs
# as its own process group, so that an interrupt reaches all of it, and anything still running
# with the private run directory in its environment after a stage is reported and ended.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=$(cd "${1:-$ROOT/build/debug}" && pwd)
export ROOT BUILD_DIR
# The closing line, also written here at the end or on an interrupt, so that a caller can repeat
# it after its own output.
SUMMARY_FILE=${ORVL_TEST_SUMMARY:-$BUILD_DIR/test-summary.txt}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$ROOT/scripts/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

rm -f "$SUMMARY_FILE"
# A hung stage is ended after this long, so that the run still closes with its summary well
# inside a CI job's time; the slowest stage takes about 3 minutes on 2 cores.
STAGE_LIMIT=${ORVL_STAGE_LIMIT:-720}

RUN_DIR=$(mktemp -d /tmp/orvl-test-XXXXXX)
export ORVL_TEST_RUN_DIR=$RUN_DIR
XVFB_PID=""
WM_PID=""
STAGE_PID=""

# Job control: every background job gets a process group of its own.
set -m

# Fills LEFT with the processes other than this script and its X server that carry the run
# directory in their environment or command line: what a stage left behind (servers, test
# programs, their children). Runs in this shell, so that no helper of its own can match.
LEFT=()
find_leftovers() {
  local p pid state
  LEFT=()
  for p in /proc/[0-9]*; do
    pid=${p#/proc/}
    [ "$pid" != "$$" ] && [ "$pid" != "$XVFB_PID" ] && [ "$pid" != "$WM_PID" ] || continue
    grep -qzF -- "$RUN_DIR" "$p/environ" 2>/dev/null || grep -qzF -- "$RUN_DIR" "$p/cmdline" 2>/dev/null ||
      continue
    read -r _ _ state _ <"$p/stat" 2>/dev/null || continue
    [ "$state" != Z ] && LEFT+=("$pid")
  done
}

# Gives stragglers a moment to finish on their own (a watchdog restoring a device), then ends
# them; names what it had to end and fails if there was anything.
end_leftovers() {
  local what=$1 pid deadline=$((SECONDS + 5))
  find_leftovers
  while [ ${#LEFT[@]} -gt 0 ] && [ $SECONDS -lt $deadline ]; do
    sleep 0.2
    find_leftovers
  done
  [ ${#LEFT[@]} -gt 0 ] || return 0
  echo "test: $what left processes running, ending them:"
  for pid in "${LEFT[@]}"; do
    echo "  $pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | cut -c1-160)"
    kill -TERM "$pid" 2>/dev/null
  done
  deadline=$((SECONDS + 3))
  find_leftovers
  while [ ${#LEFT[@]} -gt 0 ] && [ $SECONDS -lt $deadline ]; do
    sleep 0.1
    find_leftovers
  done
  for pid in "${LEFT[@]}"; do kill -KILL "$pid" 2>/dev/null; done
  return 1
}

stop_stage() {
  [ -n "$STAGE_PID" ] || return 0
  kill -TERM -- "-$STAGE_PID" 2>/dev/null
  local deadline=$((SECONDS + 15))
  while kill -0 "$STAGE_PID" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
  kill -KILL -- "-$STAGE_PID" 2>/dev/null
  wait "$STAGE_PID" 2>/dev/null
  STAGE_PID=""
}

cleanup() {
  trap '' INT TERM
  stop_stage
  end_leftovers "the test run"
  [ -n "$WM_PID" ] && kill "$WM_PID" 2>/dev/null && wait "$WM_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  rm -rf "$RUN_DIR"
}
trap cleanup EXIT
interrupted() {
  trap '' INT TERM
  echo
  echo "test: interrupted in stage ${name:-none}"
  stop_stage
  end_leftovers "the interrupted stage"
  echo "test stages: ${passed:-0} passed, ${failed:-0} failed, interrupted" | tee "$SUMMARY_FILE"
  exit 130
}
trap interrupted INT TERM

# A private X server for anything that opens a window. It picks a free display number itself:
# two runs choosing one by looking for lock files could both take the same.
# Wide enough for the widest window the tests ask for (2360 px plus the window manager's margin).
Xvfb -displayfd 3 -screen 0 2600x1600x24 -nolisten tcp </dev/null >"$RUN_DIR/xvfb.log" 2>&1 \
  3>"$RUN_DIR/display" &
XVFB_PID=$!
display=""
for _ in $(seq 100); do
  read -r display <"$RUN_DIR/display" 2>/dev/null
  [ -n "$display" ] && [ -e "/tmp/.X11-unix/X$display" ] && break
  kill -0 "$XVFB_PID" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$display" ] || [ ! -e "/tmp/.X11-unix/X$display" ]; then
  echo "test: Xvfb did not start:"
  cat "$RUN_DIR/xvfb.log"
  exit 1
fi
export DISPLAY=:$display

# A window manager: without one, maximizing, staying on top, frame extents and raising a window
# silently do nothing. Ready once it has announced itself on the root window.
openbox --sm-disable </dev/null >"$RUN_DIR/openbox.log" 2>&1 &
WM_PID=$!
wm_ready=""
for _ in $(seq 100); do
  if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
    wm_ready=1
    break
  fi
  kill -0 "$WM_PID" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$wm_ready" ]; then
  echo "test: openbox did not start:"
  cat "$RUN_DIR/openbox.log"
  exit 1
fi

passed=0
failed=0
failed_names=()
lines=()
for stage in "$ROOT"/scripts/test.d/*.sh; do
  [ -e "$stage" ] || continue
  name=$(basename "$stage" .sh)
  # ORVL_STAGES="30 40" runs only the stages whose names start with one of the given prefixes.
  if [ -n "${ORVL_STAGES:-}" ]; then
    wanted=""
    for prefix in $ORVL_STAGES; do
      [[ $name == "$prefix"* ]] && wanted=1
    done
    [ -n "$wanted" ] || continue
  fi
  echo "=== stage $name"
  start=$SECONDS
  # A stage may ask for more time with a line "# stage-limit: SECONDS".
  limit=$(sed -n 's/^# stage-limit: \([0-9][0-9]*\)$/\1/p' "$stage" | head -n 1)
  limit=${limit:-$STAGE_LIMIT}
  timeout -k 30 "$limit" bash "$stage" </dev/null &
  STAGE_PID=$!
  wait "$STAGE_PID"
  rc=$?
  STAGE_PID=""
  [ "$rc" -ne 124 ] || echo "test: stage $name took longer than ${limit}s and was ended"
  end_leftovers "stage $name" || [ "$rc" -ne 0 ] || rc=1
  if [ "$rc" -eq 0 ]; then
    passed=$((passed + 1))
    lines+=("$(printf '  %-32s passed  %4ds' "$name" $((SECONDS - start)))")
  else
    failed=$((failed + 1))
    failed_names+=("$name")
    lines+=("$(printf '  %-32s FAILED  %4ds' "$name" $((SECONDS - start)))")
  fi
done

echo
printf '%s\n' "${lines[@]}"
[ $failed -eq 0 ] || echo "failed stages: ${failed_names[*]}"
echo "test stages: ${passed} passed, ${failed} failed" | tee "$SUMMARY_FILE"
[ $failed -eq 0 ]
