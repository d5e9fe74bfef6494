#!/usr/bin/env bash
# Companion of measure_process.sh: measures, side by side in one run, one or
# two game builds against a bare SDL program that presents one moving 32 x 32
# square every 20 ms (bench/bare_square.c):
#   - CPU of the menu demonstration (attract mode) and of an all-CPU match,
#     as % of a core and as a ratio to the bare program, median of RUNS;
#   - peak resident memory (VmHWM);
#   - key-to-pixel latency in a match (two human players, nobody else moving):
#     XTest presses, XShmGetImage polls of the region round player 1
#     (bench/key_latency.c), median and p95 over PRESSES presses;
#   - passes with two ticks or more per minute of play, from the game's own
#     count printed at exit under VORTELING_PASS_STATS=1.
#
#   bench/measure_frames.sh BUILD_DIR [OTHER_BUILD_DIR] [RUNS]
#
# Each build's game/ folder is copied to a temp folder. Needs Xvfb, xdotool and
# a C compiler with the X11, Xext, Xtst and SDL 1.2 headers.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
builds=("$1")
[ -n "${2:-}" ] && builds+=("$2")
runs=${3:-5}
seconds=${MEASURE_SECONDS:-10}
presses=${PRESSES:-40}
play_seconds=${PLAY_SECONDS:-60}

work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

cc -O2 -o "$work/bare_square" "$here/bench/bare_square.c" $(pkg-config --cflags --libs sdl)
cc -O2 -o "$work/key_latency" "$here/bench/key_latency.c" -lX11 -lXext -lXtst
export SDL_AUDIODRIVER=dummy
unset SDL_VIDEODRIVER

clk=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

# A settings file: 35 little-endian ints as the game writes them; players and
# CPU players at indices 30 and 31.
write_config() {  # path players cpu
    python3 - "$1" "$2" "$3" <<'EOF'
import struct, sys
ints = [276, 275, 273, 274, 305, 97, 100, 119, 115, 102, 106, 108, 105, 107, 104,
        260, 262, 264, 261, 256, 1, 1, 80, 1, 10, 100, 400, 150, 500, 200, 4, 3, 2, 0, 0]
ints[30], ints[31] = int(sys.argv[2]), int(sys.argv[3])
open(sys.argv[1], "wb").write(struct.pack("<35i", *ints))
EOF
}

start_display() {  # name: a display of its own, number in $work/name.display
    Xvfb -displayfd 3 -screen 0 800x600x24 -br -nolisten tcp 3>"$work/$1.display" >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 200); do [ -s "$work/$1.display" ] && break; sleep 0.05; done
    disp[$1]=":$(head -n1 "$work/$1.display")"
}

# name dir display players cpu play(0/1) -> pid in $work/name.pid
start_game() {
    local name=$1 dir=$2 display=$3
    rm -rf "$work/$name"; cp -r "$dir/game" "$work/$name"
    write_config "$work/$name/config" "$4" "$5"
    (cd "$work/$name" && DISPLAY=$display VORTELING_PASS_STATS=1 exec ./vorteling \
        >"$work/$name.out" 2>"$work/$name.err") &
    echo $! >"$work/$name.pid"
    pids+=($!)
    sleep 2
    if [ "$6" = 1 ]; then
        # Wake the menu, "Nowa gra", up to "Graj", start.
        for k in space Return Up Return; do DISPLAY=$display xdotool key "$k"; sleep 0.4; done
        sleep 1
    fi
}

cpu_over() {  # pid seconds -> % of a core
    local c0 c1 t0 t1
    t0=$(date +%s.%N); c0=$(cpu_ticks "$1"); sleep "$2"
    t1=$(date +%s.%N); c1=$(cpu_ticks "$1")
    awk -v a="$c0" -v b="$c1" -v k="$clk" -v t0="$t0" -v t1="$t1" 'BEGIN {printf "%.2f", 100 * (b - a) / k / (t1 - t0)}'
}

names=(new old)
declare -A disp
for i in "${!builds[@]}"; do start_display "${names[$i]}"; done
start_display bare

for mode in menu match; do
    for run in $(seq "$runs"); do
        for i in "${!builds[@]}"; do
            n=${names[$i]}
            if [ $mode = menu ]; then start_game "$n" "${builds[$i]}" "${disp[$n]}" 4 3 0
            else start_game "$n" "${builds[$i]}" "${disp[$n]}" 4 4 1; fi
        done
        (DISPLAY=${disp[bare]} exec "$work/bare_square") & bare=$!; pids+=($bare)
        sleep 1
        # All of them over the same seconds.
        meters=()
        for n in "${names[@]:0:${#builds[@]}}" bare; do
            pid=$([ $n = bare ] && echo $bare || cat "$work/$n.pid")
            cpu_over "$pid" "$seconds" >"$work/$n.$mode.$run" &
            meters+=($!)
        done
        wait "${meters[@]}"
        for n in "${names[@]:0:${#builds[@]}}"; do
            pid=$(cat "$work/$n.pid")
            awk '/^VmHWM:/ {print $2}' "/proc/$pid/status" >>"$work/$n.hwm"
            kill "$pid"; wait "$pid" 2>/dev/null || true
            cat "$work/$n.$mode.$run" >>"$work/$n.$mode"; echo >>"$work/$n.$mode"
        done
        kill $bare; wait $bare 2>/dev/null || true
        cat "$work/bare.$mode.$run" >>"$work/bare.$mode"; echo >>"$work/bare.$mode"
        line="$mode run $run:"
        for n in "${names[@]:0:${#builds[@]}}" bare; do line+=" $n $(cat "$work/$n.$mode.$run") %"; done
        echo "$line"
    done
done

# Latency, then a minute of play for the pass count, one build at a time.
for i in "${!builds[@]}"; do
    n=${names[$i]}
    start_game "$n" "${builds[$i]}" "${disp[$n]}" 2 0 1
    DISPLAY=${disp[$n]} "$work/key_latency" "$presses" 0 0 160 128 Right Left >"$work/$n.latency" || true
    sleep "$play_seconds"
    DISPLAY=${disp[$n]} xdotool keydown alt+F4 2>/dev/null; sleep 0.2
    DISPLAY=${disp[$n]} xdotool keyup alt+F4 2>/dev/null
    pid=$(cat "$work/$n.pid")
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill "$pid" 2>/dev/null || true
    echo "$n ($(basename "${builds[$i]}")): $(tail -n1 "$work/$n.latency")"
    echo "$n: $(grep passes "$work/$n.err" || echo 'no pass count') over about $((play_seconds + presses / 4)) s of play"
done

echo
bare_menu=$(median <"$work/bare.menu"); bare_match=$(median <"$work/bare.match")
echo "bare program: menu runs $bare_menu %, match runs $bare_match % of a core (median of $runs)"
for n in "${names[@]:0:${#builds[@]}}"; do
    m=$(median <"$work/$n.menu"); p=$(median <"$work/$n.match")
    printf '%s: menu demonstration %s %% (%.2f x bare), match %s %% (%.2f x bare), VmHWM %s kB\n' \
        "$n" "$m" "$(awk -v a="$m" -v b="$bare_menu" 'BEGIN {print a / b}')" \
        "$p" "$(awk -v a="$p" -v b="$bare_match" 'BEGIN {print a / b}')" "$(sort -n "$work/$n.hwm" | tail -n1)"
done
