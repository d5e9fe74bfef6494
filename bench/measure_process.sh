#!/usr/bin/env bash
# Measures the real game process in its menu demonstration under Xvfb:
# CPU seconds per second, peak resident memory and the time from exec to the
# first frame on screen.
#
#   bench/measure_process.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR defaults to build-bench (its game/ folder is copied to a temp
# folder, so the run writes no config into the build). Needs Xvfb and a C
# compiler with the X11 headers (libx11-dev).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build-bench}
runs=${2:-5}
seconds=${MEASURE_SECONDS:-10}
[ -x "$build/game/vorteling" ] || { echo "no game binary in $build/game" >&2; exit 2; }

work=$(mktemp -d)
xvfb_pid=""
game_pid=""
cleanup() {
    [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

cc -O2 -o "$work/first_frame" "$here/bench/first_frame.c" -lX11
cp -r "$build/game" "$work/game"
rm -f "$work/game/config"

# A display of our own: Xvfb picks a free number and writes it to fd 3.
# -br gives a black root, so only the game's own pixels count as a frame.
Xvfb -displayfd 3 -screen 0 800x600x24 -br -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 2; }
export DISPLAY=":$(head -n1 "$work/display")"
export SDL_AUDIODRIVER=dummy
unset SDL_VIDEODRIVER

clk=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }   # utime + stime
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

cd "$work/game"
: >"$work/first"; : >"$work/cpu"; : >"$work/cpu_all"; : >"$work/hwm"
for run in $(seq "$runs"); do
    read -r game_pid ms < <("$work/first_frame" 5000 ./vorteling)
    [ "$ms" = "-1.0" ] && { echo "run $run: no frame within 5 s" >&2; exit 1; }
    # Steady state: from the first frame on, for the whole window of time.
    t0=$(date +%s.%N); c0=$(cpu_ticks "$game_pid")
    sleep "$seconds"
    t1=$(date +%s.%N); c1=$(cpu_ticks "$game_pid")
    start_ticks=$(awk '{print $22}' "/proc/$game_pid/stat")
    hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$game_pid/status")
    up=$(awk -v s="$start_ticks" -v k="$clk" '{print $1 - s / k}' /proc/uptime)
    # The game is not our child (first_frame started it): wait until it is gone,
    # so that its window cannot pass for the next run's first frame.
    kill "$game_pid"
    for _ in $(seq 500); do
        state=$(awk '{print $3}' "/proc/$game_pid/stat" 2>/dev/null || echo gone)
        [ "$state" = gone ] || [ "$state" = Z ] && break
        sleep 0.01
    done
    game_pid=""
    awk -v a="$c0" -v b="$c1" -v k="$clk" -v t0="$t0" -v t1="$t1" \
        'BEGIN {printf "%.2f\n", 100 * (b - a) / k / (t1 - t0)}' >>"$work/cpu"
    awk -v b="$c1" -v k="$clk" -v up="$up" 'BEGIN {printf "%.2f\n", 100 * b / k / up}' >>"$work/cpu_all"
    echo "$ms" >>"$work/first"
    echo "$hwm" >>"$work/hwm"
    printf 'run %d: first frame %s ms, CPU %s %% of a core (%s %% with start-up), VmHWM %s kB\n' \
        "$run" "$ms" "$(tail -n1 "$work/cpu")" "$(tail -n1 "$work/cpu_all")" "$hwm"
done

first=$(median <"$work/first"); cpu=$(median <"$work/cpu"); cpu_all=$(median <"$work/cpu_all")
hwm=$(sort -n "$work/hwm" | tail -n1)
printf '\nmedian of %d runs (%d s each, attract mode of the menu demonstration):\n' "$runs" "$seconds"
printf '  CPU                 %s %% of one core (target 2 %% or less); %s %% counting start-up\n' "$cpu" "$cpu_all"
printf '  peak memory VmHWM   %s kB = %.1f MB, highest run (target 40 MB or less)\n' "$hwm" "$(awk -v k="$hwm" 'BEGIN {print k / 1024}')"
printf '  first frame         %s ms from exec (target 200 ms or less)\n' "$first"
