#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and the sanitizers and runs each for SECONDS.
# Usage: scripts/fuzz.sh BUILD_DIR SECONDS. Fails on any finding (crash, leak, broken invariant,
# sanitizer report); the input that caused it is kept in BUILD_DIR/findings/.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${1:?usage: fuzz.sh BUILD_DIR SECONDS}
SECONDS_PER_TARGET=${2:?usage: fuzz.sh BUILD_DIR SECONDS}

CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVL_FUZZ=ON -DORVL_TESTS=OFF -DORVL_BENCH=OFF >/dev/null
mapfile -t targets < <(grep -v '^$' "$BUILD_DIR/fuzz_targets.txt")
cmake --build "$BUILD_DIR" --target "${targets[@]}"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/orvl-fuzz-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$BUILD_DIR/findings"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

failed=()
for t in "${targets[@]}"; do
  seeds="$ROOT/tests/fuzz/seeds/${t#fuzz_}"
  corpus="$WORK/$t"
  mkdir -p "$corpus"
  [ -d "$seeds" ] && cp "$seeds"/* "$corpus"/ 2>/dev/null || true
  echo "fuzz: $t for ${SECONDS_PER_TARGET}s"
  if "$BUILD_DIR/tests/fuzz/$t" -max_total_time="$SECONDS_PER_TARGET" -timeout=10 -rss_limit_mb=2048 \
      -dict="$ROOT/tests/fuzz/settings.dict" -artifact_prefix="$BUILD_DIR/findings/$t-" \
      -print_final_stats=1 "$corpus" >"$WORK/$t.log" 2>&1; then
    grep -E '^stat::number_of_executed_units' "$WORK/$t.log" | sed "s/^/fuzz: $t /" || true
  else
    echo "fuzz: $t FOUND A PROBLEM"
    tail -n 40 "$WORK/$t.log"
    failed+=("$t")
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: findings in ${failed[*]} (inputs in $BUILD_DIR/findings/)"
  exit 1
fi
echo "fuzz: no findings"
