// Blits with the rectangles spelt out once.
#pragma once

#include <SDL/SDL.h>

#include <vector>

// Copies the w x h part of `sheet` at (sx, sy) to (x, y) of `target`.
void blitPart(SDL_Surface* sheet, int sx, int sy, int w, int h, SDL_Surface* target, int x, int y);

// Copies the whole of `sheet` to (x, y) of `target`.
void blitWhole(SDL_Surface* sheet, SDL_Surface* target, int x, int y);

// Where blits have painted onto the screen surface since the board was last
// put back under them, clipped to the window. The frame renderer restores the
// board only there. More than PAINTED_RECTS_MAX rectangles set `overflowed`,
// and the renderer then restores the whole board.
struct PaintedRects {
    SDL_Rect rects[1024];
    int count;
    bool overflowed;
};
constexpr int PAINTED_RECTS_MAX = 1024;
extern PaintedRects paintedRects;

// Records (x, y, w, h) in paintedRects when `target` is the screen surface.
void notePainted(SDL_Surface* target, int x, int y, int w, int h);

// One blit onto the screen surface: the part `src` of `sheet` to (x, y).
struct PaintOp {
    SDL_Surface* sheet;
    SDL_Rect src;
    Sint16 x;
    Sint16 y;
};

// While set, blitPart and blitWhole onto the screen surface are listed here
// in order instead of painted (and noted): the frame renderer puts a frame
// together first and then paints only what it has to.
extern std::vector<PaintOp>* paintList;
