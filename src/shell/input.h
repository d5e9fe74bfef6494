// Turns the devices' state into the input frame of the coming ticks.
#pragma once

#include "core/input.h"

// Each local player's intents as the keyboard and the pads hold them now, by
// local player number: player k's five bindings (keys or pad inputs, as bound
// for the round) and pad k for every action no binding of the player names a
// pad input for; and F2 (or a pad's A or Start on the results table).
void readDeviceIntents(uint8_t local[PLAYER_COUNT_MAX], bool& nextRound);

// The frame of a match at this machine: the slots' controllers fed from the
// devices (core/input.h's inputFrameFrom).
void buildInputFrame(const SlotControllers& controllers, InputFrame& frame);
// The same with every slot at this machine's devices, slot k by player k.
void buildInputFrame(InputFrame& frame);

// The controllers of the live match when it is played at this machine.
SlotControllers playControllers();

// F2 held, or a pad's A or Start pressed on the results table.
bool nextRoundWanted();
