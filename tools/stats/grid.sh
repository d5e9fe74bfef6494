#!/usr/bin/env bash
# The CPU levels across the options page: every item at its low end, its
# default and its high end, one item at a time from the defaults, for four
# smart players, four classic players and one smart against three classic.
# One tab-separated line a point (the columns of cpu_stats --summary).
#
#   tools/stats/grid.sh BUILD_DIR [JOBS [ROUNDS [HEAVY_ROUNDS [MIXES]]]]
#
# ROUNDS (default 1000) rounds a point, seeds from 1; HEAVY_ROUNDS (default
# 300) for the points whose rounds are long by nature (30 lives, no bonuses,
# a 10-second fuse). MIXES (default "ssss cccc sccc") the players' levels
# to play at each point, say "cccc" for the classic level alone.
set -euo pipefail
build=$(cd "$1" && pwd)
jobs=${2:-6}
rounds=${3:-1000}
heavy=${4:-300}
mixes=${5:-ssss cccc sccc}
cd "$build/game"

# name, then the --set options of the point.
points=(
  "defaults|"
  "players=2|"
  "players=3|"
  "bombs=10|--set bombs=10"
  "bombs=300|--set bombs=300"
  "power=10|--set power=10"
  "power=20|--set power=20"
  "speed=5|--set speed=5"
  "speed=32|--set speed=32"
  "fuse=0|--set fuse=0"
  "fuse=40|--set fuse=40"
  "fuse=60|--set fuse=60"
  "fuse=250|--set fuse=250"
  "fuse=500|--set fuse=500"
  "lives=1|--set lives=1"
  "lives=30|--set lives=30"
  "bonus=0|--set bonus=0"
  "bonus=50|--set bonus=50"
  "autofire=0|--set autofire=0"
  "autofire=3000|--set autofire=3000"
  "ghost=0|--set ghost=0"
  "ghost=3000|--set ghost=3000"
  "nobombs=0|--set nobombs=0"
  "nobombs=3000|--set nobombs=3000"
  "keyswap=0|--set keyswap=0"
  "keyswap=3000|--set keyswap=3000"
)

printf 'point\tlevels\trounds\tcapped\tover10min\tmeanTicks\tmaxTicks\twon%%\town%%\tsmartOwn%%\tsmartWon%%\tlongestQuiet\tmeanTickNs\tmedianWorstTickNs\tworstTickNs\tslotWins%%...\n'
for point in "${points[@]}"; do
  name=${point%%|*}
  opts=${point#*|}
  n=$rounds
  case $name in lives=30|bonus=0|fuse=500) n=$heavy ;; esac
  for mix in $mixes; do
    levels=$mix
    case $name in
      players=2) levels=${mix:0:2} ;;
      players=3) levels=${mix:0:3} ;;
    esac
    # A point with a broken invariant (a test point on a wall, bombsOut off
    # the list) is marked and the grid goes on.
    # shellcheck disable=SC2086
    line=$(../cpu_stats --jobs "$jobs" $opts --summary "$name" "$n" 1 "$levels" | grep -v "^Can't open") ||
      line="$line	INVARIANT BROKEN (cpu_stats $opts $n 1 $levels)"
    printf '%s\n' "$line"
  done
done
