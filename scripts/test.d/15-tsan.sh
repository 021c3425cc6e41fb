#!/usr/bin/env bash
# The rack's readouts from another thread while it processes, under ThreadSanitizer.
set -uo pipefail
TSAN_DIR=${ORVL_TSAN_BUILD_DIR:-$ROOT/build/tsan}
cmake -S "$ROOT" -B "$TSAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVL_TSAN=ON -DORVL_BENCH=OFF \
  >/dev/null || exit 1
cmake --build "$TSAN_DIR" --target fx_threads_test >/dev/null || exit 1
TSAN_OPTIONS=halt_on_error=1 "$TSAN_DIR/tests/fx/fx_threads_test"
