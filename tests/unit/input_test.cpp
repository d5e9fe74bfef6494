// Who plays each player slot, and the one place a tick's frame is put
// together from the slots' sources.
#include <gtest/gtest.h>

#include <string>

#include "core/input.h"

namespace {

// A slot's controller as letters: L0 local player 0, N2 machine 2, R1 the
// file's column 1, C and S the two CPU levels, - nobody.
std::string spell(const SlotControllers& c) {
    std::string out;
    for (const SlotController& s : c.slots) {
        if (!out.empty()) out += ' ';
        switch (s.kind) {
        case CONTROL_NONE: out += "-"; break;
        case CONTROL_LOCAL: out += "L" + std::to_string(s.index); break;
        case CONTROL_NETWORK: out += "N" + std::to_string(s.index); break;
        case CONTROL_RECORDED: out += "R" + std::to_string(s.index); break;
        case CONTROL_CPU_CLASSIC: out += "C"; break;
        case CONTROL_CPU_SMART: out += "S"; break;
        }
    }
    return out;
}

TEST(SlotControllersTest, ALocalMatchHasItsHumansAtTheDevicesAndTheRestAtTheCpu) {
    const struct {
        int players, cpu, level;
        uint8_t forced;
        const char* want;
    } cases[] = {
        {4, 3, CPU_LEVEL_CLASSIC, 0, "L0 C C C"},
        {4, 0, CPU_LEVEL_SMART, 0, "L0 L1 L2 L3"},
        {3, 1, CPU_LEVEL_SMART, 0, "L0 L1 S -"},
        {2, 9, CPU_LEVEL_CLASSIC, 0, "C C - -"},
        {4, 1, CPU_LEVEL_CLASSIC, 1u << 1, "L0 C L2 C"},  // a slot forced to the CPU
        {0, 0, CPU_LEVEL_CLASSIC, 0, "- - - -"},
    };
    for (const auto& c : cases) {
        Settings rules = defaultSettings();
        rules.playerCount = c.players;
        rules.cpuPlayerCount = c.cpu;
        rules.cpuLevel = c.level;
        EXPECT_EQ(spell(localControllers(rules, c.forced)), c.want) << c.players << " " << c.cpu;
    }
}

TEST(SlotControllersTest, ANetworkMachinesOwnPlayersAreItsLocalPlayersInSlotOrder) {
    Settings rules = defaultSettings();
    rules.playerCount = 4;
    rules.cpuLevel = CPU_LEVEL_SMART;
    const uint8_t owner[PLAYER_COUNT_MAX] = {0, 1, 1, 0xFF};
    EXPECT_EQ(spell(networkControllers(rules, owner, 0)), "L0 N1 N1 S");
    EXPECT_EQ(spell(networkControllers(rules, owner, 1)), "N0 L0 L1 S");
    rules.playerCount = 3;  // a slot beyond the players is nobody's
    EXPECT_EQ(spell(networkControllers(rules, owner, 1)), "N0 L0 L1 -");
}

TEST(SlotControllersTest, EachSlotsIntentsComeFromItsControllersSourceOnly) {
    SlotControllers c;
    c.slots[0] = {CONTROL_LOCAL, 1};
    c.slots[1] = {CONTROL_NETWORK, 2};
    c.slots[2] = {CONTROL_CPU_SMART, 0};
    c.slots[3] = {CONTROL_RECORDED, 3};
    const uint8_t local[PLAYER_COUNT_MAX] = {INTENT_UP, INTENT_LEFT, INTENT_DOWN, INTENT_RIGHT};
    uint8_t machines[PLAYER_COUNT_MAX][PLAYER_COUNT_MAX] = {};
    machines[2][1] = INTENT_FIRE;
    machines[2][0] = machines[2][2] = INTENT_UP;  // slots that machine does not play
    machines[1][0] = INTENT_DOWN | INTENT_FIRE;   // this machine's own, come back from the delay line
    const uint8_t recorded[PLAYER_COUNT_MAX] = {INTENT_FIRE, INTENT_FIRE, INTENT_FIRE, INTENT_RIGHT | 0xe0};

    InputSources now;
    now.local = local;
    now.recorded = recorded;
    now.nextRound = true;
    InputFrame f = inputFrameFrom(c, now);
    const uint8_t atTheDevices[PLAYER_COUNT_MAX] = {INTENT_LEFT, 0, 0, INTENT_RIGHT};
    for (int i = 0; i < PLAYER_COUNT_MAX; ++i) EXPECT_EQ(f.intents[i], atTheDevices[i]) << i;
    EXPECT_TRUE(f.nextRound);

    InputSources tick;
    tick.local = local;  // not read: the tick plays what travelled
    tick.machines = machines;
    tick.localMachine = 1;
    f = inputFrameFrom(c, tick);
    const uint8_t travelled[PLAYER_COUNT_MAX] = {INTENT_DOWN | INTENT_FIRE, INTENT_FIRE, 0, 0};
    for (int i = 0; i < PLAYER_COUNT_MAX; ++i) EXPECT_EQ(f.intents[i], travelled[i]) << i;
    EXPECT_FALSE(f.nextRound);

    // An index out of range reads nothing.
    c.slots[1] = {CONTROL_NETWORK, 200};
    c.slots[3] = {CONTROL_RECORDED, 4};
    f = inputFrameFrom(c, tick);
    EXPECT_EQ(f.intents[1], 0);
    EXPECT_EQ(f.intents[3], 0);
}

}  // namespace
