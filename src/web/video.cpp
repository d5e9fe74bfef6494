// The page's surfaces. The browser's SDL keeps its surfaces as canvases and
// ignores colour keys, which every sprite of the game relies on, so the page
// keeps its own: plain 32-bit pixel memory, blitted and filled here exactly as
// the native library does, and the screen surface copied into the page's
// canvas where the game reports changes.
#include <SDL/SDL.h>
#include <emscripten.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// A surface with the colour key beside it (the browser's pixel format record
// has no room for one).
struct WebSurface {
    SDL_Surface surface;
    SDL_PixelFormat format;
    bool keyed;
    Uint32 key;
};

// Bytes in memory order R, G, B, A: the order of the canvas's image data.
constexpr Uint32 R_MASK = 0x000000FF, G_MASK = 0x0000FF00, B_MASK = 0x00FF0000, A_MASK = 0xFF000000;

WebSurface* webOf(SDL_Surface* s) { return reinterpret_cast<WebSurface*>(s); }

int shiftOf(Uint32 mask) {
    if (!mask) return 0;
    int shift = 0;
    while (!(mask & 1)) mask >>= 1, ++shift;
    return shift;
}

int lossOf(Uint32 mask) {
    int bits = 0;
    for (Uint32 m = mask >> shiftOf(mask); m & 1; m >>= 1) ++bits;
    return mask ? 8 - bits : 8;
}

void setFormat(SDL_PixelFormat& f, int bits, Uint32 r, Uint32 g, Uint32 b, Uint32 a) {
    std::memset(&f, 0, sizeof f);
    f.BitsPerPixel = static_cast<Uint8>(bits);
    f.BytesPerPixel = static_cast<Uint8>((bits + 7) / 8);
    f.Rmask = r, f.Gmask = g, f.Bmask = b, f.Amask = a;
    f.Rshift = static_cast<Uint8>(shiftOf(r)), f.Gshift = static_cast<Uint8>(shiftOf(g));
    f.Bshift = static_cast<Uint8>(shiftOf(b)), f.Ashift = static_cast<Uint8>(shiftOf(a));
    f.Rloss = static_cast<Uint8>(lossOf(r)), f.Gloss = static_cast<Uint8>(lossOf(g));
    f.Bloss = static_cast<Uint8>(lossOf(b)), f.Aloss = static_cast<Uint8>(lossOf(a));
    f.refcount = 1;
}

SDL_Surface* screenSurface = nullptr;

// The rectangle of `r` (the whole surface for null) inside the surface.
bool clipTo(const SDL_Surface* s, const SDL_Rect* r, int& x, int& y, int& w, int& h) {
    if (r) {
        x = r->x, y = r->y, w = r->w, h = r->h;
    } else {
        x = 0, y = 0, w = s->w, h = s->h;
    }
    if (x < 0) w += x, x = 0;
    if (y < 0) h += y, y = 0;
    if (x + w > s->w) w = s->w - x;
    if (y + h > s->h) h = s->h - y;
    return w > 0 && h > 0;
}

}  // namespace

// Shows the rectangle (x, y, w, h) of the screen in the canvas. The canvas
// reads the screen's pixels where they are, through an image over the
// game's memory (made anew should that memory grow); the screen's pixels are
// in the canvas's byte order and opaque.
EM_JS(void, webPresent, (const void* pixels, int pitch, int height, int x, int y, int w, int h), {
    var canvas = Module['canvas'];
    if (!canvas) return;
    if (!Module.webFirstFrameAt) Module.webFirstFrameAt = performance.now();
    if (!Module.webContext) Module.webContext = canvas.getContext('2d', {alpha: false});
    var view = Module.webScreenImage;
    if (!view || view.data.buffer !== HEAPU8.buffer || Module.webScreenAt !== pixels) {
        var bytes = new Uint8ClampedArray(HEAPU8.buffer, pixels, pitch * height);
        view = Module.webScreenImage = new ImageData(bytes, pitch >> 2, height);
        Module.webScreenAt = pixels;
    }
    Module.webContext.putImageData(view, 0, 0, x, y, w, h);
});

EM_JS(void, webSizeCanvas, (int w, int h), {
    var canvas = Module['canvas'];
    if (!canvas) return;
    canvas.width = w;
    canvas.height = h;
    Module.webContext = null;
});

