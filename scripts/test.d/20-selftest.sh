#!/usr/bin/env bash
# "--selftest" passes every check and leaves the user's configuration alone: HOME and
# XDG_CONFIG_HOME point at an empty directory that must still be empty afterwards.
set -uo pipefail
home=$(mktemp -d "$ORVL_TEST_RUN_DIR/selftest-home-XXXXXX")
out="$ORVL_TEST_RUN_DIR/selftest.out"
HOME="$home" XDG_CONFIG_HOME="$home" "$BUILD_DIR/Orvalune" --selftest >"$out" 2>&1
rc=$?
cat "$out"
fail=0
[ $rc -eq 0 ] || { echo "selftest: exit code $rc, expected 0"; fail=1; }
tail -n 1 "$out" | grep -qx 'Alles in Ordnung\.' || { echo "selftest: no \"Alles in Ordnung.\""; fail=1; }
if [ -n "$(ls -A "$home")" ]; then
  echo "selftest: the configuration directory was touched:"
  ls -laR "$home"
  fail=1
fi
exit $fail
