#!/usr/bin/env bash
# The integration tests against one private sound server, started here and stopped on every exit
# path; run one at a time, they share the server. Called by the integration stages with BUILD_DIR,
# ROOT and ORVL_TEST_RUN_DIR set.
#   integration.sh pulse|pipewire
set -uo pipefail
case "${1:-}" in
  pulse) DIR="$ORVL_TEST_RUN_DIR/pa" ;;
  pipewire) DIR="$ORVL_TEST_RUN_DIR/pw" ;;
  *)
    echo "usage: integration.sh pulse|pipewire" >&2
    exit 2
    ;;
esac
RIG="$ROOT/scripts/rig/$1.sh"
trap '"$RIG" stop "$DIR"' EXIT
trap 'exit 130' INT TERM
"$RIG" start "$DIR" || exit 1
# shellcheck disable=SC1091
. "$DIR/env"
cd "$BUILD_DIR" || exit 1
ctest -L integration --no-tests=ignore --output-on-failure --timeout 300
rc=$?
# A failure seen once in many runs may be the session's, not ours: the server's and the session
# manager's own words go with it. In a clean run they log next to nothing.
if [ "$rc" -ne 0 ]; then
  for log in "$DIR"/pulse.log "$DIR"/pipewire.log "$DIR"/pipewire-pulse.log "$DIR"/wireplumber.log; do
    [ -s "$log" ] || continue
    echo "=== last lines of $(basename "$log")"
    tail -n 60 "$log"
  done
fi
exit "$rc"
