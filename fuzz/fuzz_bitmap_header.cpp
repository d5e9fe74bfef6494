// Arbitrary bytes through the bitmap header check that guards every picture
// the game loads, held against what SDL itself makes of the same bytes: a
// picture the check lets through must come out of SDL at the size the check
// read, and bytes the check cannot read as a header SDL cannot load either.
#include <SDL/SDL.h>

#include <cstdint>
#include <cstdlib>

#include "assets/files.h"

// As in fuzz_assets: SDL allocates what a header claims, and requests beyond
// the game's own limit fail like an out-of-memory.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1:max_allocation_size_mb=64";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) std::abort();
    return 0;
}

static SDL_Surface* sdlLoad(const uint8_t* data, size_t size) {
    SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
    return rw ? SDL_LoadBMP_RW(rw, 1) : nullptr;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BitmapHeader header;
    if (!readBitmapHeader(data, size, header)) {
        SDL_Surface* s = sdlLoad(data, size);
        if (s) std::abort();  // a picture the check would have refused for nothing
        return 0;
    }
    const long long w = header.width < 0 ? -header.width : header.width;
    const long long h = header.height < 0 ? -header.height : header.height;
    const bool allowed = bitmapSizeAllowed(header, IMAGE_MAX_SIDE, IMAGE_MAX_BYTES);
    if (allowed != (w <= IMAGE_MAX_SIDE && h <= IMAGE_MAX_SIDE && w * h * 4 <= IMAGE_MAX_BYTES))
        std::abort();
    if (!allowed) return 0;
    SDL_Surface* s = sdlLoad(data, size);
    if (s) {
        if (s->w != w || s->h != h) std::abort();
        SDL_FreeSurface(s);
    }
    return 0;
}
