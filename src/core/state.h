// The game's whole state: settings, board grids, players, entity lists, round,
// shell and menu flags, and the loaded surfaces and sounds. Everything here is
// global and lives for the whole process; only the main thread touches it.
#pragma once

#include <SDL/SDL.h>
#include <cstdint>
#include <list>
#include <vector>

// A sound clip, converted once at load time to the device format (assets/audio.h).
typedef SDL_AudioCVT SoundClip;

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
    int32_t cpuLevel;   // CPU_LEVEL_CLASSIC or CPU_LEVEL_SMART; after the first 140 bytes
    bool audioEnabled;  // the sound switch ("Audio")
};

// How the CPU players decide: the plain reactive way, or looking ahead.
constexpr int32_t CPU_LEVEL_CLASSIC = 0;
constexpr int32_t CPU_LEVEL_SMART = 1;
constexpr int32_t CPU_LEVEL_COUNT = 2;

Settings defaultSettings();
extern Settings settings;

// The range of each setting that Left and Right step through on the options
// page and that a "config" file is brought into: lower bounds are the menu's
// own, the upper ones the caps of core/limits.h (or 100 for a percentage).
struct SettingBounds {
    int32_t Settings::*field;
    int32_t low;
    int32_t high;
};
constexpr int BOUNDED_SETTING_COUNT = 10;
// In the order of the options page: moveSpeed, bombCount, bombPower,
// fuseTicks, lives, bonusChance, autofireTicks, ghostModeTicks, noBombsTicks,
// keySwapTicks.
extern const SettingBounds BOUNDED_SETTINGS[BOUNDED_SETTING_COUNT];

// The state of the match in play. A match is one value (struct Match,
// match/match.h: the board, the players, the bombs and bonuses, the round
// flags, the generator); the names below are its parts in the one live
// match, liveMatch, which every tick and every drawing works on.

// Board grids, indexed [row][column].
extern int32_t (&tileMap)[BOARD_ROWS][BOARD_COLS];
// 1 where a flame will burn or burns: the cell lies in the cross of a listed
// bomb. Kept from dangerCount, the number of listed bombs whose cross holds the
// cell, so that a bomb leaving the list clears only what no other bomb marks.
extern uint8_t (&dangerMap)[BOARD_ROWS][BOARD_COLS];
extern uint16_t (&dangerCount)[BOARD_ROWS][BOARD_COLS];

class Player;
class Bomb;
class BombList;
class Bonus;

extern Player (&players)[PLAYER_COUNT_MAX];
// How many of the four take part: settings.playerCount kept within 0..4.
int activePlayerCount();
// Entities are held by value. A bomb leaves the board through erase(),
// pop_front() or pop_back() of bombList, which give its owner the bomb back
// and take back its danger marks.
extern BombList& bombList;
extern std::list<Bonus>& bonusList;

// Round flags.
extern bool& roundActive;  // a round is being played; false once its results table shows
extern bool& lookSet2;     // the silly look: every figure walks in strip 2 of its sheet
extern bool& lookSet3;     // the other silly look: strip 3, and bombs drawn from kurabSheet

// The menu pages that menuPage selects.
enum MenuPage { MENU_MAIN = 0, MENU_OPTIONS = 1, MENU_KEYS = 2, MENU_NETWORK = 3 };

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

// A player's sheet: three strips of 128 x 160 side by side (the set's
// figures, the same again for the silly look, the kurap figures), each a grid
// of 32 x 32 frames four across and five down.
constexpr int PLAYER_STRIP_W = 128;
constexpr int PLAYER_SHEET_W = 3 * PLAYER_STRIP_W;
constexpr int PLAYER_SHEET_H = 160;
// The results table: 31 glyphs of 18 pixels across, 6 lines of 26.
constexpr int SCORE_W = 31 * 18;
constexpr int SCORE_H = 6 * 26;

// Surfaces (loaded at start-up, freed at shutdown).
extern std::vector<SDL_Surface*> tileSetSheets;
extern std::vector<SDL_Surface*> playerSetSheets;
extern SDL_Surface* playerSheets[PLAYER_COUNT_MAX];
extern std::vector<SDL_Surface*> bombSheets;
extern SDL_Surface* explosionSheet;
extern std::vector<SDL_Surface*> bonusSetSheets;
extern SDL_Surface* kurapSheet;  // the figures of the third strip of every player sheet
extern SDL_Surface* kurabSheet;  // the bomb sheet of every bomb while lookSet3 holds
extern SDL_Surface* auraSheet;
extern SDL_Surface* warningSheet;
extern SDL_Surface* scoreSurface;
extern SDL_Surface* logoSheet;
extern SDL_Surface* fontSheet;
extern SDL_Surface* selectSheet;

// An index brought into a list of `count` entries: below 0 the first, past
// the end the last (0 for an empty list).
int32_t fitIndex(int32_t index, size_t count);
// The sheet of a graphics set chosen by `index`, brought into the list as
// fitIndex does; null for an empty list.
SDL_Surface* chosenSheet(const std::vector<SDL_Surface*>& sheets, int32_t index);

// Sounds.
extern std::vector<SoundClip> bonusSounds;
extern std::vector<SoundClip> bombSounds;
extern SoundClip startSound;

// Puts every global above back to its start-of-process value (settings to
// their defaults, grids to zero, lists emptied, flags as at start). Used by
// the tests and the soak driver; the game itself never calls it.
void resetGlobalState();
