#!/usr/bin/env bash
# The rack's readouts from another thread while it processes, under ThreadSanitizer.
set -uo pipefail
TSAN_DIR=${ORVL_TSAN_BUILD_DIR:-$ROOT/build/tsan}
log="$ORVL_TEST_RUN_DIR/tsan-build.log"
# The build's output only when it fails: it would bury the test's.
if ! cmake -S "$ROOT" -B "$TSAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVL_TSAN=ON -DORVL_BENCH=OFF \
  >"$log" 2>&1 || ! cmake --build "$TSAN_DIR" --target fx_threads_test >>"$log" 2>&1; then
  echo "tsan: the ThreadSanitizer build failed:"
  tail -n 60 "$log"
  exit 1
fi
TSAN_OPTIONS=halt_on_error=1 "$TSAN_DIR/tests/fx/fx_threads_test"
