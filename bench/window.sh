#!/usr/bin/env bash
# The real window under a private Xvfb with openbox and a private PulseAudio daemon, measured:
# time to the first frame (median of 5 starts); the program's CPU (all threads, 100 = one core)
# over 20 s for the full view idle without sound, the full view with a tone playing, the compact
# view, and the window minimized with the tone, beside the engine's own cost (the engine probe
# with the same tone); and the cost of one compose and one base re-render at two sizes.
#   bench/window.sh [BUILD_DIR] [SECONDS]      (default build/release, 20)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=$(cd "${1:-$ROOT/build/release}" && pwd)
SPAN=${2:-20}
APP="$BUILD_DIR/Orvalune"
PROBE="$BUILD_DIR/tools/engine-probe"
BENCH="$BUILD_DIR/bench/window"
for f in "$APP" "$PROBE" "$BENCH"; do
  [ -x "$f" ] || { echo "window bench: $f not built (make release)"; exit 1; }
done

WORK=$(mktemp -d /tmp/orvl-wbench-XXXXXX)
XVFB_PID=""
WM_PID=""
TONE_PID=""
APP_PID=""
cleanup() {
  [ -n "$TONE_PID" ] && kill "$TONE_PID" 2>/dev/null
  [ -n "$APP_PID" ] && kill -TERM "$APP_PID" 2>/dev/null && wait "$APP_PID" 2>/dev/null
  "$ROOT/scripts/rig/pulse.sh" stop "$WORK/pa" >/dev/null 2>&1
  [ -n "$WM_PID" ] && kill "$WM_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

Xvfb -displayfd 3 -screen 0 2600x1600x24 -nolisten tcp </dev/null >"$WORK/xvfb.log" 2>&1 3>"$WORK/display" &
XVFB_PID=$!
for _ in $(seq 100); do
  read -r d <"$WORK/display" 2>/dev/null && [ -n "$d" ] && break
  sleep 0.1
done
export DISPLAY=:$d
openbox --sm-disable </dev/null >"$WORK/openbox.log" 2>&1 &
WM_PID=$!
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
"$ROOT/scripts/rig/pulse.sh" start "$WORK/pa" >/dev/null || { echo "window bench: no sound server"; exit 1; }
# shellcheck disable=SC1091
. "$WORK/pa/env"

HZ=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
tone_on() {
  sox -n -r 48000 -c 2 -b 32 -e float -t raw - synth 600 sine 440 vol 0.3 2>/dev/null |
    pacat --format=float32le --rate=48000 --channels=2 --client-name="bench tone" &
  TONE_PID=$!
}
tone_off() { [ -n "$TONE_PID" ] && kill "$TONE_PID" 2>/dev/null; wait "$TONE_PID" 2>/dev/null; TONE_PID=""; }
# Starts the program with a fresh configuration; waits for its first frame.
app_start() {
  local cfg="$WORK/cfg-$RANDOM"
  mkdir -p "$cfg"
  HOME=$cfg XDG_CONFIG_HOME=$cfg "$APP" "$@" >/dev/null 2>&1 &
  APP_PID=$!
  APP_LOG="$cfg/Orvalune/Orvalune.log"
  for _ in $(seq 300); do
    grep -q 'Erstes Bild nach' "$APP_LOG" 2>/dev/null && return 0
    sleep 0.05
  done
  echo "window bench: no first frame"
  return 1
}
app_stop() { kill -TERM "$APP_PID" 2>/dev/null; wait "$APP_PID" 2>/dev/null; APP_PID=""; }
# CPU of PID over SPAN seconds, in percent of one core.
cpu_over() {
  local c0 c1
  c0=$(cpu_ticks "$1")
  sleep "$SPAN"
  c1=$(cpu_ticks "$1")
  awk -v d=$((c1 - c0)) -v hz="$HZ" -v s="$SPAN" 'BEGIN{printf "%.2f", 100 * d / hz / s}'
}
app_window() { xdotool search --sync --onlyvisible --pid "$APP_PID" 2>/dev/null | head -n 1; }

firsts=()
for _ in 1 2 3 4 5; do
  app_start || exit 1
  firsts+=("$(sed -n 's/.*Erstes Bild nach \([0-9]*\) ms.*/\1/p' "$APP_LOG" | head -n 1)")
  app_stop
done
first=$(printf '%s\n' "${firsts[@]}" | sort -n | sed -n 3p)
echo "first frame: median ${first} ms of 5 starts (${firsts[*]}); goal <= 400 ms"

# The engine alone with the tone: the cost the window adds to.
tone_on
cfg="$WORK/cfg-probe"
mkdir -p "$cfg"
coproc PRB { HOME=$cfg XDG_CONFIG_HOME=$cfg exec "$PROBE" --preset studio; }
sleep 3
engine=$(cpu_over "$PRB_PID")
echo quit >&"${PRB[1]}"
wait "$PRB_PID" 2>/dev/null
tone_off
echo "engine alone, tone playing:     ${engine} %"

app_start --preset studio || exit 1
sleep 2
idle=$(cpu_over "$APP_PID")
echo "full view idle, no sound:       ${idle} % (goal <= 4 %)"
tone_on
sleep 2
full=$(cpu_over "$APP_PID")
echo "full view, tone playing:        ${full} % (goal <= 8 %)"
id=$(app_window)
xdotool windowminimize --sync "$id"
sleep 2
mini=$(cpu_over "$APP_PID")
above=$(awk -v a="$mini" -v b="$engine" 'BEGIN{printf "%.2f", a - b}')
echo "minimized, tone playing:        ${mini} % (${above} above the engine alone; goal <= 0.5)"
tone_off
app_stop

app_start --compact --preset studio || exit 1
tone_on
sleep 2
compact=$(cpu_over "$APP_PID")
echo "compact view, tone playing:     ${compact} %"
tone_off
app_stop

# In-process costs of one frame's parts.
"$BENCH" --benchmark_min_time=0.5

# The hand on the window: input-to-picture latency (a click on power until the power icon's
# pixels change, median of 10) and the CPU while a knob is dragged at 60 events per second. The
# pointer is driven through XTest from a small helper built here, so that neither a process start
# nor a screenshot sits inside the measured time.
cat >"$WORK/xhand.c" <<'CSRC'
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

typedef int (*motion_fn)(Display*, int, int, int, unsigned long);
typedef int (*button_fn)(Display*, unsigned int, Bool, unsigned long);
static motion_fn fake_motion;
static button_fn fake_button;

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}
static void sleep_ms(double ms) {
  if (ms > 0) usleep((useconds_t)(ms * 1000));
}
static unsigned long region(Display* d, Window w, int x, int y, int rw, int rh) {
  XImage* im = XGetImage(d, w, x, y, (unsigned)rw, (unsigned)rh, AllPlanes, ZPixmap);
  if (!im) return 0;
  unsigned long h = 1469598103934665603UL;
  for (int j = 0; j < rh; j++)
    for (int i = 0; i < rw; i++) h = (h ^ XGetPixel(im, i, j)) * 1099511628211UL;
  XDestroyImage(im);
  return h;
}
static void point(Display* d, Window w, int x, int y) {
  int rx = 0, ry = 0;
  Window child;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), x, y, &rx, &ry, &child);
  fake_motion(d, DefaultScreen(d), rx, ry, 0);
  XFlush(d);
}
static int by_value(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return x < y ? -1 : x > y;
}

