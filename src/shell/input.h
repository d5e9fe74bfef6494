// Turns the devices' state into the input frame of the coming ticks.
#pragma once

#include "core/input.h"

// Fills `frame` from the keyboard: each player's five keys (as bound for the
// round) and F2.
void buildInputFrame(InputFrame& frame);