extern "C" {

SDL_Surface* SDL_CreateRGBSurface(Uint32 flags, int width, int height, int depth, Uint32 Rmask,
                                  Uint32 Gmask, Uint32 Bmask, Uint32 Amask) {
    if (width < 0 || height < 0 || (depth != 32 && depth != 24)) return nullptr;
    WebSurface* web = new (std::nothrow) WebSurface;
    if (!web) return nullptr;
    std::memset(web, 0, sizeof *web);
    if (!Rmask && !Gmask && !Bmask) Rmask = R_MASK, Gmask = G_MASK, Bmask = B_MASK;
    setFormat(web->format, depth, Rmask, Gmask, Bmask, Amask);
    SDL_Surface& s = web->surface;
    s.flags = flags & ~SDL_SRCCOLORKEY;
    s.format = &web->format;
    s.w = width;
    s.h = height;
    s.pitch = (width * web->format.BytesPerPixel + 3) & ~3;
    s.pixels = std::calloc(static_cast<size_t>(s.pitch) * (height ? height : 1), 1);
    if (!s.pixels) {
        delete web;
        return nullptr;
    }
    s.clip_rect = {0, 0, width, height};
    s.refcount = 1;
    return &s;
}

void SDL_FreeSurface(SDL_Surface* s) {
    if (!s || s == screenSurface) return;
    std::free(s->pixels);
    delete webOf(s);
}

SDL_Surface* SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags) {
    if (!screenSurface) {
        // Opaque pixels in the canvas's order: every colour the game maps
        // carries a full alpha byte, so the canvas can show them as they are.
        screenSurface = SDL_CreateRGBSurface(flags, width, height, 32, R_MASK, G_MASK, B_MASK, A_MASK);
        if (!screenSurface) return nullptr;
    }
    webSizeCanvas(width, height);
    return screenSurface;
}

Uint32 SDL_MapRGB(const SDL_PixelFormat* f, Uint8 r, Uint8 g, Uint8 b) {
    return (static_cast<Uint32>(r >> f->Rloss) << f->Rshift) |
           (static_cast<Uint32>(g >> f->Gloss) << f->Gshift) |
           (static_cast<Uint32>(b >> f->Bloss) << f->Bshift) | f->Amask;
}

int SDL_SetColorKey(SDL_Surface* s, int flag, Uint32 key) {
    if (!s) return -1;
    WebSurface* web = webOf(s);
    web->keyed = (flag & SDL_SRCCOLORKEY) != 0;
    web->key = key;
    if (web->keyed) s->flags |= SDL_SRCCOLORKEY;
    else s->flags &= ~SDL_SRCCOLORKEY;
    return 0;
}

int SDL_LockSurface(SDL_Surface* s) { return s ? 0 : -1; }
void SDL_UnlockSurface(SDL_Surface*) {}

int SDL_FillRect(SDL_Surface* dst, const SDL_Rect* rect, Uint32 colour) {
    if (!dst) return -1;
    int x, y, w, h;
    if (!clipTo(dst, rect, x, y, w, h)) return 0;
    const int bpp = dst->format->BytesPerPixel;
    for (int row = 0; row < h; ++row) {
        Uint8* p = static_cast<Uint8*>(dst->pixels) + (y + row) * dst->pitch + x * bpp;
        for (int col = 0; col < w; ++col, p += bpp) std::memcpy(p, &colour, bpp);
    }
    return 0;
}

