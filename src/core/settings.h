// What the match and everything under it share, with no display, sound or
// device in it: the board's geometry, the settings with their bounds and
// defaults, and the names of the live match's parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <vector>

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

// Four players' five key codes each (SDL 1.2 key symbols, as "config" keeps
// them; core/bindings.h also has pad inputs).
struct KeyBindings {
    int32_t keys[PLAYER_COUNT_MAX][KEYS_PER_PLAYER];
};

// The SDL 1.2 key symbols of the default keys that are not plain letters.
// The page's SDL numbers them its own way (core/keymap.h); its header is
// there in every file of the page's build.
#ifdef __EMSCRIPTEN__
constexpr int32_t SDL_KEY_UP = SDLK_UP, SDL_KEY_DOWN = SDLK_DOWN, SDL_KEY_RIGHT = SDLK_RIGHT, SDL_KEY_LEFT = SDLK_LEFT;
constexpr int32_t SDL_KEY_RCTRL = SDLK_RCTRL;
constexpr int32_t SDL_KEY_KP0 = SDLK_KP0, SDL_KEY_KP4 = SDLK_KP4, SDL_KEY_KP5 = SDLK_KP5, SDL_KEY_KP6 = SDLK_KP6,
                  SDL_KEY_KP8 = SDLK_KP8;
#else
constexpr int32_t SDL_KEY_UP = 273, SDL_KEY_DOWN = 274, SDL_KEY_RIGHT = 275, SDL_KEY_LEFT = 276;
constexpr int32_t SDL_KEY_RCTRL = 305;
constexpr int32_t SDL_KEY_KP0 = 256, SDL_KEY_KP4 = 260, SDL_KEY_KP5 = 261, SDL_KEY_KP6 = 262, SDL_KEY_KP8 = 264;
#endif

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
// The settings block: the rules of the live match (match/match.h), which the
// options page edits (the running demonstration and the next round follow
// it), "config" keeps and a network match's START sets. A copy of a match
// carries its rules.
extern Settings& settings;

// The settings that shape a match, in the order "config" keeps them after
// the keys (and a network match's START message sends them): the one list
// that the file, the messages and the state hash walk.
constexpr int MATCH_SETTING_COUNT = 16;
inline constexpr int32_t Settings::* MATCH_SETTINGS[MATCH_SETTING_COUNT] = {
    &Settings::bombCount,     &Settings::bombPower,      &Settings::fuseTicks,      &Settings::moveSpeed,
    &Settings::lives,         &Settings::bonusChance,    &Settings::autofireTicks,  &Settings::ghostModeTicks,
    &Settings::noBombsTicks,  &Settings::keySwapTicks,   &Settings::playerCount,    &Settings::cpuPlayerCount,
    &Settings::tileSet,       &Settings::playerSet,      &Settings::bonusSet,       &Settings::cpuLevel,
};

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

// An index brought into a list of `count` entries: below 0 the first, past
// the end the last (0 for an empty list).
int32_t fitIndex(int32_t index, size_t count);
