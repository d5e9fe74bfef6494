// Kept matches: the file of a ten-minute match of four players at the
// keyboard, and a jump to anywhere in it, from the nearest snapshot and, side
// by side, from the start. Run from the game folder as the other benchmarks.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/dirty.h"
#include "core/input.h"
#include "core/random.h"
#include "core/state.h"
#include "match/round.h"
#include "replay/replay.h"
#include "shell/loop.h"

namespace {

constexpr long MATCH_TICKS = 10 * 60 * 50;

// Four players at the keyboard: each changes what it holds every few ticks.
InputFrame scripted(long t) {
    InputFrame f{};
    for (int i = 0; i < 4; ++i) {
        const uint32_t script = static_cast<uint32_t>((t + 3 * i) / (7 + 2 * i)) * 2654435761u;
        f.intents[i] = static_cast<uint8_t>(script >> (8 + 3 * i)) & INTENT_ALL;
    }
    f.nextRound = true;
    return f;
}

// The ten-minute match, kept once per process for each count of smart CPU
// players among the four: its file.
const std::string& keptTenMinutes(int cpu) {
    static std::string paths[5];
    std::string& path = paths[cpu];
    if (!path.empty()) return path;
    static Uint8 noKeys[SDLK_LAST];
    if (!screen && startGame(START_HEADLESS, 1)) keyState = noKeys;
    static char dir[] = "/tmp/vorteling-bench-replays-XXXXXX";
    static const bool made = mkdtemp(dir) != nullptr;
    if (!made) return path;
    REPLAY_DIR = dir;
    seedGameRandom(5);
    settings.playerCount = 4;
    settings.cpuPlayerCount = cpu;
    settings.cpuLevel = CPU_LEVEL_SMART;
    menuActive = false;
    startKeptMatch();
    path = keptMatchPath();
    for (long t = 0; t < MATCH_TICKS; ++t) {
        inputFrame = scripted(t);
        gameTick();
        clearDirtyRects();
    }
    stopKeeping();
    return path;
}

ReplayRun& loadedRun(int cpu) {
    static ReplayRun runs[5];
    static bool loadedOnes[5];
    ReplayRun& run = runs[cpu];
    bool& loaded = loadedOnes[cpu];
    if (!loaded) {
        std::string error;
        loaded = readReplayFile(keptTenMinutes(cpu), gameVersionText(), run.replay, error) &&
                 replayBegin(run, error, false);
        // Watched once through: the snapshots are all there.
        while (replayStep(run, false)) {
        }
    }
    return run;
}

void BM_KeptTenMinutesFile(benchmark::State& state) {
    struct stat st = {};
    const int cpu = static_cast<int>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(stat(keptTenMinutes(cpu).c_str(), &st));
    state.counters["bytes"] = static_cast<double>(st.st_size);
    state.counters["of_200KB"] = static_cast<double>(st.st_size) / (200.0 * 1024.0);
    state.counters["ticks"] = static_cast<double>(loadedRun(cpu).replay.ticks);
}
// Arg: smart CPU players among the four (the others at the keyboard).
BENCHMARK(BM_KeptTenMinutesFile)->Arg(0)->Arg(2)->Iterations(1);

// Jumps about the match, each to a tick 499 past a snapshot (the most there
// is to run again) and far from the last.
void BM_ReplaySeek(benchmark::State& state) {
    ReplayRun& run = loadedRun(static_cast<int>(state.range(0)));
    uint32_t k = 0;
    for (auto _ : state) {
        k = (k + 23) % 59;
        replaySeek(run, k * REPLAY_SNAPSHOT_TICKS + REPLAY_SNAPSHOT_TICKS - 1);
        clearDirtyRects();
    }
}
BENCHMARK(BM_ReplaySeek)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

// The same jumps with no snapshots: every one runs the match from its start.
void BM_ReplaySeekFromStart(benchmark::State& state) {
    ReplayRun& run = loadedRun(static_cast<int>(state.range(0)));
    uint32_t k = 0;
    for (auto _ : state) {
        k = (k + 23) % 59;
        std::string error;
        replayBegin(run, error, false);
        run.snapshots.clear();
        replaySeek(run, k * REPLAY_SNAPSHOT_TICKS + REPLAY_SNAPSHOT_TICKS - 1);
        clearDirtyRects();
    }
    // The snapshots back for the benchmarks after this one.
    std::string error;
    replayBegin(run, error, false);
    while (replayStep(run, false)) {
    }
}
BENCHMARK(BM_ReplaySeekFromStart)->Arg(0)->Arg(2)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
