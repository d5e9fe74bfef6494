// The marks over figures that tell a player which ones are his own.
#pragma once

#include <cstdint>

// Draws an arrow in the player's colour over each figure of `slots` (bit n
// for player n) that is in the round and alive, onto the screen surface, after
// the frame; `age` (ticks since the round began) makes it bob up and down so
// that it catches the eye. Where an arrow was drawn the last time and is not
// any more, the display gets the board back. Called once a frame; slots 0
// takes every arrow away.
void drawOwnMarks(uint8_t slots, uint32_t age);

// The arrow's place over a figure whose picture has its top-left corner at
// (x, y), `lift` pixels higher (0 to MARK_LIFT_MAX).
constexpr int MARK_W = 25;
constexpr int MARK_H = 15;
constexpr int MARK_LIFT_MAX = 4;
constexpr int markX(int x) { return x + (32 - MARK_W) / 2; }
constexpr int markY(int y, int lift) { return y - MARK_H - 1 - lift; }
