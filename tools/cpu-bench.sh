#!/usr/bin/env bash
# How much of a processor core the game uses in its window, under a virtual display (Xvfb) with
# SDL's software renderer: the idle home screen, and a run played by the built-in player. Each
# case runs for a while after start-up and reads the process's own processor time from /proc.
# A measurement for people, not a test: the figures depend on the machine.
#
#   bash tools/cpu-bench.sh [path/to/skewer-dash]      (default: the release build)
#   CPU_BENCH_SECONDS=30 bash tools/cpu-bench.sh        (seconds measured per case; default 20)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/release/src/app/skewer-dash}
seconds=${CPU_BENCH_SECONDS:-20}
[ -x "$bin" ] || { echo "no game program at $bin (cmake --preset release && cmake --build --preset release)" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; exit 2; }

work=$(mktemp -d)
display=":$(( 90 + RANDOM % 400 ))"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
sleep 1

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# measure NAME [ARGUMENTS...]: the game's share of one core over $seconds seconds.
measure() {
  local name=$1; shift
  DISPLAY=$display SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy \
    SKEWER_DATA_DIR="$work/data-$name" SKEWER_CONFIG_DIR="$work/config" \
    "$bin" "$@" >/dev/null 2>&1 &
  local pid=$!
  sleep 3  # start-up (the local server, the first screen) is not what is measured
  kill -0 "$pid" 2>/dev/null || { echo "$name: the game ended early" >&2; return 1; }
  local t0 s0 t1 s1
  t0=$(cpu_ticks "$pid"); s0=$(date +%s.%N)
  sleep "$seconds"
  t1=$(cpu_ticks "$pid"); s1=$(date +%s.%N)
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  awk -v n="$name" -v t="$((t1 - t0))" -v hz="$ticks" -v s0="$s0" -v s1="$s1" \
    'BEGIN { printf "%-10s %5.1f %% of a core\n", n, 100 * t / hz / (s1 - s0) }'
}

echo "skewer-dash in its default window (450x800), software renderer, ${seconds} s per case"
measure idle
measure play --autoplay
