// The list of screen rectangles that changed since the last presentation.
#pragma once

#include <cstdint>

struct SDL_Surface;

// A rectangle of the window, laid out as the display library's own, and
// turned into one (SDL_Rect) wherever that is at hand.
struct ScreenRect {
    int16_t x;
    int16_t y;
    uint16_t w;
    uint16_t h;

    template <typename Rect, typename = decltype(Rect{}.x + Rect{}.y + Rect{}.w + Rect{}.h)>
    operator Rect() const {
        Rect r{};
        r.x = x;
        r.y = y;
        r.w = w;
        r.h = h;
        return r;
    }
};

// A growable array of rectangles in the order they were added. It has a
// constant initialiser and no destructor, so it works before any global
// object is constructed and after every one is destroyed.
struct DirtyRectList {
    ScreenRect* rects;
    int count;
    int capacity;
};

extern DirtyRectList dirtyRects;

// At most this many rectangles are kept: one more makes the list the whole
// window alone, which covers them all. A match run where nothing presents
// (a host without a display, a tick run again) so never grows the list
// without end.
constexpr int DIRTY_RECTS_MAX = 8192;

// Appends (x, y, w, h) clipped to the 640 x 480 window; empty results are dropped.
void invalidateRect(int x, int y, int w, int h);

// Hands every recorded rectangle to presentRects in order (no call when
// there are none) and empties the list, keeping its storage. Part of the
// drawing (core/blit.cpp), not of the list.
void flushDirtyRects(SDL_Surface* target);

// Empties the list without presenting anything.
void clearDirtyRects();
