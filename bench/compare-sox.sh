#!/usr/bin/env bash
# Times sox through a chain comparable to the rack (pitch, low-pass, overdrive, chorus, flanger,
# phaser, echo, reverb) against rack-file with every module full, on the same 60 s of noise.
# Usage: bench/compare-sox.sh [release build dir, default build/release]
set -euo pipefail
BUILD_DIR=${1:-build/release}
TOOL="$BUILD_DIR/bench/rack-file"
if [ ! -x "$TOOL" ]; then
  echo "rack-file fehlt: $TOOL (erst den Release-Build bauen)" >&2
  exit 2
fi
command -v sox >/dev/null || { echo "sox fehlt (scripts/install-deps.sh)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
RAW=(-t raw -e floating-point -b 32 -c 2 -r 48000)

sox -n "${RAW[@]}" "$work/noise.raw" synth 60 whitenoise vol 0.5

now() { date +%s.%N; }

t0=$(now)
sox -V1 "${RAW[@]}" "$work/noise.raw" "${RAW[@]}" "$work/sox.raw" \
  pitch 1200 lowpass 2000 overdrive 30 chorus 0.7 0.9 55 0.4 0.25 2 -t \
  flanger 0 2 90 71 2 sine 25 lin phaser 0.6 0.66 3 0.5 2 -t \
  echo 0.8 0.9 40 0.85 reverb 100 50 100
t1=$(now)

full=()
for m in 0 1 2 3 4 5 7; do full+=(--module "$m:1,1,1,1"); done
full+=(--module "6:1,1,0,1" --amount 1 --output-db 6 --width 2 --limiter 1)
if ! "$TOOL" "${full[@]}" "$work/noise.raw" >"$work/rack.raw" 2>"$work/rack.txt"; then
  cat "$work/rack.txt" >&2
  exit 1
fi
t2=$(now)

awk -v t0="$t0" -v t1="$t1" -v t2="$t2" 'BEGIN {
  s = t1 - t0; r = t2 - t1
  printf "sox:       %6.2f s fuer 60 s Rauschen (%5.1fx Echtzeit)\n", s, 60 / s
  printf "rack-file: %6.2f s fuer 60 s Rauschen (%5.1fx Echtzeit)\n", r, 60 / r
  printf "Verhaeltnis sox / rack-file: %.1f\n", s / r
}'
sed 's/^/  rack-file meldet: /' "$work/rack.txt"
