#!/usr/bin/env bash
# Builds the game as a web page into build-web/site/ and serves that folder on
# 127.0.0.1, printing the address to open. `./web.sh --build` only builds;
# `./web.sh PORT` serves on that port (default 8000, or a free one if taken).
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${WEB_PACKAGES[@]}"
# Emscripten's own JavaScript modules come with Debian's node packages; a
# node on PATH from elsewhere does not look there by itself.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
jobs=$(nproc)
# The pictures and sounds: the asset generator built and run natively.
cmake -S . -B build-web/native -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-web/native --target assets -j"$jobs"
emcmake cmake -S . -B build-web/page -DCMAKE_BUILD_TYPE=Release \
    -DVORTELING_PAGE_ASSETS="$PWD/build-web/native/game" -DVORTELING_PAGE_SITE="$PWD/build-web/site" >/dev/null
cmake --build build-web/page -j"$jobs"
if [ "${1:-}" = --build ]; then
    exit 0
fi
exec python3 tools/serve_page.py build-web/site "${1:-8000}"
