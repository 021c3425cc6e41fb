#!/usr/bin/env bash
# The same integration tests against a private PipeWire with its PulseAudio service.
set -uo pipefail
RIG="$ROOT/scripts/rig/pipewire.sh"
DIR="$ORVL_TEST_RUN_DIR/pw"
trap '"$RIG" stop "$DIR"' EXIT
trap 'exit 130' INT TERM
"$RIG" start "$DIR" || exit 1
# shellcheck disable=SC1091
. "$DIR/env"
cd "$BUILD_DIR" && ctest -L integration --no-tests=ignore --output-on-failure --timeout 300
