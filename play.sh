#!/usr/bin/env bash
# Builds the game (a Release build in build-release/, apart from the test
# build in build/) and starts it.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}"
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-release -j"$(nproc)"
cd build-release/game
exec ./vorteling
