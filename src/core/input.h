// One tick's input. Everything that drives a match (the keyboard today, and
// any other source of players' wishes) is turned into one InputFrame before
// the tick runs; the tick reads nothing else: no key state, no clock, no
// device.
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

// The frame the next gameTick() runs on.
extern InputFrame inputFrame;

// Player slots that stay CPU players whatever the settings say: the slots of a
// machine that left a network match. newRound keeps them CPU.
extern uint8_t& forcedCpuSlots;