int main(int argc, char** argv) {
  Display* d = XOpenDisplay(NULL);
  void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
  if (!d || !xtst || argc < 3) return 2;
  fake_motion = (motion_fn)dlsym(xtst, "XTestFakeMotionEvent");
  fake_button = (button_fn)dlsym(xtst, "XTestFakeButtonEvent");
  if (!fake_motion || !fake_button) return 2;
  Window w = (Window)strtoul(argv[2], NULL, 0);
  if (!strcmp(argv[1], "latency") && argc == 10) {
    /* latency WIN X Y RX RY RW RH N: click at (X, Y), watch the rectangle change */
    int x = atoi(argv[3]), y = atoi(argv[4]), rx = atoi(argv[5]), ry = atoi(argv[6]);
    int rw = atoi(argv[7]), rh = atoi(argv[8]), n = atoi(argv[9]);
    double got[64];
    int k = 0;
    point(d, w, x, y);
    sleep_ms(800);
    for (int t = 0; t < n && t < 64; t++) {
      unsigned long before = region(d, w, rx, ry, rw, rh);
      double t0 = now_ms();
      fake_button(d, 1, True, 0);
      fake_button(d, 1, False, 0);
      XFlush(d);
      while (now_ms() - t0 < 2000 && region(d, w, rx, ry, rw, rh) == before) usleep(200);
      double dt = now_ms() - t0;
      if (dt < 2000) got[k++] = dt;
      printf("%.1f ", dt);
      fflush(stdout);
      sleep_ms(900);  /* the picture and the engine settle; never a double click */
    }
    qsort(got, (size_t)k, sizeof got[0], by_value);
    printf("\nmedian %.1f of %d\n", k ? got[k / 2] : -1.0, k);
    return k == n ? 0 : 1;
  }
  if (!strcmp(argv[1], "drag") && argc == 7) {
    /* drag WIN X Y SECONDS RATE: press at (X, Y), move up and down by 40 at RATE per second */
    int x = atoi(argv[3]), y = atoi(argv[4]);
    double secs = atof(argv[5]), rate = atof(argv[6]);
    point(d, w, x, y);
    fake_button(d, 1, True, 0);
    XFlush(d);
    double t0 = now_ms();
    for (long i = 1; i <= (long)(secs * rate); i++) {
      double phase = fmod(i / rate, 2.0);
      int dy = (int)lround(40 * (phase < 1 ? 2 * phase - 1 : 3 - 2 * phase));
      sleep_ms(t0 + 1000.0 * i / rate - now_ms());
      point(d, w, x, y + dy);
    }
    fake_button(d, 1, False, 0);
    XFlush(d);
    return 0;
  }
  return 2;
}
CSRC
if ! cc -O2 -o "$WORK/xhand" "$WORK/xhand.c" -lX11 -ldl -lm; then
  echo "window bench: no XTest helper (cc, libx11-dev)"
  exit 1
