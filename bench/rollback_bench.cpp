// The pass of a network match that rolls back: a correction 15 ticks deep
// (the deepest there is) with four smart CPU players, then a new tick, as a
// machine runs it when a late intent differs from its prediction in every
// pass. Counters: the mean and the slowest pass (thread time, us) and the
// slowest as a share of the 20 ms a pass has.
#include <benchmark/benchmark.h>

#include <time.h>

#include <memory>

#include "core/dirty.h"
#include "core/input.h"
#include "core/random.h"
#include "core/state.h"
#include "match/hash.h"
#include "match/round.h"
#include "net/rollback.h"
#include "shell/loop.h"

namespace {

double passMicros() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

Uint8 noKeysHere[SDLK_LAST];

// The tick as the network match runs it: the match's tick under its report,
// its frame and its state hash.
void benchTick(void*, uint32_t, const RollbackInput& input, bool) {
    InputFrame frame{};
    for (int i = 0; i < PLAYER_COUNT_MAX; ++i) frame.intents[i] = input.intents[i];
    frame.nextRound = true;
    inputFrame = frame;
    reportedTick(false);
    benchmark::DoNotOptimize(matchStateHash());
    clearDirtyRects();
}

void BM_RollbackPass15Smart(benchmark::State& state) {
    static const bool opened = startGame(START_HEADLESS, 1);
    if (!opened) { state.SkipWithError("assets"); return; }
    keyState = noKeysHere;
    seedGameRandom(7);
    settings.cpuLevel = CPU_LEVEL_SMART;
    settings.playerCount = 4;
    settings.cpuPlayerCount = 4;
    menuActive = false;
    newRound();
    clearDirtyRects();
    // Machine 0 runs the match, machine 1 (no players of its own) sends a
    // wish the prediction never has: every tick of it undoes what followed.
    auto r = std::make_unique<Rollback>();
    const uint8_t owners[PLAYER_COUNT_MAX] = {0xFF, 0xFF, 0xFF, 0xFF};
    rollbackStart(*r, 2, owners);
    const uint8_t none[PLAYER_COUNT_MAX] = {};
    RollbackHooks hooks{nullptr, benchTick, nullptr};
    for (uint32_t t = 0; t < 300; ++t) {
        rollbackKnow(*r, 0, t, none, 0);
        rollbackKnow(*r, 1, t, none, 0);
        rollbackAdvance(*r, hooks, 1);
    }
    while (rollbackCanRun(*r)) {
        rollbackKnow(*r, 0, r->present, none, 0);
        rollbackAdvance(*r, hooks, 1);
    }
    double worst = 0, total = 0;
    long passes = 0;
    for (auto _ : state) {
        const uint32_t late = r->confirmed;
        rollbackKnow(*r, 0, r->present, none, 0);
        rollbackKnow(*r, 1, late, none, 1);
        const double start = passMicros();
        rollbackAdvance(*r, hooks, 1);
        const double us = passMicros() - start;
        total += us;
        ++passes;
        if (us > worst) worst = us;
    }
    state.counters["mean_pass_us"] = passes ? total / passes : 0;
    state.counters["worst_pass_us"] = worst;
    state.counters["worst_share_of_20ms"] = worst / 20000.0;
    state.counters["ticks_again_per_pass"] = passes ? double(r->stats.ticksAgain) / passes : 0;
    state.counters["deepest"] = r->stats.deepest;
    settings.cpuLevel = CPU_LEVEL_CLASSIC;
}
BENCHMARK(BM_RollbackPass15Smart)->Iterations(3000)->Unit(benchmark::kMicrosecond);

}  // namespace
