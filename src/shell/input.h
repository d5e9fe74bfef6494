// Turns the devices' state into the input frame of the coming ticks.
#pragma once

#include "core/input.h"

// Fills `frame` from the keyboard and the pads: each player's five bindings
// (keys or pad inputs, as bound for the round), the pad of the player's number
// when no binding names it, and F2.
void buildInputFrame(InputFrame& frame);
// F2 held, or a pad's A or Start pressed on the results table.
bool nextRoundWanted();
