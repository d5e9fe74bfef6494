/*
 * Holds the start-up values of the shell's globals: the menu is active on its main page, and
 * surfaces and sounds stay null or empty until loaded. A failed static_assert stops the build if
 * the default key numbers differ from SDL's.
 */
#include "core/state.h"

#include <cstdlib>
#include <cstring>

#include "core/limits.h"

// The default keys are written as numbers where the display library is not
// at hand (core/settings.cpp); they are its key symbols.
static_assert(SDL_KEY_LEFT == SDLK_LEFT && SDL_KEY_RIGHT == SDLK_RIGHT && SDL_KEY_UP == SDLK_UP &&
                  SDL_KEY_DOWN == SDLK_DOWN && SDL_KEY_RCTRL == SDLK_RCTRL && SDL_KEY_KP0 == SDLK_KP0 &&
                  SDL_KEY_KP4 == SDLK_KP4 && SDL_KEY_KP5 == SDLK_KP5 && SDL_KEY_KP6 == SDLK_KP6 &&
                  SDL_KEY_KP8 == SDLK_KP8 && 'a' == SDLK_a,
              "the default keys are SDL 1.2 key symbols");

bool menuActive = true;
bool menuFullRedraw = true;
// Starting at the threshold makes attractShowing() true at once, without 500 idle frames first.
int32_t idleFrames = ATTRACT_AFTER;
bool quitRequested = false;
bool anyKeyPressed = false;
bool returnPressed = false;
bool leftPressed = false;
bool rightPressed = false;
bool escapePressed = false;
bool awaitingKey = false;
int32_t menuCursor = 0;
int32_t menuPage = MENU_MAIN;
int32_t logoFrame = 0;
int32_t keyMenuPlayer = 0;
uint32_t keyRepeatAt = NO_KEY_REPEAT;
int32_t lastKeySym = 0;
bool matchPaused = false;

SDL_Surface* screen = nullptr;
// SDL owns the array this will point to, so it must never be freed.
Uint8* keyState = nullptr;

bool attractShowing() {
    return idleFrames >= ATTRACT_AFTER;
}


std::vector<SDL_Surface*> tileSetSheets;
std::vector<SDL_Surface*> playerSetSheets;
SDL_Surface* kurapSheet = nullptr;
SDL_Surface* scoreSurface = nullptr;
SDL_Surface* logoSheet = nullptr;
SDL_Surface* fontSheet = nullptr;
SDL_Surface* selectSheet = nullptr;

Uint32 colourKey(const SDL_PixelFormat* format) {
    // The packed value depends on the pixel format, so take the key from the format of the surface
    // it is used on.
    return SDL_MapRGB(format, 255, 0, 255);
}



std::vector<SoundClip> bonusSounds;
std::vector<SoundClip> bombSounds;
SoundClip startSound;
