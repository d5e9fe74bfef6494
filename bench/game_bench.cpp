// Benchmarks of the game's hot paths on the real asset set. Run from the game
// folder (build/game) so that gfx/ and sfx/ load.
#include <benchmark/benchmark.h>
#include <SDL/SDL.h>

#include <cstdio>
#include <cstdlib>

#include "assets/assets.h"
#include "entities/bomb.h"
#include "match/board.h"
#include "match/round.h"
#include "match/state.h"
#include "menu/menu.h"
#include "players/cpu.h"
#include "players/player.h"
#include "render/frame.h"
#include "render/sheets.h"
#include "shell/dirty.h"

namespace {

Uint8 noKeys[SDLK_LAST];

bool openGame() {
    static bool opened = false;
    if (opened) return true;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    screen = SDL_SetVideoMode(SCREEN_W, SCREEN_H, 32, SDL_SWSURFACE);
    if (!screen || !loadAssets()) return false;
    fontSheet = loadImage("gfx/font.bmp");
    selectSheet = loadImage("gfx/select.bmp");
    logoSheet = loadImage("gfx/logo.bmp");
    fitSetIndices();
    keyState = noKeys;
    opened = fontSheet && selectSheet && logoSheet;
    return opened;
}

// A round of four CPU players, advanced `ticks` ticks into play.
void midRound(unsigned seed, int ticks) {
    srand(seed);
    settings.playerCount = 4;
    settings.cpuPlayerCount = 4;
    menuActive = false;
    newRound();
    for (int i = 0; i < ticks && roundActive; ++i) gameTick();
    clearDirtyRects();
}

void BM_GameTick(benchmark::State& state) {
    if (!openGame()) { state.SkipWithError("assets"); return; }
    unsigned seed = 1;
    midRound(seed, 300);
    int sinceStart = 0;
    for (auto _ : state) {
        gameTick();
        clearDirtyRects();
        if (!roundActive || ++sinceStart > 3000) {
            state.PauseTiming();
            midRound(++seed, 300);
            sinceStart = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_GameTick);

void BM_RenderFrame(benchmark::State& state) {
    if (!openGame()) { state.SkipWithError("assets"); return; }
    midRound(3, 400);
    for (auto _ : state) {
        renderFrame();
        clearDirtyRects();
    }
}
BENCHMARK(BM_RenderFrame);

void BM_BuildPlayerSheets(benchmark::State& state) {
    if (!openGame()) { state.SkipWithError("assets"); return; }
    for (auto _ : state) buildPlayerSheets();
}
BENCHMARK(BM_BuildPlayerSheets);

void BM_GenerateBoard(benchmark::State& state) {
    if (!openGame()) { state.SkipWithError("assets"); return; }
    srand(5);
    for (auto _ : state) generateBoard();
}
BENCHMARK(BM_GenerateBoard);

// The searches on an open board with a bomb cross around the start cell.
void searchBoard() {
    midRound(11, 0);
    for (int r = 1; r < BOARD_ROWS - 1; ++r)
        for (int c = 1; c < BOARD_COLS - 1; ++c)
            if (tileMap[r][c] == CELL_BLOCK && (r + c) % 3 == 0) tileMap[r][c] = CELL_EMPTY;
    for (int c = 1; c < BOARD_COLS - 1; ++c) dangerMap[7][c] = 1;
    for (int r = 1; r < BOARD_ROWS - 1; ++r) dangerMap[r][9] = 1;
    tileMap[7][9] = CELL_EMPTY;
}

void BM_FindSafeCell(benchmark::State& state) {
    if (!openGame()) { state.SkipWithError("assets"); return; }
    searchBoard();
    for (auto _ : state) benchmark::DoNotOptimize(findSafeCell(7 * BOARD_COLS + 9));
}
BENCHMARK(BM_FindSafeCell);

void BM_FirstStep(benchmark::State& state) {
    if (!openGame()) { state.SkipWithError("assets"); return; }
    searchBoard();
    int goal = findSafeCell(7 * BOARD_COLS + 9);
    if (goal == NO_CELL) goal = 21;
    for (auto _ : state) {
        firstStep(players[0], 7 * BOARD_COLS + 9, goal);
        benchmark::DoNotOptimize(players[0].targetX);
    }
}
BENCHMARK(BM_FirstStep);

// Share of the window handed to the display per frame over a long
// demonstration behind the menus (attract mode: the logo and the match).
void BM_DemoScreenShare(benchmark::State& state) {
    if (!openGame()) { state.SkipWithError("assets"); return; }
    srand(21);
    menuActive = true;
    idleFrames = 0;
    double pixels = 0;
    long long frames = 0;
    for (auto _ : state) {
        menuFrame();
        for (int i = 0; i < dirtyRects.count; ++i)
            pixels += double(dirtyRects.rects[i].w) * dirtyRects.rects[i].h;
        clearDirtyRects();
        ++frames;
    }
    state.counters["window_share_pct"] = frames ? 100.0 * pixels / (frames * 640.0 * 480.0) : 0;
}
BENCHMARK(BM_DemoScreenShare)->Iterations(20000);

}  // namespace

BENCHMARK_MAIN();
