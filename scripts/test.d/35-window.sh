#!/usr/bin/env bash
# The real program's window on the run's X server (with its window manager), driven from
# outside, against a private PulseAudio daemon; one test at a time, they share server and screen.
# About ten minutes on this kind of machine, more on two starved cores.
# stage-limit: 1800
set -uo pipefail
RIG="$ROOT/scripts/rig/pulse.sh"
DIR="$ORVL_TEST_RUN_DIR/pa-window"
trap '"$RIG" stop "$DIR"' EXIT
trap 'exit 130' INT TERM
"$RIG" start "$DIR" || exit 1
# shellcheck disable=SC1091
. "$DIR/env"
cd "$BUILD_DIR" && ctest -L window --output-on-failure --timeout 900
