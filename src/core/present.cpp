#include "core/present.h"

#include <cstring>
#include <vector>

#ifndef __EMSCRIPTEN__
#include <dlfcn.h>
#endif

namespace {

// The leading fields of SDL 2's surface, pixel format and rectangle, laid
// out as that library keeps them through all its 2.x versions. Only these
// are read; nothing of SDL 2 is linked, its functions are looked up in the
// copy the display library has already loaded.
struct Format2 {
    uint32_t format;
    void* palette;
    uint8_t bitsPerPixel;
    uint8_t bytesPerPixel;
    uint8_t padding[2];
    uint32_t rmask;
    uint32_t gmask;
    uint32_t bmask;
    uint32_t amask;
};

struct Surface2 {
    uint32_t flags;
    Format2* format;
    int w;
    int h;
    int pitch;
    void* pixels;
};

struct Rect2 {
    int x;
    int y;
    int w;
    int h;
};

constexpr uint32_t WINDOW_FULLSCREEN = 0x1;  // also set in desktop full screen

struct Window2 {
    void* window = nullptr;
    Surface2* (*surface)(void*) = nullptr;
    int (*updateRects)(void*, const Rect2*, int) = nullptr;
    uint32_t (*flags)(void*) = nullptr;
    SDL_Surface* target = nullptr;  // the screen surface it was opened for
};

Window2 beneath;

enum class Way { NONE, LIBRARY, DIRECT };
Way lastWay = Way::NONE;

std::vector<Rect2> rects2;

PresentCounts counts = {0, 0};

// The window's surface when rectangles of `target` can go straight to it now.
Surface2* directSurface(SDL_Surface* target) {
    if (!beneath.window || target != beneath.target) return nullptr;
    if (beneath.flags(beneath.window) & WINDOW_FULLSCREEN) return nullptr;
    Surface2* s = beneath.surface(beneath.window);
    if (!s || !s->pixels || !s->format || s->w != target->w || s->h != target->h) return nullptr;
    const SDL_PixelFormat* f = target->format;
    if (s->format->bytesPerPixel != 4 || f->BytesPerPixel != 4 || s->format->rmask != f->Rmask ||
        s->format->gmask != f->Gmask || s->format->bmask != f->Bmask)
        return nullptr;
    return s;
}

void sendDirect(SDL_Surface* target, Surface2* window, int count, const SDL_Rect* rects) {
    rects2.clear();
    const uint8_t* from = static_cast<const uint8_t*>(target->pixels);
    uint8_t* to = static_cast<uint8_t*>(window->pixels);
    for (int i = 0; i < count; ++i) {
        // Clipped again: a rectangle outside the window must not write beyond it.
        int x = rects[i].x, y = rects[i].y;
        int right = x + rects[i].w, bottom = y + rects[i].h;
        if (x < 0) x = 0;
        if (y < 0) y = 0;
        if (right > target->w) right = target->w;
        if (bottom > target->h) bottom = target->h;
        if (right <= x || bottom <= y) continue;
        const size_t bytes = static_cast<size_t>(right - x) * 4;
        for (int row = y; row < bottom; ++row)
            std::memcpy(to + static_cast<size_t>(row) * window->pitch + static_cast<size_t>(x) * 4,
                        from + static_cast<size_t>(row) * target->pitch + static_cast<size_t>(x) * 4, bytes);
        rects2.push_back(Rect2{x, y, right - x, bottom - y});
    }
    if (!rects2.empty()) beneath.updateRects(beneath.window, rects2.data(), static_cast<int>(rects2.size()));
}

}  // namespace

bool openDirectPresent(SDL_Surface* target) {
    closeDirectPresent();
#ifdef __EMSCRIPTEN__
    (void)target;
    return false;
#else
    if (!target || !target->pixels || target->format->BytesPerPixel != 4) return false;
    // The display library over SDL 2 names its window this way; the classic
    // library has no such function and answers nothing.
    using GetWindow = void* (*)();
    GetWindow getWindow = reinterpret_cast<GetWindow>(SDL_GL_GetProcAddress("SDL12COMPAT_GetWindow"));
    if (!getWindow) return false;
    void* window = getWindow();
    // Only the SDL 2 the display library has loaded already: none is loaded here.
    void* library = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (!window || !library) return false;
    Window2 found;
    found.window = window;
    found.surface = reinterpret_cast<Surface2* (*)(void*)>(dlsym(library, "SDL_GetWindowSurface"));
    found.updateRects = reinterpret_cast<int (*)(void*, const Rect2*, int)>(dlsym(library, "SDL_UpdateWindowSurfaceRects"));
    found.flags = reinterpret_cast<uint32_t (*)(void*)>(dlsym(library, "SDL_GetWindowFlags"));
    found.target = target;
    // The handle stays open: the library stays loaded as long as the display library anyway.
    if (!found.surface || !found.updateRects || !found.flags) return false;
    beneath = found;
    return directSurface(target) != nullptr;
#endif
}

void closeDirectPresent() {
    beneath = Window2{};
    lastWay = Way::NONE;
}

void presentRects(SDL_Surface* target, int count, SDL_Rect* rects) {
    if (!target) return;
    Surface2* window = directSurface(target);
    const Way way = window ? Way::DIRECT : Way::LIBRARY;
    ++(window ? counts.direct : counts.library);
    if (way == lastWay) {
        if (window)
            sendDirect(target, window, count, rects);
        else
            SDL_UpdateRects(target, count, rects);
        return;
    }
    // The way changed: the whole window goes out the new way (also in the
    // first frame that goes out directly). Coming back from the library, it
    // shows its frame at once first, so that no present it still has pending
    // can later cover what goes out directly.
    SDL_Rect all = {0, 0, static_cast<Uint16>(target->w), static_cast<Uint16>(target->h)};
    if (!window)
        SDL_UpdateRects(target, lastWay == Way::NONE ? count : 1, lastWay == Way::NONE ? rects : &all);
    else {
        if (lastWay == Way::LIBRARY) SDL_UpdateRects(target, 1, &all);
        sendDirect(target, window, 1, &all);
    }
    lastWay = way;
}

void presentWhole(SDL_Surface* target) {
    if (!target) return;
    SDL_Rect all = {0, 0, static_cast<Uint16>(target->w), static_cast<Uint16>(target->h)};
    presentRects(target, 1, &all);
}

bool presentedDirectly() {
    return lastWay == Way::DIRECT;
}

PresentCounts presentCounts() {
    return counts;
}

bool directWindowPixels(WindowPixels& out) {
    if (!beneath.window) return false;
    Surface2* s = beneath.surface(beneath.window);
    if (!s || !s->pixels) return false;
    out = WindowPixels{static_cast<const uint32_t*>(s->pixels), s->pitch, s->w, s->h};
    return true;
}
