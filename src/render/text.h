// Bitmap-font text from fontSheet: 18 x 26 cells from character 32 on.
#pragma once

#include <SDL/SDL.h>

#include <string>
#include <vector>

constexpr int GLYPH_W = 18;
constexpr int GLYPH_H = 26;

// Draws text at (x, y) on target; newline starts a new line at x. Records no
// rectangle: callers invalidate what they wrote.
void drawText(const char* text, int x, int y, SDL_Surface* target);

// Breaks text into at most maxLines lines of at most widthPx pixels each:
// between words where it can, inside a word only when the word alone is
// wider than a line. Text that still does not fit ends its last line in "...".
std::vector<std::string> fitTextLines(const std::string& text, int widthPx, int maxLines);
