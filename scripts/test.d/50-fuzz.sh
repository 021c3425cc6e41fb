#!/usr/bin/env bash
# Every libFuzzer target for about 30 seconds, with the sanitizers; any finding fails the stage.
set -uo pipefail
exec "$ROOT/scripts/fuzz.sh" "${ORVL_FUZZ_BUILD_DIR:-$ROOT/build/fuzz}" "${ORVL_FUZZ_SECONDS:-30}"
