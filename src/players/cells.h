// Small board helpers shared by the player code: pixel to cell with the
// result kept on the grid, so no position can index outside the maps.
#pragma once

#include "match/state.h"

inline int clampColumn(int c) { return c < 0 ? 0 : (c >= BOARD_COLS ? BOARD_COLS - 1 : c); }
inline int clampRow(int r) { return r < 0 ? 0 : (r >= BOARD_ROWS ? BOARD_ROWS - 1 : r); }

// Cell column / row under a pixel coordinate (integer division, then kept on the board).
inline int columnOf(int px) { return clampColumn(px / TILE_SIZE); }
inline int rowOf(int py) { return clampRow(py / TILE_SIZE); }

// The wall test points of a player at (x, y): the corners of a 21 x 21 box
// one pixel larger than the hit box to the right and below.
constexpr int TEST_POINT_COUNT = 4;
constexpr int TEST_POINT_DX[TEST_POINT_COUNT] = {6, 6, 26, 26};
constexpr int TEST_POINT_DY[TEST_POINT_COUNT] = {15, 35, 15, 35};
