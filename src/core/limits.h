// Upper caps for settings that have no upper bound in the menus. No real game
// comes near them; they keep a tick bounded and integer arithmetic in range
// whatever a "config" file or a held Shift+Right asks for.
#pragma once

#include <cstdint>

constexpr int32_t MAX_MOVE_SPEED = 32;          // pixels per tick: a cell per tick
constexpr int32_t MAX_BOMB_COUNT = 300;         // more than the board has cells
constexpr int32_t MAX_BOMB_POWER = 20;          // reaches across the whole board
constexpr int32_t MAX_LIVES = 9999;
constexpr int32_t MAX_DURATION_TICKS = 50 * 3600;  // one hour of ticks
