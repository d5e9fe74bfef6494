/*
 * Collects the changed parts of the window until they are presented or dropped. invalidateRect
 * clips and appends, and emptying the list only resets its count, so the storage is reused.
 */
#include "core/dirty.h"

#include <algorithm>
#include <cstdlib>

#include "core/settings.h"

DirtyRectList dirtyRects = {nullptr, 0, 0};

void invalidateRect(int x, int y, int w, int h) {
    // Clip to the window: SDL_UpdateRects does no clipping of its own.
    int left = std::max(x, 0);
    int top = std::max(y, 0);
    // Added in 64 bits, since x + w could overflow an int before the clipping.
    long long rightEdge = std::min<long long>(static_cast<long long>(x) + w, SCREEN_W);
    long long bottomEdge = std::min<long long>(static_cast<long long>(y) + h, SCREEN_H);
    if (w <= 0 || h <= 0 || rightEdge <= left || bottomEdge <= top) return;
    if (dirtyRects.count >= DIRTY_RECTS_MAX) {
        // Slot 0 exists because the list is full here; later rectangles are appended after this
        // one until the limit is reached again.
        dirtyRects.rects[0] = ScreenRect{0, 0, SCREEN_W, SCREEN_H};
        dirtyRects.count = 1;
        return;
    }
    if (dirtyRects.count == dirtyRects.capacity) {
        int grown = dirtyRects.capacity == 0 ? 1 : dirtyRects.capacity * 2;
        void* storage = std::realloc(dirtyRects.rects, sizeof(ScreenRect) * grown);
        if (!storage) return;  // out of memory: the rectangle is lost, nothing else
        dirtyRects.rects = static_cast<ScreenRect*>(storage);
        dirtyRects.capacity = grown;
    }
    ScreenRect& r = dirtyRects.rects[dirtyRects.count++];
    r.x = static_cast<int16_t>(left);
    r.y = static_cast<int16_t>(top);
    r.w = static_cast<uint16_t>(rightEdge - left);
    r.h = static_cast<uint16_t>(bottomEdge - top);
}

void clearDirtyRects() {
    dirtyRects.count = 0;
}
