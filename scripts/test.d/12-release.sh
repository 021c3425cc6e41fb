#!/usr/bin/env bash
# The Release configuration with the default options, tests and benchmarks included, builds
# cleanly: the optimiser warns (and -Werror fails) where the Debug build sees nothing.
# stage-limit: 1800
set -uo pipefail
RELEASE_DIR=${ORVL_RELEASE_TEST_BUILD_DIR:-$ROOT/build/release-tests}
log="$ORVL_TEST_RUN_DIR/release-build.log"
# The build's output only when it fails: it would bury the other stages'.
if ! cmake -S "$ROOT" -B "$RELEASE_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >"$log" 2>&1 ||
  ! cmake --build "$RELEASE_DIR" >>"$log" 2>&1; then
  echo "release: the Release build failed:"
  grep -E -m 20 "error|FAILED" "$log"
  tail -n 40 "$log"
  exit 1
fi
echo "release: the Release build with tests is clean"
