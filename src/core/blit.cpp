/*
 * Paints sheets onto surfaces and hands changed rectangles to the display. A blit to the screen is
 * queued in paintList while that is set; otherwise it is done at once and its area goes through
 * notePainted into paintedRects. flushDirtyRects works from a separate list, dirtyRects, which the
 * blits here do not add to.
 */
#include "core/blit.h"

#include <algorithm>
#include <cstdlib>

#include "core/dirty.h"
#include "core/present.h"
#include "core/state.h"

namespace {

SDL_Rect rect(int x, int y, int w, int h) {
    SDL_Rect r;
    r.x = static_cast<Sint16>(x);
    r.y = static_cast<Sint16>(y);
    r.w = static_cast<Uint16>(w);
    r.h = static_cast<Uint16>(h);
    return r;
}

}  // namespace

PaintedRects paintedRects = {{}, 0, false};
std::vector<PaintOp>* paintList = nullptr;

void notePainted(SDL_Surface* target, int x, int y, int w, int h) {
    if (!target || target != screen) return;
    const int left = std::max(x, 0);
    const int top = std::max(y, 0);
    const int right = std::min(x + w, target->w);
    const int bottom = std::min(y + h, target->h);
    if (right <= left || bottom <= top) return;
    // A line of text comes glyph by glyph: a rectangle that continues the last
    // one on the same rows is joined to it.
    if (paintedRects.count > 0) {
        // With the last rectangle at x 100 and 8 wide, a glyph 8 wide at 108 on the same rows
        // makes it 16 wide. Joining comes before the capacity test, so it still works when the
        // array is full.
        SDL_Rect& last = paintedRects.rects[paintedRects.count - 1];
        if (last.y == top && last.h == bottom - top && last.x + last.w == left) {
            last.w = static_cast<Uint16>(right - last.x);
            return;
        }
    }
    if (paintedRects.count == PAINTED_RECTS_MAX) {
        paintedRects.overflowed = true;
        return;
    }
    paintedRects.rects[paintedRects.count++] = rect(left, top, right - left, bottom - top);
}

void blitPart(SDL_Surface* sheet, int sx, int sy, int w, int h, SDL_Surface* target, int x, int y) {
    if (!sheet || !target) return;
    if (paintList && target == screen) {
        // The entry keeps the sheet's pointer, not its pixels, so the sheet must live until the
        // list is painted.
        paintList->push_back(PaintOp{sheet, rect(sx, sy, w, h), static_cast<Sint16>(x), static_cast<Sint16>(y)});
        return;
    }
    SDL_Rect src = rect(sx, sy, w, h);
    SDL_Rect dst = rect(x, y, 0, 0);
    SDL_UpperBlit(sheet, &src, target, &dst);
    // SDL writes the clipped rectangle back into dst, so the area is noted from the arguments,
    // which notePainted clips itself.
    notePainted(target, x, y, w, h);
}

void blitWhole(SDL_Surface* sheet, SDL_Surface* target, int x, int y) {
    if (!sheet || !target) return;
    if (paintList && target == screen) {
        paintList->push_back(PaintOp{sheet, rect(0, 0, sheet->w, sheet->h), static_cast<Sint16>(x), static_cast<Sint16>(y)});
        return;
    }
    SDL_Rect dst = rect(x, y, 0, 0);
    SDL_UpperBlit(sheet, nullptr, target, &dst);
    notePainted(target, x, y, sheet->w, sheet->h);
}

void flushDirtyRects(SDL_Surface* target) {
    if (dirtyRects.count == 0) return;
    // The library's rectangles, copied field by field; the storage is kept
    // (and never freed, like the list's own), so that this works at any time.
    static SDL_Rect* out = nullptr;
    static int outCapacity = 0;
    if (dirtyRects.count > outCapacity) {
        // Sized by the list's capacity rather than its count, so this buffer grows only after the
        // list has.
        void* grown = std::realloc(out, sizeof(SDL_Rect) * static_cast<size_t>(dirtyRects.capacity));
        if (!grown) {
            // The old block is still valid after a failed realloc; this batch is dropped without
            // being presented.
            dirtyRects.count = 0;
            return;
        }
        out = static_cast<SDL_Rect*>(grown);
        outCapacity = dirtyRects.capacity;
    }
    for (int i = 0; i < dirtyRects.count; ++i) {
        const ScreenRect& r = dirtyRects.rects[i];
        out[i].x = r.x;
        out[i].y = r.y;
        out[i].w = r.w;
        out[i].h = r.h;
    }
    if (target) presentRects(target, dirtyRects.count, out);
    dirtyRects.count = 0;
}
