// One tick's input. Everything that drives a match (keys and pads, the other
// machines of a network match, a kept match played again) is turned into one
// InputFrame before the tick runs; the tick reads nothing else: no key state,
// no clock, no device. Which source drives which player slot is the match's
// SlotControllers, and inputFrameFrom is the one place a frame is put
// together from them.
#pragma once

#include <cstdint>

#include "core/settings.h"
#include "core/sheets.h"

// A player's five intents as bits, in the order of KeyAction.
enum IntentBit : uint8_t {
    INTENT_LEFT = 1u << KEY_LEFT,
    INTENT_RIGHT = 1u << KEY_RIGHT,
    INTENT_UP = 1u << KEY_UP,
    INTENT_DOWN = 1u << KEY_DOWN,
    INTENT_FIRE = 1u << KEY_FIRE,
};
constexpr uint8_t INTENT_ALL = INTENT_LEFT | INTENT_RIGHT | INTENT_UP | INTENT_DOWN | INTENT_FIRE;

struct InputFrame {
    uint8_t intents[PLAYER_COUNT_MAX];  // each human player's wishes (CPU players decide their own)
    bool nextRound;                     // F2 held: start the next round once this one is over
};

// Who plays a player slot.
enum ControllerKind : uint8_t {
    CONTROL_NONE,         // nobody: the slot is not in the match
    CONTROL_LOCAL,        // a player at this machine's keys and pads
    CONTROL_NETWORK,      // a player at another machine of a network match
    CONTROL_RECORDED,     // a kept match played again: what the file holds
    CONTROL_CPU_CLASSIC,  // the CPU players: the tick decides their moves from
    CONTROL_CPU_SMART,    // the match, and the frame carries nothing for them
};

struct SlotController {
    ControllerKind kind;
    // CONTROL_LOCAL: the local player's number (that player's keys and pad);
    // CONTROL_NETWORK: the machine; CONTROL_RECORDED: the file's column.
    uint8_t index;
};

// A controller for every slot, decided as a match or a round starts (from the
// settings, the network session or the kept match's file) and changed only when
// a slot goes to the CPU. The default is this machine's devices for all four
// players, player k's keys and pad k driving slot k.
struct SlotControllers {
    SlotController slots[PLAYER_COUNT_MAX] = {
        {CONTROL_LOCAL, 0}, {CONTROL_LOCAL, 1}, {CONTROL_LOCAL, 2}, {CONTROL_LOCAL, 3}};
};

// What the sources hold for one tick; a source not given gives nothing.
struct InputSources {
    const uint8_t* local = nullptr;      // by local player number, from the devices
    // In a network match: what each machine sent for this tick, by slot
    // (PLAYER_COUNT_MAX machines at most).
    const uint8_t (*machines)[PLAYER_COUNT_MAX] = nullptr;
    // A network match's tick plays this machine's own players as they come
    // back from the delay line, as it plays every other machine's: their
    // intents are then machines[localMachine], and `local` is not read.
    int localMachine = -1;
    const uint8_t* recorded = nullptr;   // a kept match's frame, by column
    bool nextRound = false;
};

// The one builder of a tick's frame: each slot's intents from its controller's
// source, nothing for CPU players and empty slots.
InputFrame inputFrameFrom(const SlotControllers& controllers, const InputSources& sources);

// The controllers of a match played at this machine: the human players at its
// devices (slot k by player k's keys and pad k), the CPU players at the
// settings' level, `forcedCpu` slots CPU whatever the settings say.
SlotControllers localControllers(const Settings& rules, uint8_t forcedCpu);

// The controllers of a network match as this machine sees it: `owner` gives
// each slot's machine (PLAYER_COUNT_MAX or more: nobody's, so a CPU player);
// this machine's own are its local players in slot order (its first by
// player 1's keys and pad 1, its second by player 2's, ...).
SlotControllers networkControllers(const Settings& rules, const uint8_t owner[PLAYER_COUNT_MAX], int self);

// The CPU controller of the settings' level.
SlotController cpuController(const Settings& rules);

// The frame the next gameTick() runs on.
extern InputFrame inputFrame;

// Player slots that stay CPU players whatever the settings say: the slots of a
// machine that left a network match. newRound keeps them CPU.
extern uint8_t& forcedCpuSlots;
