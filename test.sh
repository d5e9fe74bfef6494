#!/usr/bin/env bash
# Builds the game with its tests and runs every test: unit tests (headless)
# and end-to-end tests (the real game in an Xvfb window, real key presses).
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}" libgtest-dev libgmock-dev libbenchmark-dev \
    xvfb xdotool python3 python3-xlib clang libclang-rt-14-dev libx11-dev libxext-dev libxtst-dev \
    desktop-file-utils dpkg-dev file x11-utils lintian appstream strace openbox
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORTELING_TESTS=ON -DVORTELING_BENCH=ON >/dev/null
cmake --build build -j"$jobs"
mkdir -p build
(cd build && ctest --output-on-failure -j"$jobs" --timeout 600) | tee build/ctest.log

# The web page in headless Chromium, held against the native build above.
ensure_packages "${WEB_PACKAGES[@]}" chromium nodejs
command -v npm >/dev/null 2>&1 || ensure_packages npm
mkdir -p build-web
./web.sh --build >build-web/build.log 2>&1 || { tail -n 40 build-web/build.log >&2; exit 1; }
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
VORTELING_SITE="$PWD/build-web/site" VORTELING_GAME_DIR="$PWD/build/game" \
    node --test --test-reporter=tap tests/web/ | tee build-web/page-tests.log

# Sanitizer pass: a second build with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer; the unit tests and a shorter soak run there with
# leak checking, then the six fuzz targets for a fixed number of runs over a
# small seed corpus made here. Output goes to build-san/sanitize.log; a failing step
# prints the end of that log and stops the script.
san_log=build-san/sanitize.log
mkdir -p build-san
: >"$san_log"
san_step() {
    local what=$1 start=$SECONDS
    shift
    if ! "$@" >>"$san_log" 2>&1; then
        echo "sanitizer pass: $what failed; the end of $san_log:" >&2
        tail -n 80 "$san_log" >&2
        exit 1
    fi
    echo "sanitizer pass: $what ok ($((SECONDS - start)) s)"
}
export ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
san_step configure env CC=clang CXX=clang++ cmake -S . -B build-san -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVORTELING_TESTS=ON -DVORTELING_SANITIZE=ON -DVORTELING_FUZZ=ON -DVORTELING_BENCH=OFF \
    -DVORTELING_SOAK_TICKS=100000 -DCMAKE_CXX_FLAGS=-Wno-delete-non-abstract-non-virtual-dtor
san_step build cmake --build build-san -j"$jobs"
san_step "unit tests and soak" ctest --test-dir build-san -LE e2e --output-on-failure -j"$jobs" --timeout 900
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
mkdir -p build-san/fuzz-artifacts
san_step "fuzz seeds" python3 fuzz/make_seeds.py "$corpus/config" "$corpus/assets" build-san/game "$corpus/net" \
    "$corpus/replay" "$corpus/snapshot"
san_step "fuzz_config" build-san/fuzz/fuzz_config -runs=200000 -max_len=256 -seed=1 \
    -artifact_prefix=build-san/fuzz-artifacts/ "$corpus/config"
san_step "fuzz_assets" build-san/fuzz/fuzz_assets -runs=20000 -max_len=4096 -seed=1 \
    -artifact_prefix=build-san/fuzz-artifacts/ "$corpus/assets"
cp -r "$corpus/assets" "$corpus/headers"
san_step "fuzz_bitmap_header" build-san/fuzz/fuzz_bitmap_header -runs=300000 -max_len=4096 -seed=1 \
    -artifact_prefix=build-san/fuzz-artifacts/ "$corpus/headers"
san_step "fuzz_net" build-san/fuzz/fuzz_net -runs=300000 -max_len=640 -seed=1 \
    -artifact_prefix=build-san/fuzz-artifacts/ "$corpus/net"
san_step "fuzz_replay" build-san/fuzz/fuzz_replay -runs=500000 -max_len=1024 -seed=1 \
    -artifact_prefix=build-san/fuzz-artifacts/ "$corpus/replay"
san_step "fuzz_snapshot" build-san/fuzz/fuzz_snapshot -runs=12000 -max_len=4096 -seed=1 \
    -artifact_prefix=build-san/fuzz-artifacts/ "$corpus/snapshot"

# One closing line over every pass above (a failure has already stopped the script).
count() { grep -Eo 'tests passed, 0 tests failed out of [0-9]+' "$1" | grep -Eo '[0-9]+$' | tail -n 1; }
main_tests=$(count build/ctest.log)
san_tests=$(count "$san_log")
page_tests=$(grep -Eo '^# pass [0-9]+' build-web/page-tests.log | grep -Eo '[0-9]+$' | tail -n 1)
echo "summary: $((main_tests + san_tests + page_tests + 4)) passed, 0 failed"
