#!/usr/bin/env bash
# Runs the two integration stages (PulseAudio, then PipeWire) N times in a row, each run through
# scripts/test.sh with its own X server and rigs, and prints every run's result and a total.
# A test that fails only now and then shows up here, not in the next unrelated change.
#   soak.sh N [BUILD_DIR]
# ORVL_SOAK_BUSY=K starts K busy loops beside the runs, on the CPUs this script may use (for a
# starved machine: taskset -c 0,1 scripts/soak.sh 10 with ORVL_SOAK_BUSY=1). Each run's full
# output is kept in ORVL_SOAK_LOGS (default: a new directory under /tmp), named in the result.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
N=${1:-}
[[ $N =~ ^[1-9][0-9]*$ ]] || {
  echo "usage: soak.sh N [BUILD_DIR]" >&2
  exit 2
}
BUILD_DIR=${2:-$ROOT/build/debug}
[ -d "$BUILD_DIR" ] || {
  echo "soak: no build directory $BUILD_DIR" >&2
  exit 2
}
LOGS=${ORVL_SOAK_LOGS:-$(mktemp -d /tmp/orvl-soak-XXXXXX)}
mkdir -p "$LOGS"

RUN_PID=""
BUSY=()
stop_all() {
  trap '' INT TERM
  local pid
  # The busy loops first, so that the clean-up below does not starve.
  for pid in "${BUSY[@]}"; do kill -KILL "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  BUSY=()
  if [ -n "$RUN_PID" ]; then
    # test.sh ends its stage and whatever the stage left behind, then exits.
    kill -TERM "$RUN_PID" 2>/dev/null
    wait "$RUN_PID" 2>/dev/null
    RUN_PID=""
  fi
}
trap stop_all EXIT
trap 'echo; echo "soak: interrupted after ${done_runs:-0} of $N runs, ${failed_runs:-0} failed"; exit 130' INT TERM

for _ in $(seq "${ORVL_SOAK_BUSY:-0}"); do
  (while :; do :; done) &
  BUSY+=($!)
done

done_runs=0
failed_runs=0
started=$SECONDS
for run in $(seq "$N"); do
  log="$LOGS/run-$run.log"
  summary="$LOGS/run-$run.summary"
  t0=$SECONDS
  ORVL_STAGES="30 40" ORVL_TEST_SUMMARY="$summary" "$ROOT/scripts/test.sh" "$BUILD_DIR" \
    </dev/null >"$log" 2>&1 &
  RUN_PID=$!
  wait "$RUN_PID"
  rc=$?
  RUN_PID=""
  done_runs=$run
  # The stage lines of the run's own summary ("  30-integration-pulseaudio  passed  212s").
  stages=$(grep -E '^  [0-9]+-[^ ]+ +(passed|FAILED) ' "$log" | awk '{printf "%s %s %s; ", $1, $2, $3}')
  if [ "$rc" -eq 0 ] && grep -q "2 passed, 0 failed" "$summary" 2>/dev/null; then
    printf 'run %d/%d: passed in %ds (%s)\n' "$run" "$N" $((SECONDS - t0)) "${stages%; }"
  else
    failed_runs=$((failed_runs + 1))
    printf 'run %d/%d: FAILED in %ds (%s) - %s\n' "$run" "$N" $((SECONDS - t0)) "${stages%; }" "$log"
    # ctest's list of the tests that failed, one line each.
    sed -n '/The following tests FAILED:/,/^Errors while running CTest/p' "$log" |
      grep -E '^[[:space:]]+[0-9]+ - ' | sed 's/^[[:space:]]*/    /'
  fi
done
echo "soak: $N runs, $((N - failed_runs)) passed, $failed_runs failed in $((SECONDS - started))s; logs in $LOGS"
[ "$failed_runs" -eq 0 ]