// Blits as the native library does: the source rectangle clipped to the
// source, the destination clipped to the target with the source moved along;
// `dstrect` gets the rectangle that was drawn. Both surfaces are in the
// screen's format here (SDL_DisplayFormat) except freshly loaded pictures,
// which are only ever converted, never blitted.
int SDL_UpperBlit(SDL_Surface* src, const SDL_Rect* srcrect, SDL_Surface* dst, SDL_Rect* dstrect) {
    if (!src || !dst) return -1;
    int sx = 0, sy = 0, w = src->w, h = src->h;
    if (srcrect) {
        sx = srcrect->x, sy = srcrect->y, w = srcrect->w, h = srcrect->h;
        if (sx < 0) w += sx, sx = 0;
        if (sy < 0) h += sy, sy = 0;
        if (sx + w > src->w) w = src->w - sx;
        if (sy + h > src->h) h = src->h - sy;
    }
    int dx = dstrect ? dstrect->x : 0, dy = dstrect ? dstrect->y : 0;
    if (srcrect) {
        // The destination moves with what was cut off the source's top left.
        dx += sx - srcrect->x;
        dy += sy - srcrect->y;
    }
    const SDL_Rect& clip = dst->clip_rect;
    if (dx < clip.x) sx += clip.x - dx, w -= clip.x - dx, dx = clip.x;
    if (dy < clip.y) sy += clip.y - dy, h -= clip.y - dy, dy = clip.y;
    if (dx + w > clip.x + clip.w) w = clip.x + clip.w - dx;
    if (dy + h > clip.y + clip.h) h = clip.y + clip.h - dy;
    if (w <= 0 || h <= 0) {
        if (dstrect) dstrect->w = dstrect->h = 0;
        return 0;
    }
    if (dstrect) *dstrect = {dx, dy, w, h};
    const WebSurface* web = webOf(src);
    const int bpp = src->format->BytesPerPixel;
    if (bpp != 4 || dst->format->BytesPerPixel != 4) return -1;
    for (int row = 0; row < h; ++row) {
        const Uint32* from =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(src->pixels) + (sy + row) * src->pitch) + sx;
        Uint32* to = reinterpret_cast<Uint32*>(static_cast<Uint8*>(dst->pixels) + (dy + row) * dst->pitch) + dx;
        if (!web->keyed) {
            std::memcpy(to, from, static_cast<size_t>(w) * 4);
            continue;
        }
        // The key is compared on the colour bits only, as natively.
        const Uint32 colourBits = src->format->Rmask | src->format->Gmask | src->format->Bmask;
        const Uint32 key = web->key & colourBits;
        for (int col = 0; col < w; ++col)
            if ((from[col] & colourBits) != key) to[col] = from[col];
    }
    return 0;
}

// A copy in the screen's format: 24-bit pictures get one byte more a pixel,
// channels are moved to the screen's places.
SDL_Surface* SDL_DisplayFormat(SDL_Surface* s) {
    if (!s || !screenSurface) return nullptr;
    const SDL_PixelFormat* sf = screenSurface->format;
    SDL_Surface* out = SDL_CreateRGBSurface(0, s->w, s->h, 32, sf->Rmask, sf->Gmask, sf->Bmask, sf->Amask);
    if (!out) return nullptr;
    const SDL_PixelFormat* f = s->format;
    const int bpp = f->BytesPerPixel;
    for (int y = 0; y < s->h; ++y) {
        const Uint8* from = static_cast<const Uint8*>(s->pixels) + y * s->pitch;
        Uint32* to = reinterpret_cast<Uint32*>(static_cast<Uint8*>(out->pixels) + y * out->pitch);
        for (int x = 0; x < s->w; ++x, from += bpp) {
            Uint32 v = 0;
            std::memcpy(&v, from, bpp);
            const Uint8 r = static_cast<Uint8>((v & f->Rmask) >> f->Rshift << f->Rloss);
            const Uint8 g = static_cast<Uint8>((v & f->Gmask) >> f->Gshift << f->Gloss);
            const Uint8 b = static_cast<Uint8>((v & f->Bmask) >> f->Bshift << f->Bloss);
            to[x] = SDL_MapRGB(out->format, r, g, b);
        }
    }
    return out;
}

void SDL_UpdateRects(SDL_Surface* s, int count, SDL_Rect* rects) {
    if (!s) return;
    for (int i = 0; i < count; ++i) {
        int x, y, w, h;
        if (clipTo(s, &rects[i], x, y, w, h)) webPresent(s->pixels, s->pitch, s->h, x, y, w, h);
    }
}

void SDL_UpdateRect(SDL_Surface* s, Sint32 x, Sint32 y, Uint32 w, Uint32 h) {
    if (!s) return;
    SDL_Rect r = {x, y, static_cast<int>(w), static_cast<int>(h)};
    if (!x && !y && !w && !h) r = {0, 0, s->w, s->h};
    SDL_UpdateRects(s, 1, &r);
}

int SDL_Flip(SDL_Surface* s) {
    if (!s) return -1;
    webPresent(s->pixels, s->pitch, s->h, 0, 0, s->w, s->h);
    return 0;
}

// The page has no window icon: the icon is loaded (and checked) all the same.
void SDL_WM_SetIcon(SDL_Surface*, Uint8*) {}

}  // extern "C"
