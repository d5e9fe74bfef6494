// The game's whole state: settings, board grids, players, entity lists, round,
// shell and menu flags, and the loaded surfaces and sounds. Everything here is
// global and lives for the whole process; only the main thread touches it.
#pragma once

#include <SDL/SDL.h>
#include <cstdint>
#include <list>
#include <vector>

#include "assets/audio.h"

constexpr int TILE_SIZE = 32;
constexpr int BOARD_COLS = 20;
constexpr int BOARD_ROWS = 15;
constexpr int SCREEN_W = 640;
constexpr int SCREEN_H = 480;
constexpr int TICK_MS = 20;

constexpr int CELL_EMPTY = 0;
constexpr int CELL_BLOCK = 1;
constexpr int CELL_WALL = 2;

constexpr int PLAYER_COUNT_MAX = 4;
constexpr int KEYS_PER_PLAYER = 5;  // Left, Right, Up, Down, Fire
enum KeyAction { KEY_LEFT = 0, KEY_RIGHT, KEY_UP, KEY_DOWN, KEY_FIRE };

// Four players' five key codes each (SDL 1.2 key symbols).
struct KeyBindings {
    int32_t keys[PLAYER_COUNT_MAX][KEYS_PER_PLAYER];
};

extern const KeyBindings DEFAULT_KEY_BINDINGS;

// The options record. The field order is the order of the "config" file.
struct Settings {
    KeyBindings keyBindings;
    int32_t bombCount;
    int32_t bombPower;
    int32_t fuseTicks;
    int32_t moveSpeed;
    int32_t lives;
    int32_t bonusChance;
    int32_t autofireTicks;
    int32_t ghostModeTicks;
    int32_t noBombsTicks;
    int32_t keySwapTicks;
    int32_t playerCount;
    int32_t cpuPlayerCount;
    int32_t tileSet;
    int32_t playerSet;
    int32_t bonusSet;
    bool audioEnabled;  // not stored in "config"
};

Settings defaultSettings();
extern Settings settings;

// Board grids, indexed [row][column].
extern int32_t tileMap[BOARD_ROWS][BOARD_COLS];
extern uint8_t dangerMap[BOARD_ROWS][BOARD_COLS];

class Player;
class Bomb;
class Bonus;

extern Player players[PLAYER_COUNT_MAX];
// How many of the four take part: settings.playerCount kept within 0..4.
int activePlayerCount();
// Entities are held by value. Remove them one at a time with erase() or
// pop_front(), never with clear(): a bomb's destructor walks bombList to keep
// the danger marks of the other bombs, so the list must stay whole meanwhile.
extern std::list<Bomb> bombList;
extern std::list<Bonus> bonusList;

// Round flags.
extern bool roundActive;
extern bool lookSet2;
extern bool lookSet3;

// Shell and menu state.
extern bool menuActive;
extern bool menuFullRedraw;
extern int32_t idleFrames;
extern bool quitRequested;
extern bool anyKeyPressed;
extern bool returnPressed;
extern bool leftPressed;
extern bool rightPressed;
extern bool escapePressed;
extern bool awaitingKey;
extern int32_t menuCursor;
extern int32_t menuPage;
extern int32_t logoFrame;
extern int32_t keyMenuPlayer;
extern uint32_t keyRepeatAt;
extern int32_t lastKeySym;

// Display and input.
extern SDL_Surface* screen;
extern Uint8* keyState;  // SDL_GetKeyState(NULL), indexed by SDL key code

// Surfaces (loaded at start-up, freed at shutdown).
extern std::vector<SDL_Surface*> tileSetSheets;
extern std::vector<SDL_Surface*> playerSetSheets;
extern SDL_Surface* playerSheets[PLAYER_COUNT_MAX];
extern std::vector<SDL_Surface*> bombSheets;
extern SDL_Surface* explosionSheet;
extern std::vector<SDL_Surface*> bonusSetSheets;
extern SDL_Surface* kurapSheet;
extern SDL_Surface* kurabSheet;
extern SDL_Surface* auraSheet;
extern SDL_Surface* warningSheet;
extern SDL_Surface* scoreSurface;
extern SDL_Surface* logoSheet;
extern SDL_Surface* fontSheet;
extern SDL_Surface* selectSheet;

// Sounds.
extern std::vector<SoundClip> bonusSounds;
extern std::vector<SoundClip> bombSounds;
extern SoundClip startSound;

// Puts every global above back to its start-of-process value (settings to
// their defaults, grids to zero, lists emptied, flags as at start). Used by
// the tests and the soak driver; the game itself never calls it.
void resetGlobalState();
