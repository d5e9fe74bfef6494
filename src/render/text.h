// Bitmap-font text from fontSheet: 18 x 26 cells from character 32 on.
#pragma once

#include <SDL/SDL.h>

constexpr int GLYPH_W = 18;
constexpr int GLYPH_H = 26;

// Draws text at (x, y) on target; newline starts a new line at x. Records no
// rectangle: callers invalidate what they wrote.
void drawText(const char* text, int x, int y, SDL_Surface* target);
