#!/usr/bin/env bash
# Runs every test stage against the given (sanitizer) build directory. Each stage is a script in
# scripts/test.d/, run in name order with BUILD_DIR, ROOT and DISPLAY set; the private X server
# started here is stopped on every exit path, and so is whatever a stage starts.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=$(cd "${1:-$ROOT/build/debug}" && pwd)
export ROOT BUILD_DIR

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$ROOT/scripts/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

RUN_DIR=$(mktemp -d /tmp/orvl-test-XXXXXX)
export ORVL_TEST_RUN_DIR=$RUN_DIR
XVFB_PID=""
cleanup() {
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  rm -rf "$RUN_DIR"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A private X server for anything that opens a window.
for n in $(seq 91 120); do
  if [ ! -e /tmp/.X11-unix/X$n ] && [ ! -e /tmp/.X$n-lock ]; then
    Xvfb :$n -screen 0 1920x1080x24 -nolisten tcp >"$RUN_DIR/xvfb.log" 2>&1 &
    XVFB_PID=$!
    export DISPLAY=:$n
    break
  fi
done
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/${DISPLAY#:}" ] || [ -e "/tmp/.X11-unix/X${DISPLAY#:}" ] && break; sleep 0.1; done

passed=0
failed=0
failed_names=()
for stage in "$ROOT"/scripts/test.d/*.sh; do
  [ -e "$stage" ] || continue
  name=$(basename "$stage" .sh)
  echo "=== stage $name"
  if bash "$stage"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    failed_names+=("$name")
  fi
done

echo
echo "test stages: ${passed} passed, ${failed} failed"
[ $failed -eq 0 ] || { echo "failed stages: ${failed_names[*]}"; exit 1; }
exit 0
