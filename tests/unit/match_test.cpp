// A match is a value: saved and put back it runs on as before, and two
// matches stepped in turn in one process each run as they would alone.
#include "match/match.h"

#include <vector>

#include "core/input.h"
#include "match/hash.h"
#include "match/round.h"
#include "test_env.h"

namespace {

class MatchValueTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        settings.playerCount = 4;
        settings.cpuPlayerCount = 2;
        settings.bonusChance = 60;
    }

    // A fresh match from a seed, its first round begun.
    static Match freshMatch(uint64_t seed) {
        liveMatch = Match();
        seedGameRandom(seed);
        newRound();
        return liveMatch;
    }

    // One tick of the live match: the two human players press what a fixed
    // script of the tick gives, F2 is held so that rounds follow each other.
    static uint64_t step(long t) {
        InputFrame f{};
        const uint32_t script = static_cast<uint32_t>(t / 9) * 2654435761u;
        f.intents[0] = static_cast<uint8_t>(script >> 8) & INTENT_ALL;
        f.intents[1] = static_cast<uint8_t>(script >> 20) & INTENT_ALL;
        f.nextRound = true;
        inputFrame = f;
        gameTick();
        clearDirtyRects();
        return matchStateHash();
    }

    // The hash after every tick; with `every` set, the match is saved every
    // that many ticks, run on, put back and those ticks run again.
    static std::vector<uint64_t> chain(uint64_t seed, long ticks, int every) {
        liveMatch = freshMatch(seed);
        std::vector<uint64_t> hashes;
        for (long t = 0; t < ticks;) {
            const int run = every > 0 ? every : 1;
            if (every > 0) {
                const Match saved = liveMatch;
                for (int i = 0; i < run; ++i) step(t + i);
                liveMatch = saved;
            }
            for (int i = 0; i < run && t < ticks; ++i, ++t) hashes.push_back(step(t));
        }
        return hashes;
    }
};

}  // namespace

TEST_F(MatchValueTest, SavedAndPutBackEverySevenTicksGivesTheSameHashChain) {
    const long ticks = 100000;
    const std::vector<uint64_t> plain = chain(3, ticks, 0);
    const std::vector<uint64_t> rerun = chain(3, ticks, 7);
    ASSERT_EQ(plain.size(), rerun.size());
    for (long t = 0; t < ticks; ++t)
        ASSERT_EQ(plain[t], rerun[t]) << "tick " << t;
    EXPECT_GT(players[0].wins + players[0].losses, 3);  // the chain crosses several round ends
}

TEST_F(MatchValueTest, TwoMatchesSteppedInTurnEachRunAsAlone) {
    const long ticks = 20000;
    const std::vector<uint64_t> aloneA = chain(5, ticks, 0);
    const std::vector<uint64_t> aloneB = chain(6, ticks, 0);
    ASSERT_NE(aloneA.back(), aloneB.back());
    Match a = freshMatch(5);
    Match b = freshMatch(6);
    for (long t = 0; t < ticks; ++t) {
        liveMatch = a;
        ASSERT_EQ(step(t), aloneA[t]) << "first match, tick " << t;
        a = liveMatch;
        liveMatch = b;
        ASSERT_EQ(step(t), aloneB[t]) << "second match, tick " << t;
        b = liveMatch;
    }
}
