// Pausing a match: the Pause key, P when no player uses it, a pad's Back.
#pragma once

#include <SDL/SDL.h>
#include <cstdint>

#include "core/state.h"
#include "render/text.h"

struct LoopClock;

// "Pauza" in the middle of the board.
constexpr int PAUSE_TEXT_X = (SCREEN_W - 5 * GLYPH_W) / 2;
constexpr int PAUSE_TEXT_Y = (SCREEN_H - GLYPH_H) / 2;

// The hint lines under it: "P: dalej  Esc: menu" and "Alt+Enter: pelny ekran".
constexpr int PAUSE_HINT_GAP = 10;

// Draws "Pauza" and the hint lines under it (centred) onto target.
void drawPauseOverlay(SDL_Surface* target);
// Sends the places of the pause picture to the display (when it comes and goes).
void sendPauseOverlay();

// Pauses or resumes the match; nothing happens in the menus.
void togglePause();
// Whether P is free to pause: no active player's key is P.
bool pauseKeyIsFree();
// A play pass while paused: no tick, no time gathered for later ticks, the
// frame drawn as it stands with the pause picture over it.
void pausedPass(LoopClock& clock, uint32_t now);
