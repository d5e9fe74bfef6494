// Benchmarks of the game's hot paths on the real asset set. Run from the game
// folder (build-bench/game) so that gfx/ and sfx/ load.
#include <benchmark/benchmark.h>
#include <SDL/SDL.h>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "assets/assets.h"
#include "core/dirty.h"
#include "core/random.h"
#include "core/state.h"
#include "entities/bomb.h"
#include "entities/bonus.h"
#include "match/board.h"
#include "match/match.h"
#include "match/round.h"
#include "menu/menu.h"
#include "players/cpu.h"
#include "players/player.h"
#include "players/smart_cpu.h"
#include "render/frame.h"
#include "render/sheets.h"
#include "shell/loop.h"

namespace {

Uint8 noKeys[SDLK_LAST];

bool openGame() {
    static bool opened = false;
    if (opened) return true;
    opened = startGame(START_HEADLESS, 1);
    keyState = noKeys;
    return opened;
}

// A round of four CPU players, advanced `ticks` ticks into play.
void midRound(unsigned seed, int ticks, int level = CPU_LEVEL_CLASSIC) {
    seedGameRandom(seed);
    settings.cpuLevel = level;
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
BENCHMARK(BM_GameTick)->Unit(benchmark::kMicrosecond);

// Saving a match mid-round (a copy of the live match, as a snapshot to put
// back later) and putting it back. "bytes" is what the copy holds: the value
// itself and the bombs, flames and bonuses it lists.
void BM_CopyMatch(benchmark::State& state) {
    if (!openGame()) { state.SkipWithError("assets"); return; }
    midRound(1, 600);
    size_t bytes = sizeof(Match) + bonusList.size() * sizeof(Bonus);
    for (const Bomb& b : bombList) bytes += sizeof(Bomb) + b.flames.size() * sizeof(Explosion);
    Match saved = liveMatch;
    for (auto _ : state) {
        saved = liveMatch;
        benchmark::DoNotOptimize(&saved);
        liveMatch = saved;
        clearDirtyRects();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["bombs"] = static_cast<double>(bombList.size());
}
BENCHMARK(BM_CopyMatch)->Unit(benchmark::kMicrosecond);

// The same with four smart CPU players.
void BM_GameTickSmart(benchmark::State& state) {
    if (!openGame()) { state.SkipWithError("assets"); return; }
    unsigned seed = 1;
    midRound(seed, 300, CPU_LEVEL_SMART);
    int sinceStart = 0;
    for (auto _ : state) {
        gameTick();
        clearDirtyRects();
        if (!roundActive || ++sinceStart > 3000) {
            state.PauseTiming();
            midRound(++seed, 300, CPU_LEVEL_SMART);
            sinceStart = 0;
            state.ResumeTiming();
        }
    }
    settings.cpuLevel = CPU_LEVEL_CLASSIC;
}
BENCHMARK(BM_GameTickSmart)->Unit(benchmark::kMicrosecond);

// Whole rounds of four smart players, every tick timed on its own: the mean
// and the slowest tick (counters mean_tick_us and worst_tick_us), and how many
// took more than 100 us (ticks_over_100us). A match is a pure function of its
// seed, so each round is played five times and each tick counts with the
// least of its five times: a tick during which the shared machine took the
// processor away is not counted as slow. One iteration is one round. The
// round's last tick also draws the score table, whatever the players' level:
// worst_play_tick_us leaves that tick out, worst_closing_tick_us is it alone.
double threadMicros() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

void roundTicks(benchmark::State& state, int level) {
    if (!openGame()) { state.SkipWithError("assets"); return; }
    unsigned seed = 100;
    double worst = 0, worstPlay = 0, worstClosing = 0, total = 0;
    long long ticks = 0, over = 0;
    std::vector<double> best;
    for (auto _ : state) {
        ++seed;
        best.clear();
        for (int run = 0; run < 5; ++run) {
            midRound(seed, 0, level);
            for (size_t t = 0; t < 100000 && roundActive; ++t) {
                const double start = threadMicros();
                gameTick();
                const double us = threadMicros() - start;
                clearDirtyRects();
                if (t >= best.size()) best.push_back(us);
                else if (us < best[t]) best[t] = us;
            }
        }
        for (size_t t = 0; t < best.size(); ++t) {
            const double us = best[t];
            total += us;
            ++ticks;
            if (us > worst) worst = us;
            if (us > 100) ++over;
            double& kind = t + 1 == best.size() ? worstClosing : worstPlay;
            if (us > kind) kind = us;
        }
    }
    state.counters["mean_tick_us"] = ticks ? total / ticks : 0;
    state.counters["worst_tick_us"] = worst;
    state.counters["worst_play_tick_us"] = worstPlay;
    state.counters["worst_closing_tick_us"] = worstClosing;
    state.counters["ticks"] = double(ticks);
    state.counters["ticks_over_100us"] = double(over);
    settings.cpuLevel = CPU_LEVEL_CLASSIC;
}
void BM_SmartRoundTicks(benchmark::State& state) { roundTicks(state, CPU_LEVEL_SMART); }
BENCHMARK(BM_SmartRoundTicks)->Iterations(20)->Unit(benchmark::kMillisecond);
// The same rounds' seeds with four classic players, for the ticks the game
// itself takes (the closing tick above all).
void BM_ClassicRoundTicks(benchmark::State& state) { roundTicks(state, CPU_LEVEL_CLASSIC); }
BENCHMARK(BM_ClassicRoundTicks)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_RenderFrame(benchmark::State& state) {
    if (!openGame()) { state.SkipWithError("assets"); return; }
    midRound(3, 400);
    for (auto _ : state) {
        renderFrame();
        clearDirtyRects();
    }
}
BENCHMARK(BM_RenderFrame)->Unit(benchmark::kMicrosecond);

// A frame with everything moving: one tick, then the picture of it.
void BM_TickAndRenderFrame(benchmark::State& state) {
    if (!openGame()) { state.SkipWithError("assets"); return; }
    unsigned seed = 3;
    midRound(seed, 400);
    for (auto _ : state) {
        if (!roundActive) midRound(++seed, 400);
        gameTick();
        renderFrame();
        clearDirtyRects();
    }
}
BENCHMARK(BM_TickAndRenderFrame)->Unit(benchmark::kMicrosecond);

// 200 bombs among the blocks that all go off in the same tick: the tick that
// blasts them, with their danger crosses and the blocks they destroy.
void BM_TickWith200Bombs(benchmark::State& state) {
    if (!openGame()) { state.SkipWithError("assets"); return; }
    unsigned seed = 21;
    for (auto _ : state) {
        state.PauseTiming();
        midRound(++seed, 0);
        int laid = 0;
        for (int r = 1; r < BOARD_ROWS - 1 && laid < 200; ++r)
            for (int c = 1; c < BOARD_COLS - 1 && laid < 200; ++c) {
                if (tileMap[r][c] == CELL_WALL || (tileMap[r][c] == CELL_BLOCK && (r * 7 + c) % 3 != 0))
                    continue;
                tileMap[r][c] = CELL_EMPTY;
                Bomb temporary(nullptr, c * TILE_SIZE, r * TILE_SIZE, 2 + (r + c) % 6, 0, 26);
                bombList.push_back(temporary);
                ++laid;
            }
        clearDirtyRects();
        state.ResumeTiming();
        gameTick();
        state.PauseTiming();
        while (!bombList.empty()) bombList.pop_front();
        while (!bonusList.empty()) bonusList.pop_front();
        clearDirtyRects();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TickWith200Bombs)->Unit(benchmark::kMicrosecond);

// The frames after 200 bombs went off together: some 1,600 flame segments
// over the board, many of them on the same cells. Argument 1 paints every
// segment, as the game once did; 0 each piece once on each cell.
void BM_RenderFrameWith200BombsBurning(benchmark::State& state) {
    if (!openGame()) { state.SkipWithError("assets"); return; }
    paintEveryFlame = state.range(0) != 0;
    midRound(21, 0);
    int laid = 0;
    for (int r = 1; r < BOARD_ROWS - 1 && laid < 200; ++r)
        for (int c = 1; c < BOARD_COLS - 1 && laid < 200; ++c) {
            if (tileMap[r][c] == CELL_WALL || (tileMap[r][c] == CELL_BLOCK && (r * 7 + c) % 3 != 0)) continue;
            tileMap[r][c] = CELL_EMPTY;
            bombList.push_back(Bomb(nullptr, c * TILE_SIZE, r * TILE_SIZE, 2 + (r + c) % 6, 0, 26));
            ++laid;
        }
    gameTick();
    size_t segments = 0;
    for (const Bomb& b : bombList) segments += b.flames.size();
    for (auto _ : state) {
        renderFrame();
        clearDirtyRects();
    }
    state.counters["segments"] = static_cast<double>(segments);
    paintEveryFlame = false;
    while (!bombList.empty()) bombList.pop_front();
    while (!bonusList.empty()) bonusList.pop_front();
    clearDirtyRects();
}
BENCHMARK(BM_RenderFrameWith200BombsBurning)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// One pass of the main menu page over the demonstration (not the attract mode).
void BM_MenuFrame(benchmark::State& state) {
    if (!openGame()) { state.SkipWithError("assets"); return; }
    midRound(9, 0);
    menuActive = true;
    menuPage = 0;
    menuCursor = 0;
    for (auto _ : state) {
        idleFrames = 0;
        menuFrame();
        clearDirtyRects();
    }
}
BENCHMARK(BM_MenuFrame)->Unit(benchmark::kMicrosecond);

void BM_BuildPlayerSheets(benchmark::State& state) {
    if (!openGame()) { state.SkipWithError("assets"); return; }
    for (auto _ : state) buildPlayerSheets();
}
BENCHMARK(BM_BuildPlayerSheets)->Unit(benchmark::kMicrosecond);

void BM_GenerateBoard(benchmark::State& state) {
    if (!openGame()) { state.SkipWithError("assets"); return; }
    seedGameRandom(5);
    for (auto _ : state) generateBoard();
}
BENCHMARK(BM_GenerateBoard)->Unit(benchmark::kMicrosecond);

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

// The menu demonstration as a player meets it: the program opens in attract
// mode (the logo over the CPU match), the player wakes the menu with a key,
// moves the cursor twice and then leaves it alone until the logo returns.
// Each iteration is one menu pass of the main loop. The counters give the mean
// share of the window handed to the display per pass: the summed areas of the
// recorded rectangles (duplicates and overlaps included) over passes x 640 x 480.
constexpr int DEMO_FRAMES = 15000;  // five minutes of 20 ms passes
constexpr int DEMO_KEY_FRAMES[] = {6000, 6100, 6200};

void BM_DemoScreenShare(benchmark::State& state) {
    if (!openGame()) { state.SkipWithError("assets"); return; }
    // A fresh demonstration with the state the program starts with.
    seedGameRandom(21);
    settings.playerCount = 4;
    settings.cpuPlayerCount = 3;
    menuActive = true;
    menuFullRedraw = true;
    idleFrames = ATTRACT_AFTER;
    menuPage = MENU_MAIN;
    menuCursor = 0;
    newRound();
    for (int i = 0; i < settings.playerCount; ++i) players[i].becomeCpu();
    clearDirtyRects();
    invalidateRect(0, 0, SCREEN_W, SCREEN_H);  // the main loop's first pass

    const double window = double(SCREEN_W) * SCREEN_H;
    double pixels = 0, menuPixels = 0, attractPixels = 0;
    long long frames = 0, menuFrames = 0, attractFrames = 0;
    size_t nextKey = 0;
    for (auto _ : state) {
        menuFrame();
        double area = 0;
        for (int i = 0; i < dirtyRects.count; ++i)
            area += double(dirtyRects.rects[i].w) * dirtyRects.rects[i].h;
        clearDirtyRects();
        pixels += area;
        if (attractShowing()) {
            attractPixels += area;
            ++attractFrames;
        } else {
            menuPixels += area;
            ++menuFrames;
        }
        ++frames;
        // What the main loop does after the flush: clear the one-pass flags,
        // then take this pass's key (if any) from the events.
        anyKeyPressed = returnPressed = leftPressed = rightPressed = escapePressed = false;
        if (nextKey < sizeof DEMO_KEY_FRAMES / sizeof DEMO_KEY_FRAMES[0] &&
            frames == DEMO_KEY_FRAMES[nextKey]) {
            anyKeyPressed = true;
            lastKeySym = nextKey == 0 ? SDLK_SPACE : SDLK_DOWN;
            if (nextKey > 0 && !attractShowing()) menuCursor += 1;
            ++nextKey;
        }
    }
    state.counters["window_share_pct"] = frames ? 100.0 * pixels / (frames * window) : 0;
    state.counters["attract_share_pct"] =
        attractFrames ? 100.0 * attractPixels / (attractFrames * window) : 0;
    state.counters["menu_share_pct"] = menuFrames ? 100.0 * menuPixels / (menuFrames * window) : 0;
    state.counters["menu_frames"] = double(menuFrames);
}
BENCHMARK(BM_DemoScreenShare)->Iterations(DEMO_FRAMES)->Unit(benchmark::kMicrosecond);

// Shuts the game down as it does itself before the process ends (among
// others, the entities leave their lists one at a time while the lists stand).
void closeGame() {
    if (screen) stopGame();
    clearDirtyRects();
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    closeGame();
    return 0;
}
