// Gamepads: opened at start-up and again whenever the library's count of
// pads changes, read both from joystick events and from their state once a
// pass, and turned into players' intents, menu keys and pause.
#pragma once

#include <SDL/SDL.h>
#include <cstdint>

#include "core/bindings.h"

// Dead zone of the sticks: a quarter of their range.
constexpr int PAD_DEAD_ZONE = 8192;
// How often the count of pads is looked at, in milliseconds.
constexpr uint32_t PAD_RECHECK_MS = 1000;

// Starts the joystick subsystem (after SDL_Init) and opens every pad. A
// machine without joystick support simply has no pads.
void initPads();
// Closes the pads and stops the joystick subsystem (before SDL_Quit).
void closePads();
// One SDL joystick event (axis, hat, button).
void handlePadEvent(const SDL_Event& event);
// Once a pass, beside the fresh key state: reads the open pads' state (what
// went down acts at once) and, about once a second, reopens the pads when the
// library's count of them changed.
void pollPads(uint32_t now);

// Whether a pad input (a pad binding code) is held now.
bool padInputHeld(int32_t code);
// The five intents (INTENT_* bits) pad `pad` gives its player when nothing
// binds it: d-pad, hat and left stick move, A or B lays a bomb.
uint8_t padDefaultIntents(int pad);
// The intents of pad `pad` through its defaults, leaving out the inputs that
// some player's binding names (those act only as bound).
uint8_t padUnboundIntents(int pad);
// Whether player 1's pad holds left or right (it repeats them in the menus).
bool padHoldsArrow();
// Whether a pad's A or Start went down while the results table was shown and
// the next round has not started yet.
bool padWantsNextRound();
// How many pads are open.
int openPadCount();
// Forgets every pad's state (tests).
void resetPads();
