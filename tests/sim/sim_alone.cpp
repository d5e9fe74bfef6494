// The match with nothing but the simulation library linked: no display
// library, no window, no picture or sound files. Four smart players play
// round after round; every 7 ticks the match is saved, run on, put back and
// run again, and the state hashes of both runs must agree, as must a second
// match stepped in turn with the first; and the changed rectangles that
// nobody presents must not pile up. Exits 0 when all holds.
#include <cstdio>
#include <vector>

#include "core/dirty.h"
#include "core/input.h"
#include "core/random.h"
#include "core/settings.h"
#include "match/hash.h"
#include "match/match.h"
#include "match/tick.h"

namespace {

uint64_t step() {
    inputFrame = InputFrame{};
    inputFrame.nextRound = true;
    matchTick();
    return matchStateHash();
}

Match fresh(uint64_t seed) {
    Match m;
    m.rules = settings;
    liveMatch = m;
    seedGameRandom(seed);
    matchNewRound();
    return liveMatch;
}

}  // namespace

int main() {
    settings = defaultSettings();
    settings.playerCount = 4;
    settings.cpuPlayerCount = 4;
    settings.cpuLevel = CPU_LEVEL_SMART;
    const long ticks = 30000;

    liveMatch = fresh(9);
    std::vector<uint64_t> plain;
    for (long t = 0; t < ticks; ++t) plain.push_back(step());
    const int rounds = liveMatch.players[0].wins + liveMatch.players[0].losses;

    liveMatch = fresh(9);
    for (long t = 0; t < ticks; t += 7) {
        const Match saved = liveMatch;
        for (int i = 0; i < 7; ++i) step();
        liveMatch = saved;
        for (int i = 0; i < 7 && t + i < ticks; ++i)
            if (step() != plain[t + i]) {
                std::printf("sim_alone: the match put back at tick %ld ran differently at tick %ld\n", t, t + i);
                return 1;
            }
    }

    Match a = fresh(9);
    Match b = fresh(10);
    for (long t = 0; t < ticks; ++t) {
        liveMatch = a;
        if (step() != plain[t]) {
            std::printf("sim_alone: a match stepped beside another ran differently at tick %ld\n", t);
            return 1;
        }
        a = liveMatch;
        liveMatch = b;
        step();
        b = liveMatch;
    }
    // Nothing here listens to the ticks: nothing is marked for a screen.
    if (dirtyRects.count != 0) {
        std::printf("sim_alone: %d changed rectangles marked\n", dirtyRects.count);
        return 1;
    }
    std::printf("sim_alone: %ld ticks, %d rounds ended, hash %016llx\n", ticks, rounds,
                static_cast<unsigned long long>(plain.back()));
    return rounds > 0 ? 0 : 1;
}
