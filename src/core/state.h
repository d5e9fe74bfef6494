// The game's whole state: the match's (core/settings.h), the shell and menu
// flags, the display, and the loaded surfaces and sounds. Everything here is
// global and lives for the whole process; only the main thread touches it.
#pragma once

#include <SDL/SDL.h>
#include <cstdint>
#include <vector>

// A sound clip, converted once at load time to the device format (assets/audio.h).
typedef SDL_AudioCVT SoundClip;

#include "core/settings.h"
#include "core/sheets.h"

// The menu pages that menuPage selects.
enum MenuPage { MENU_MAIN = 0, MENU_OPTIONS = 1, MENU_KEYS = 2, MENU_NETWORK = 3, MENU_REPLAYS = 4 };

// Idle menu frames after which the attract logo shows (10 seconds); it shows
// while idleFrames is at least this.
constexpr int32_t ATTRACT_AFTER = 500;

// Shell and menu state.
extern bool menuActive;
extern bool menuFullRedraw;
extern int32_t idleFrames;
// True while the attract logo is showing.
bool attractShowing();
extern bool quitRequested;
extern bool anyKeyPressed;
extern bool returnPressed;
extern bool leftPressed;
extern bool rightPressed;
extern bool escapePressed;
extern bool awaitingKey;
extern int32_t menuCursor;
extern int32_t menuPage;  // one of MenuPage
extern int32_t logoFrame;
extern int32_t keyMenuPlayer;
extern uint32_t keyRepeatAt;
// keyRepeatAt while no press of Left or Right is waiting for its repeat.
constexpr uint32_t NO_KEY_REPEAT = 0xFFFFFFFFu;
extern int32_t lastKeySym;
// A match in play is paused: no tick runs and its clock stands still.
extern bool matchPaused;

// Display and input.
extern SDL_Surface* screen;
extern Uint8* keyState;  // SDL_GetKeyState(NULL), indexed by SDL key code

// Every sheet is keyed on magenta (255, 0, 255): those pixels are not drawn.
// The colour key's value in a surface format.
Uint32 colourKey(const SDL_PixelFormat* format);

// The results table: 31 glyphs of 18 pixels across, 6 lines of 26.
constexpr int SCORE_W = 31 * 18;
constexpr int SCORE_H = 6 * 26;

// Surfaces (loaded at start-up, freed at shutdown); the sheets the match
// hands on to its sprites are in core/sheets.h.
extern std::vector<SDL_Surface*> tileSetSheets;
extern std::vector<SDL_Surface*> playerSetSheets;
extern SDL_Surface* kurapSheet;  // the figures of the third strip of every player sheet
extern SDL_Surface* scoreSurface;
extern SDL_Surface* logoSheet;
extern SDL_Surface* fontSheet;
extern SDL_Surface* selectSheet;

// Sounds.
extern std::vector<SoundClip> bonusSounds;
extern std::vector<SoundClip> bombSounds;
extern SoundClip startSound;
