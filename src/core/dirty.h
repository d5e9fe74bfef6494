// The list of screen rectangles that changed since the last presentation.
#pragma once

#include <SDL/SDL.h>

// A growable array of rectangles in the order they were added. It has a
// constant initialiser and no destructor, so it works before any global
// object is constructed and after every one is destroyed.
struct DirtyRectList {
    SDL_Rect* rects;
    int count;
    int capacity;
};

extern DirtyRectList dirtyRects;

// Appends (x, y, w, h) clipped to the 640 x 480 window; empty results are dropped.
void invalidateRect(int x, int y, int w, int h);

// Hands every recorded rectangle to SDL_UpdateRects in order (no call when
// there are none) and empties the list, keeping its storage.
void flushDirtyRects(SDL_Surface* target);

// Empties the list without presenting anything.
void clearDirtyRects();
