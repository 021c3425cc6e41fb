#!/usr/bin/env bash
# Integration tests against a private PulseAudio daemon; run one at a time, they share the server.
set -uo pipefail
RIG="$ROOT/scripts/rig/pulse.sh"
DIR="$ORVL_TEST_RUN_DIR/pa"
trap '"$RIG" stop "$DIR"' EXIT
trap 'exit 130' INT TERM
"$RIG" start "$DIR" || exit 1
# shellcheck disable=SC1091
. "$DIR/env"
cd "$BUILD_DIR" && ctest -L integration --no-tests=ignore --output-on-failure --timeout 300
