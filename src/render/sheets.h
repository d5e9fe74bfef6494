// The four per-player sprite sheets, recoloured from the chosen player set.
#pragma once

#include <cstdint>

// The sheets' sizes are those of core/state.h (PLAYER_SHEET_W, PLAYER_SHEET_H).

// The three body greens of a player set, light to dark.
extern const uint8_t BODY_GREENS[3][3];
// Each player's three replacement colours, light to dark.
extern const uint8_t PLAYER_COLOURS[4][3][3];

void buildPlayerSheets();
