// The sheets the match's sprites show, as handles: the loader fills them,
// the match hands them on to the bombs, flames, bonuses and figures it makes,
// and only the drawing looks into them. Null until loaded (and in a match
// run without pictures).
#pragma once

#include <cstdint>
#include <vector>

#include "core/settings.h"

struct SDL_Surface;

// A player's sheet: three strips of 128 x 160 side by side (the set's
// figures, the same again for the silly look, the kurap figures), each a grid
// of 32 x 32 frames four across and five down.
constexpr int PLAYER_STRIP_W = 128;
constexpr int PLAYER_SHEET_W = 3 * PLAYER_STRIP_W;
constexpr int PLAYER_SHEET_H = 160;

extern SDL_Surface* playerSheets[PLAYER_COUNT_MAX];  // each player's, built for the round
extern std::vector<SDL_Surface*> bombSheets;  // by power: up to 2, up to 4, more
extern SDL_Surface* explosionSheet;
extern std::vector<SDL_Surface*> bonusSetSheets;
extern SDL_Surface* kurabSheet;  // the bomb sheet of every bomb while lookSet3 holds
extern SDL_Surface* auraSheet;
extern SDL_Surface* warningSheet;

// The sheet of a graphics set chosen by `index`, brought into the list as
// fitIndex does; null for an empty list.
SDL_Surface* chosenSheet(const std::vector<SDL_Surface*>& sheets, int32_t index);
