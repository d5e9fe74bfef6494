#!/usr/bin/env bash
# Builds the game and starts it.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVORTELING_TESTS=OFF -DVORTELING_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)"
cd build/game
exec ./vorteling
