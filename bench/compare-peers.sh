#!/usr/bin/env bash
# CPU cost of the rack against Debian's LADSPA plugins and sox on the same 60 s of 48 kHz stereo
# noise: the whole rack with every module on against a plugin chain of the same eight effects
# plus a limiter, and four modules against their nearest plugin. Every command runs as its own
# process pinned to one core; the rounds interleave all commands so that the load of a shared
# machine falls on all of them alike; the table shows medians of user + system CPU seconds and
# each peer's multiple of ours (above 1: the peer is dearer; for "rack, ohne AVX2" the multiple
# is what the baseline loops cost against the AVX2/FMA ones).
#
# The plugin packages and the LADSPA header are benchmark dependencies, not the program's: this
# script installs them itself (apt-get), scripts/install-deps.sh does not.
#
# Usage: bench/compare-peers.sh [release build dir, default build/release] [rounds, default 7]
# ORVL_BENCH_CPU picks the core (default: the last one).
set -euo pipefail
BUILD_DIR=${1:-build/release}
ROUNDS=${2:-7}
CPU=${ORVL_BENCH_CPU:-$(($(nproc) - 1))}
HERE=$(cd "$(dirname "$0")" && pwd)
TOOL="$BUILD_DIR/bench/rack-file"
LIB=/usr/lib/ladspa
if [ ! -x "$TOOL" ]; then
  echo "rack-file fehlt: $TOOL (erst den Release-Build bauen)" >&2
  exit 2
fi
if [ "$ROUNDS" -lt 5 ]; then
  echo "mindestens 5 Runden" >&2
  exit 2
fi

PEER_PACKAGES=(swh-plugins tap-plugins cmt ladspa-sdk sox util-linux)
missing=()
for p in "${PEER_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  for attempt in 1 2 3 4 5; do
    if $SUDO apt-get install -y "${missing[@]}"; then break; fi
    [ "$attempt" -eq 5 ] && exit 1
    echo "apt-get gesperrt oder fehlgeschlagen, neuer Versuch in 10 s" >&2
    sleep 10
  done
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
HOST="$work/ladspa-chain"
c++ -std=c++20 -O2 -Wall -Wextra -Werror -o "$HOST" "$HERE/fx/ladspa_chain.cpp" -ldl

RAW=(-t raw -e floating-point -b 32 -c 2 -r 48000)
sox -n "${RAW[@]}" "$work/noise.raw" synth 60 whitenoise vol 0.5
NOISE="$work/noise.raw"

# name|peer-of|command. Port numbers are the plugins' port indices (analyseplugin lists them).
# rack knobs: --module I:on,mix,knob0,knob1 as in rack-file.
FULL_RACK=()
for m in 0 1 2 3 4 5 7; do FULL_RACK+=(--module "$m:1,1,1,1"); done
FULL_RACK+=(--module "6:1,1,0,1" --amount 1 --output-db 6 --width 2 --limiter 1)

# The chain mirrors the rack's "everything full" setting module by module:
#   pitch +12 semitones +50 cents (ratio 2.0593)  -> amPitchshift ratio 2.0593
#   filter high-pass 5 kHz, Q 9.6                 -> svf high-pass 5 kHz, highest Q
#   drive +30 dB                                  -> foverdrive at its highest drive
#   chorus 3 Hz, 10 ms, two voices a channel      -> multivoiceChorus, 2 voices, 12 ms, 3 Hz
#   flanger 2 Hz, feedback 0.92, up to 5.3 ms     -> flanger 0.3 ms base, 5 ms sweep, 2 Hz, 0.92
#   phaser 3 Hz, feedback 0.8                     -> lfoPhaser 3 Hz, full depth, feedback 0.8
#   echo 40 ms, feedback 0.85, cross-feedback     -> tap_stereo_echo 40 ms, 85 %, cross mode
#   reverb size 1, damping 1                      -> freeverb3 room 1, damping 1, wet only
#   output +6 dB, limiter at 0.9                  -> fastLookaheadLimiter +6 dB, -0.9 dB, 150 ms
# Mono plugins run as two instances, one per channel (the host does that).
LADSPA_CHAIN=(
  --plugin "$LIB/am_pitchshift_1433.so:amPitchshift:0=2.0593,1=4"
  --plugin "$LIB/svf_1214.so:svf:2=2,3=5000,4=1,5=0"
  --plugin "$LIB/foverdrive_1196.so:foverdrive:0=3"
  --plugin "$LIB/multivoice_chorus_1201.so:multivoiceChorus:0=2,1=12,2=0.5,3=1,4=3,5=0"
  --plugin "$LIB/flanger_1191.so:flanger:0=0.3,1=5,2=2,3=0.92"
  --plugin "$LIB/phasers_1217.so:lfoPhaser:0=3,1=1,2=0.8,3=1"
  --plugin "$LIB/tap_echo.so:tap_stereo_echo:0=40,1=85,2=40,3=85,4=0,5=0,6=-70,7=1,8=0,9=0"
  --plugin "$LIB/cmt.so:freeverb3:4=0,5=1,6=1,7=1,8=0,9=1"
  --plugin "$LIB/fast_lookahead_limiter_1913.so:fastLookaheadLimiter:0=6,1=-0.9,2=0.15"
)

