// Arbitrary bytes as a bitmap and as a WAV file: loading must fail cleanly or
// give a usable surface or clip, never crash.
#include <SDL/SDL.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "assets/assets.h"
#include "assets/audio.h"
#include "assets/files.h"
#include "core/state.h"
#include "render/text.h"

static char bmpPath[64];
static char wavPath[64];

static bool writeFile(const char* path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// SDL allocates what a bitmap or WAV header claims before it reads the data,
// so a few bytes can ask for gigabytes, and under AddressSanitizer every such
// request costs its shadow memory. The game's sheets and clips are far below
// 64 MB: bigger requests fail as a plain out-of-memory would, which the
// loaders must take like any other failure.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1:max_allocation_size_mb=64";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) std::abort();
    screen = SDL_SetVideoMode(640, 480, 32, SDL_SWSURFACE);
    if (!screen) std::abort();
    std::snprintf(bmpPath, sizeof bmpPath, "/tmp/vorteling-fuzz-%d.bmp", static_cast<int>(getpid()));
    std::snprintf(wavPath, sizeof wavPath, "/tmp/vorteling-fuzz-%d.wav", static_cast<int>(getpid()));
    std::atexit([] {
        std::remove(bmpPath);
        std::remove(wavPath);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Each input is loaded as if at a fresh start (everything is freed below).
    assetBytesLoaded = 0;
    if (writeFile(bmpPath, data, size)) {
        SDL_Surface* s = loadImage(bmpPath);
        if (s) {
            // Use it as the font: text drawing must cope with any sheet size.
            SDL_Surface* old = fontSheet;
            fontSheet = s;
            drawText("Vorteling 123 !%\n~", 10, 10, screen);
            fontSheet = old;
            SDL_FreeSurface(s);
        }
    }
    if (writeFile(wavPath, data, size)) {
        SoundClip clip;
        if (loadSound(wavPath, clip)) std::free(clip.buf);
    }
    return 0;
}
