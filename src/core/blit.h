// Blits with the rectangles spelt out once.
#pragma once

#include <SDL/SDL.h>

// Copies the w x h part of `sheet` at (sx, sy) to (x, y) of `target`.
void blitPart(SDL_Surface* sheet, int sx, int sy, int w, int h, SDL_Surface* target, int x, int y);

// Copies the whole of `sheet` to (x, y) of `target`.
void blitWhole(SDL_Surface* sheet, SDL_Surface* target, int x, int y);
