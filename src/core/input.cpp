/*
 * Decides who drives each player slot and gathers one tick's intents accordingly. localControllers
 * or networkControllers makes the table of controllers, and inputFrameFrom then reads, for each
 * slot, the source its entry names. An absent source or an index out of range leaves the slot's
 * intents at zero.
 */
#include "core/input.h"

InputFrame inputFrameFrom(const SlotControllers& controllers, const InputSources& sources) {
    InputFrame frame{};
    for (int slot = 0; slot < PLAYER_COUNT_MAX; ++slot) {
        const SlotController c = controllers.slots[slot];
        const bool indexed = c.index < PLAYER_COUNT_MAX;
        uint8_t bits = 0;
        switch (c.kind) {
        case CONTROL_LOCAL:
            // Once localMachine is set, a missing machines table gives no intents; it does not
            // fall back to the devices.
            if (sources.localMachine >= 0) {
                if (sources.machines && sources.localMachine < PLAYER_COUNT_MAX)
                    bits = sources.machines[sources.localMachine][slot];
            } else if (sources.local && indexed)
                bits = sources.local[c.index];
            break;
        case CONTROL_NETWORK:
            if (sources.machines && indexed) bits = sources.machines[c.index][slot];
            break;
        case CONTROL_RECORDED:
            if (sources.recorded && indexed) bits = sources.recorded[c.index];
            break;
        default: break;  // CPU players and empty slots
        }
        frame.intents[slot] = bits & INTENT_ALL;
    }
    frame.nextRound = sources.nextRound;
    return frame;
}

SlotController cpuController(const Settings& rules) {
    return {rules.cpuLevel == CPU_LEVEL_SMART ? CONTROL_CPU_SMART : CONTROL_CPU_CLASSIC, 0};
}

SlotControllers localControllers(const Settings& rules, uint8_t forcedCpu) {
    int count = rules.playerCount;
    if (count < 0) count = 0;
    if (count > PLAYER_COUNT_MAX) count = PLAYER_COUNT_MAX;
    int cpu = rules.cpuPlayerCount;
    if (cpu < 0) cpu = 0;
    if (cpu > count) cpu = count;
    SlotControllers c;
    for (int slot = 0; slot < PLAYER_COUNT_MAX; ++slot) {
        // CPU players fill the last slots in play. With 4 players, 1 CPU and forcedCpu 1, slots 0
        // and 3 are CPU, while slots 1 and 2 keep local players 1 and 2: the numbers are not
        // closed up.
        if (slot >= count)
            c.slots[slot] = {CONTROL_NONE, 0};
        else if (slot >= count - cpu || (forcedCpu & (1u << slot)) != 0)
            c.slots[slot] = cpuController(rules);
        else
            c.slots[slot] = {CONTROL_LOCAL, static_cast<uint8_t>(slot)};
    }
    return c;
}

SlotControllers networkControllers(const Settings& rules, const uint8_t owner[PLAYER_COUNT_MAX], int self) {
    SlotControllers c;
    // Counts only this machine's slots. With 4 players, owner {1, 0, 1, 7} and self 1, slots 0 and
    // 2 become local players 0 and 1, slot 1 follows machine 0 and slot 3 is CPU.
    int local = 0;
    for (int slot = 0; slot < PLAYER_COUNT_MAX; ++slot) {
        if (slot >= rules.playerCount)
            c.slots[slot] = {CONTROL_NONE, 0};
        else if (owner[slot] >= PLAYER_COUNT_MAX)
            c.slots[slot] = cpuController(rules);
        else if (owner[slot] == self)
            c.slots[slot] = {CONTROL_LOCAL, static_cast<uint8_t>(local++)};
        else
            c.slots[slot] = {CONTROL_NETWORK, owner[slot]};
    }
    return c;
}
