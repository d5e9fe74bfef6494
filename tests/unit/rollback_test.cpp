// Rollback: a match run ahead on predicted intents and corrected as the real
// ones come in confirms, tick by tick, the very states of the match run with
// every intent in time; it waits beyond its depth and runs nothing again
// when every prediction held.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "fresh_state.h"
#include "core/input.h"
#include "core/random.h"
#include "match/hash.h"
#include "match/round.h"
#include "match/tick.h"
#include "net/rollback.h"
#include "players/player.h"
#include "test_env.h"

namespace {

class RollbackTest : public GameTest {};

constexpr uint8_t CPU_SLOT = 0xFF;
// Slots 0-2 are the players of machines 0-2, slot 3 a CPU player.
const uint8_t OWNERS[PLAYER_COUNT_MAX] = {0, 1, 2, CPU_SLOT};
constexpr int MACHINES = 3;

// Each machine's players hold a few keys for a few ticks, then others: a
// prediction that repeats the last intents is right for a while, then wrong.
uint8_t scripted(int machine, uint32_t tick) {
    uint32_t x = (tick / (3 + 2 * static_cast<uint32_t>(machine))) * 2654435761u + static_cast<uint32_t>(machine) * 40503u;
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    return static_cast<uint8_t>(x & INTENT_ALL);
}

void startMatch(int cpuLevel) {
    freshProcessState();
    settings.cpuLevel = cpuLevel;
    settings.playerCount = 4;
    settings.cpuPlayerCount = 1;
    settings.lives = 3;
    seedGameRandom(11);
    newRound();
    clearDirtyRects();
}

// Runs the ticks as the game would (the round goes on with F2), and keeps
// the state hash after each confirmed tick.
struct Recorder {
    std::vector<uint64_t> chain;
    uint64_t after[ROLLBACK_RING] = {};
    uint32_t ran = 0;
    uint32_t ranAgain = 0;
};

void tickHook(void* context, uint32_t tick, const RollbackInput& input, bool again) {
    Recorder& rec = *static_cast<Recorder*>(context);
    // A machine back plays its players again from the next round.
    forcedCpuSlots = static_cast<uint8_t>(forcedCpuSlots & ~input.comeBack);
    for (int slot = 0; slot < PLAYER_COUNT_MAX; ++slot)
        if (input.becomeCpu & (1u << slot)) {
            forcedCpuSlots |= static_cast<uint8_t>(1u << slot);
            if (slot < activePlayerCount()) players[slot].becomeCpu();
        }
    InputFrame frame{};
    std::memcpy(frame.intents, input.intents, sizeof frame.intents);
    frame.nextRound = true;
    inputFrame = frame;
    matchTick();
    clearDirtyRects();
    rec.after[tick % ROLLBACK_RING] = matchStateHash();
    ++(again ? rec.ranAgain : rec.ran);
}

void confirmedHook(void* context, uint32_t tick, const RollbackInput&) {
    Recorder& rec = *static_cast<Recorder*>(context);
    rec.chain.push_back(rec.after[tick % ROLLBACK_RING]);
}

struct Delivery {
    uint32_t at;  // the pass it comes in
    int machine;
    uint32_t tick;
};

// A match of `ticks` ticks on this machine (machine 0); the others' intents
// come in the order and at the passes `late` gives them, machine 2 goes to
// the CPU at `handover` (told at pass `toldAt`) and, when `back` is a tick,
// plays again from there (told at pass `backToldAt`, its intents from then on).
std::vector<uint64_t> playAhead(uint32_t ticks, int cpuLevel, uint32_t (*late)(int, uint32_t), uint32_t handover,
                                uint32_t toldAt, RollbackStats* stats = nullptr, uint32_t ticksPerPass = 1,
                                uint32_t back = ROLLBACK_NO_TICK, uint32_t backToldAt = 0) {
    startMatch(cpuLevel);
    auto r = std::make_unique<Rollback>();
    rollbackStart(*r, MACHINES, OWNERS);
    Recorder rec;
    RollbackHooks hooks{&rec, tickHook, confirmedHook};
    std::vector<Delivery> deliveries;
    for (int m = 0; m < MACHINES; ++m)
        for (uint32_t t = 0; t < ticks; ++t)
            if (m != 2 || t < handover || t >= back)
                deliveries.push_back(Delivery{std::max(m == 0 ? t : t + late(m, t), t >= back ? backToldAt + 1 : 0), m, t});
    std::stable_sort(deliveries.begin(), deliveries.end(),
                     [](const Delivery& a, const Delivery& b) { return a.at < b.at; });
    size_t next = 0;
    for (uint32_t pass = 0; pass < 20 * ticks && r->confirmed < ticks; ++pass) {
        for (; next < deliveries.size() && deliveries[next].at <= pass; ++next) {
            const Delivery& d = deliveries[next];
            uint8_t intents[PLAYER_COUNT_MAX] = {};
            intents[d.machine] = scripted(d.machine, d.tick);
            rollbackKnow(*r, d.machine, d.tick, intents, 0);
        }
        if (pass == toldAt) {
            EXPECT_TRUE(rollbackHandOver(*r, 2, handover));
        }
        if (back != ROLLBACK_NO_TICK && pass == backToldAt) {
            EXPECT_TRUE(rollbackTakeBack(*r, 2, back));
        }
        const uint32_t room = ticks - r->present;
        rollbackAdvance(*r, hooks, static_cast<int>(std::min(room, ticksPerPass)));
        EXPECT_LE(r->present - r->confirmed, static_cast<uint32_t>(ROLLBACK_DEPTH));
    }
    if (stats) *stats = r->stats;
    EXPECT_EQ(rec.ran, ticks);
    return rec.chain;
}

uint32_t inTime(int, uint32_t) { return 0; }

// Up to 18 ticks late, every datagram on its own: out of order, now and
// then beyond the depth (the match then waits).
uint32_t randomlyLate(int machine, uint32_t tick) {
    uint32_t x = tick * 747796405u + static_cast<uint32_t>(machine) * 2891336453u;
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    return x % 19;
}

// The plain match: every tick on its real intents, no copies.
std::vector<uint64_t> playPlain(uint32_t ticks, int cpuLevel, uint32_t handover, uint32_t back = ROLLBACK_NO_TICK) {
    startMatch(cpuLevel);
    Recorder rec;
    for (uint32_t t = 0; t < ticks; ++t) {
        RollbackInput in;
        for (int m = 0; m < MACHINES; ++m)
            if (m != 2 || t < handover || t >= back) in.intents[m] = scripted(m, t);
        if (t == handover) in.becomeCpu = 1u << 2;
        if (t == back) in.comeBack = 1u << 2;
        tickHook(&rec, t, in, false);
        confirmedHook(&rec, t, in);
    }
    return rec.chain;
}

TEST_F(RollbackTest, LateAndDifferingIntentsConfirmTheStatesOfAMatchWithEveryIntentInTime) {
    const uint32_t ticks = 3000, handover = 1700;
    for (int level : {CPU_LEVEL_CLASSIC, CPU_LEVEL_SMART}) {
        SCOPED_TRACE(level);
        const std::vector<uint64_t> plain = playPlain(ticks, level, handover);
        ASSERT_EQ(plain.size(), ticks);
        RollbackStats stats;
        EXPECT_EQ(playAhead(ticks, level, inTime, handover, 0, &stats), plain);
        EXPECT_EQ(stats.rollbacks, 0u);
        // A tick a pass, and two (always at the depth, waiting); the
        // handover told 9 passes after its tick.
        for (uint32_t perPass : {1u, 2u}) {
            SCOPED_TRACE(perPass);
            EXPECT_EQ(playAhead(ticks, level, randomlyLate, handover, handover + 9, &stats, perPass), plain);
            EXPECT_GT(stats.rollbacks, 100u);
            EXPECT_GT(stats.deepest, 10u);
            EXPECT_LE(stats.deepest, static_cast<uint32_t>(ROLLBACK_DEPTH));
        }
    }
}

// Machine 2 drops out at 1200 and plays again from 1500, told before that
// tick or after this machine has run past it: the same confirmed states as
// the plain match, and its players are its own again once a round starts.
TEST_F(RollbackTest, AMachineBackFromTheCpuConfirmsTheStatesOfThePlainMatch) {
    const uint32_t ticks = 3000, handover = 1200, back = 1500;
    const std::vector<uint64_t> plain = playPlain(ticks, CPU_LEVEL_CLASSIC, handover, back);
    EXPECT_EQ(0, forcedCpuSlots & 0x4);
    for (uint32_t toldAt : {back - 12, back + 9}) {
        SCOPED_TRACE(toldAt);
        RollbackStats stats;
        EXPECT_EQ(playAhead(ticks, CPU_LEVEL_CLASSIC, randomlyLate, handover, handover + 4, &stats, 1, back, toldAt),
                  plain);
        EXPECT_GT(stats.rollbacks, 100u);
    }
    // Not back twice, nor before it went, nor at a confirmed tick.
    auto r = std::make_unique<Rollback>();
    rollbackStart(*r, MACHINES, OWNERS);
    EXPECT_FALSE(rollbackTakeBack(*r, 2, 10));
    ASSERT_TRUE(rollbackHandOver(*r, 2, 10));
    EXPECT_FALSE(rollbackTakeBack(*r, 2, 10));
    EXPECT_TRUE(rollbackTakeBack(*r, 2, 20));
    EXPECT_FALSE(rollbackTakeBack(*r, 2, 30));
    EXPECT_FALSE(rollbackHandOver(*r, 2, 15));
}

TEST_F(RollbackTest, RightPredictionsRunNothingAgain) {
    // Tick 0 in time, then everything ten ticks late; the players hold their
    // keys (tick 0's) all along.
    startMatch(CPU_LEVEL_CLASSIC);
    auto r = std::make_unique<Rollback>();
    rollbackStart(*r, MACHINES, OWNERS);
    Recorder rec;
    RollbackHooks hooks{&rec, tickHook, confirmedHook};
    const uint8_t held[PLAYER_COUNT_MAX] = {INTENT_LEFT, INTENT_UP | INTENT_FIRE, INTENT_RIGHT, 0};
    for (uint32_t pass = 0; pass < 200; ++pass) {
        for (int m = 0; m < MACHINES; ++m) {
            const uint32_t t = m == 0 || pass == 0 ? pass : pass - 10;
            if (m == 0 || pass == 0 || pass >= 10) rollbackKnow(*r, m, t, held, 0);
        }
        rollbackAdvance(*r, hooks, 1);
    }
    EXPECT_EQ(r->stats.rollbacks, 0u);
    EXPECT_EQ(rec.ranAgain, 0u);
    EXPECT_EQ(rec.ran, 200u);
    EXPECT_EQ(r->confirmed, 190u);
}

TEST_F(RollbackTest, TheMatchWaitsBeyondItsDepthAndGoesOnAsIntentsCome) {
    startMatch(CPU_LEVEL_CLASSIC);
    auto r = std::make_unique<Rollback>();
    rollbackStart(*r, 2, OWNERS);
    Recorder rec;
    RollbackHooks hooks{&rec, tickHook, confirmedHook};
    uint8_t none[PLAYER_COUNT_MAX] = {};
    int ran = 0;
    for (uint32_t t = 0; t < 40; ++t) {
        rollbackKnow(*r, 0, t, none, 0);
        ran += rollbackAdvance(*r, hooks, 1);
    }
    EXPECT_EQ(ran, ROLLBACK_DEPTH);
    EXPECT_EQ(r->present, static_cast<uint32_t>(ROLLBACK_DEPTH));
    EXPECT_EQ(r->confirmed, 0u);
    EXPECT_FALSE(rollbackCanRun(*r));
    // Five ticks of the other machine: five confirmed, five more may run.
    for (uint32_t t = 0; t < 5; ++t) rollbackKnow(*r, 1, t, none, 0);
    EXPECT_EQ(rollbackAdvance(*r, hooks, 10), 5);
    EXPECT_EQ(r->confirmed, 5u);
    // What is confirmed, known, too far ahead or not the machine's is not taken.
    EXPECT_FALSE(rollbackKnow(*r, 1, 3, none, 0));
    EXPECT_FALSE(rollbackKnow(*r, 0, 7, none, 0));
    EXPECT_FALSE(rollbackKnow(*r, 1, 5 + ROLLBACK_RING, none, 0));
    EXPECT_FALSE(rollbackKnow(*r, 3, 6, none, 0));
    EXPECT_FALSE(rollbackHandOver(*r, 1, 4));
}

}  // namespace
