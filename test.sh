#!/usr/bin/env bash
# Builds the game with its tests and runs every test: unit tests (headless)
# and end-to-end tests (the real game in an Xvfb window, real key presses).
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}" libgtest-dev libgmock-dev libbenchmark-dev \
    xvfb xdotool python3 python3-xlib clang libclang-rt-14-dev
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORTELING_TESTS=ON >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs" --timeout 600)