NAMES=() PEERS=() CMDS=()
add() { NAMES+=("$1"); PEERS+=("$2"); CMDS+=("$3"); }
q() { printf '%q ' "$@"; }

add "rack, alles an" "" "$(q "$TOOL" "${FULL_RACK[@]}" "$NOISE")"
# The same rack on the baseline x86-64 loops, for processors without AVX2/FMA (a rack-file that
# knows --baseline).
if "$TOOL" --baseline - </dev/null >/dev/null 2>&1; then
  add "rack, ohne AVX2" "rack, alles an" "$(q "$TOOL" --baseline "${FULL_RACK[@]}" "$NOISE")"
fi
add "LADSPA-Kette" "rack, alles an" "$(q "$HOST" "${LADSPA_CHAIN[@]}" "$NOISE")"
add "sox-Kette" "rack, alles an" "$(q sox -V1 "${RAW[@]}" "$NOISE" "${RAW[@]}" - \
  pitch 1200 lowpass 2000 overdrive 30 chorus 0.7 0.9 55 0.4 0.25 2 -t \
  flanger 0 2 90 71 2 sine 25 lin phaser 0.6 0.66 3 0.5 2 -t \
  echo 0.8 0.9 40 0.85 reverb 100 50 100)"

# Reverb: both are eight damped combs and four all-passes a channel with the same tunings; room 1
# is the same comb feedback (0.98) as our size 1, damping 1 the plugin's highest (0.4 against
# our 0.6, which costs nothing more). Wet only, as our module at mix 1.
add "Hall" "" "$(q "$TOOL" --module 7:1,1,1,1 "$NOISE")"
add "freeverb3" "Hall" "$(q "$HOST" --plugin "$LIB/cmt.so:freeverb3:4=0,5=1,6=1,7=1,8=0,9=1" "$NOISE")"
# Pitch: a fifth up on both (our semitone knob at +7, fine tune centred; ratio 2^(7/12)); the
# plugin's default buffer, one instance a channel.
add "Tonhoehe" "" "$(q "$TOOL" --module 0:1,1,0.7916667,0.5 "$NOISE")"
add "amPitchshift" "Tonhoehe" "$(q "$HOST" --plugin "$LIB/am_pitchshift_1433.so:amPitchshift:0=1.4983,1=4" "$NOISE")"
# Phaser: the same LFO rate (0.387 Hz, our rate knob at 0.5) and feedback (0.4), full sweep; the
# plugin has no control for its number of stages. One instance a channel.
add "Phaser" "" "$(q "$TOOL" --module 5:1,1,0.5,0.5 "$NOISE")"
add "lfoPhaser" "Phaser" "$(q "$HOST" --plugin "$LIB/phasers_1217.so:lfoPhaser:0=0.387,1=1,2=0.4,3=1" "$NOISE")"
# Echo: the same time (308 ms, our time knob at 0.6) and feedback (42.5 %) on both channels,
# cross-feedback on both, wet only. Ours also glides and darkens its feedback: more work, not less.
add "Echo" "" "$(q "$TOOL" --module 6:1,1,0.6,0.5 "$NOISE")"
add "tap_stereo_echo" "Echo" "$(q "$HOST" --plugin "$LIB/tap_echo.so:tap_stereo_echo:0=308,1=42.5,2=308,3=42.5,4=0,5=0,6=-70,7=1,8=0,9=0" "$NOISE")"

# One CPU figure (user + system seconds) for one command.
cpu_of() {
  local out
  out=$({ TIMEFORMAT='%3U %3S'; time taskset -c "$CPU" bash -c "$1" >/dev/null 2>"$work/err"; } 2>&1) || {
    echo "fehlgeschlagen: $1" >&2
    cat "$work/err" >&2
    exit 1
  }
  awk '{ printf "%.3f\n", $1 + $2 }' <<<"$out"
}

echo "Kern $CPU, $ROUNDS Runden, abwechselnd; CPU-Sekunden (Benutzer + System) fuer 60 s Rauschen"
for ((r = 1; r <= ROUNDS; r++)); do
  for i in "${!CMDS[@]}"; do
    cpu_of "${CMDS[$i]}" >>"$work/t$i"
  done
done

median() { sort -g "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
declare -A MED
for i in "${!CMDS[@]}"; do MED[${NAMES[$i]}]=$(median "$work/t$i"); done

printf '%-18s %9s %9s %9s  %s\n' "" "Median" "Min" "Max" "Vielfaches von uns"
for i in "${!CMDS[@]}"; do
  n=${NAMES[$i]}
  lo=$(sort -g "$work/t$i" | head -1)
  hi=$(sort -g "$work/t$i" | tail -1)
  ratio=""
  if [ -n "${PEERS[$i]}" ]; then
    ratio=$(awk -v a="${MED[$n]}" -v b="${MED[${PEERS[$i]}]}" -v p="${PEERS[$i]}" \
      'BEGIN { printf "%.2fx %s (unser Anteil %.2f)", a / b, p, b / a }')
  fi
  printf '%-18s %8.3fs %8.3fs %8.3fs  %s\n' "$n" "${MED[$n]}" "$lo" "$hi" "$ratio"
done
