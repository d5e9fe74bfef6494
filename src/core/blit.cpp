#include "core/blit.h"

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

void blitPart(SDL_Surface* sheet, int sx, int sy, int w, int h, SDL_Surface* target, int x, int y) {
    if (!sheet || !target) return;
    SDL_Rect src = rect(sx, sy, w, h);
    SDL_Rect dst = rect(x, y, 0, 0);
    SDL_UpperBlit(sheet, &src, target, &dst);
}

void blitWhole(SDL_Surface* sheet, SDL_Surface* target, int x, int y) {
    if (!sheet || !target) return;
    SDL_Rect dst = rect(x, y, 0, 0);
    SDL_UpperBlit(sheet, nullptr, target, &dst);
}