fi
thread_ticks() { awk '{print $14 + $15}' "/proc/$1/task/$1/stat"; }

app_start --preset studio || exit 1
id=$(app_window)
sleep 2
# Full view at 1180 x 780: power at x 648 and more, its icon at {660, 26, 20, 20}.
# An even number of clicks leaves the effects on: with them off the knob below is inert.
lat=$("$WORK/xhand" latency "$id" 690 35 660 26 20 20 10)
echo "input to picture (power click):  $(echo "$lat" | tail -n 1) ms (goal <= 50); $(echo "$lat" | head -n 1)"

# The reverb's room-size knob of the full view at 1180 x 780.
"$WORK/xhand" drag "$id" 898 368 $((SPAN + 3)) 60 &
DRAG_PID=$!
sleep 2
p0=$(cpu_ticks "$APP_PID")
m0=$(thread_ticks "$APP_PID")
sleep "$SPAN"
p1=$(cpu_ticks "$APP_PID")
m1=$(thread_ticks "$APP_PID")
wait "$DRAG_PID"
awk -v m=$((m1 - m0)) -v p=$((p1 - p0)) -v hz="$HZ" -v s="$SPAN" 'BEGIN{
  printf "knob drag at 60 events/s:       window thread %.2f %% (goal < 15 %%), program %.2f %%\n",
    100 * m / hz / s, 100 * p / hz / s}'
app_stop
