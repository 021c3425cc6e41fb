#!/usr/bin/env bash
# Runs every Google Benchmark binary of the release build (listed by CMake in bench/benchmarks.txt).
set -uo pipefail
BUILD_DIR=${1:-build/release}
status=0
while read -r name; do
  [ -n "$name" ] || continue
  echo "=== bench/$name"
  "$BUILD_DIR/bench/$name" || status=1
done < "$BUILD_DIR/bench/benchmarks.txt"
exit $status
