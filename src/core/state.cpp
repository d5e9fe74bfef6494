#include "core/state.h"

#include <cstdlib>
#include <cstring>

#include "core/facts.h"
#include "core/input.h"
#include "core/limits.h"
#include "entities/bomb.h"
#include "entities/bonus.h"
#include "players/player.h"
#include "players/smart_cpu.h"

const KeyBindings DEFAULT_KEY_BINDINGS = {{
    {SDLK_LEFT, SDLK_RIGHT, SDLK_UP, SDLK_DOWN, SDLK_RCTRL},
    {SDLK_a, SDLK_d, SDLK_w, SDLK_s, SDLK_f},
    {SDLK_j, SDLK_l, SDLK_i, SDLK_k, SDLK_h},
    {SDLK_KP4, SDLK_KP6, SDLK_KP8, SDLK_KP5, SDLK_KP0},
}};

Settings defaultSettings() {
    Settings s;
    s.keyBindings = DEFAULT_KEY_BINDINGS;
    s.bombCount = 1;
    s.bombPower = 1;
    s.fuseTicks = 80;
    s.moveSpeed = 1;
    s.lives = 10;
    s.bonusChance = 100;
    s.autofireTicks = 400;
    s.ghostModeTicks = 150;
    s.noBombsTicks = 500;
    s.keySwapTicks = 200;
    s.playerCount = 4;
    s.cpuPlayerCount = 3;
    s.tileSet = 2;
    s.playerSet = 0;
    s.bonusSet = 0;
    s.cpuLevel = CPU_LEVEL_CLASSIC;
    s.audioEnabled = true;
    return s;
}

Settings settings = defaultSettings();

const SettingBounds BOUNDED_SETTINGS[BOUNDED_SETTING_COUNT] = {
    {&Settings::moveSpeed, 1, MAX_MOVE_SPEED},
    {&Settings::bombCount, 1, MAX_BOMB_COUNT},
    {&Settings::bombPower, 1, MAX_BOMB_POWER},
    {&Settings::fuseTicks, 0, MAX_DURATION_TICKS},
    {&Settings::lives, 1, MAX_LIVES},
    {&Settings::bonusChance, 0, 100},
    {&Settings::autofireTicks, 0, MAX_DURATION_TICKS},
    {&Settings::ghostModeTicks, 0, MAX_DURATION_TICKS},
    {&Settings::noBombsTicks, 0, MAX_DURATION_TICKS},
    {&Settings::keySwapTicks, 0, MAX_DURATION_TICKS},
};


bool menuActive = true;
bool menuFullRedraw = true;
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
Uint8* keyState = nullptr;
InputFrame inputFrame = {};

bool attractShowing() {
    return idleFrames >= ATTRACT_AFTER;
}

int activePlayerCount() {
    const int n = settings.playerCount;
    return n < 0 ? 0 : (n > PLAYER_COUNT_MAX ? PLAYER_COUNT_MAX : n);
}

std::vector<SDL_Surface*> tileSetSheets;
std::vector<SDL_Surface*> playerSetSheets;
SDL_Surface* playerSheets[PLAYER_COUNT_MAX] = {nullptr, nullptr, nullptr, nullptr};
std::vector<SDL_Surface*> bombSheets;
SDL_Surface* explosionSheet = nullptr;
std::vector<SDL_Surface*> bonusSetSheets;
SDL_Surface* kurapSheet = nullptr;
SDL_Surface* kurabSheet = nullptr;
SDL_Surface* auraSheet = nullptr;
SDL_Surface* warningSheet = nullptr;
SDL_Surface* scoreSurface = nullptr;
SDL_Surface* logoSheet = nullptr;
SDL_Surface* fontSheet = nullptr;
SDL_Surface* selectSheet = nullptr;

Uint32 colourKey(const SDL_PixelFormat* format) {
    return SDL_MapRGB(format, 255, 0, 255);
}

int32_t fitIndex(int32_t index, size_t count) {
    if (index < 0 || count == 0) return 0;
    if (static_cast<size_t>(index) >= count) return static_cast<int32_t>(count - 1);
    return index;
}

SDL_Surface* chosenSheet(const std::vector<SDL_Surface*>& sheets, int32_t index) {
    return sheets.empty() ? nullptr : sheets[fitIndex(index, sheets.size())];
}

std::vector<SoundClip> bonusSounds;
std::vector<SoundClip> bombSounds;
SoundClip startSound;

void resetGlobalState() {
    while (!bombList.empty()) bombList.pop_front();
    while (!bonusList.empty()) bonusList.pop_front();
    settings = defaultSettings();
    std::memset(tileMap, 0, sizeof tileMap);
    std::memset(dangerMap, 0, sizeof dangerMap);
    std::memset(dangerCount, 0, sizeof dangerCount);
    roundActive = false;
    lookSet2 = false;
    lookSet3 = false;
    menuActive = true;
    menuFullRedraw = true;
    idleFrames = ATTRACT_AFTER;
    quitRequested = false;
    anyKeyPressed = returnPressed = leftPressed = rightPressed = escapePressed = false;
    awaitingKey = false;
    menuCursor = 0;
    menuPage = MENU_MAIN;
    logoFrame = 0;
    keyMenuPlayer = 0;
    keyRepeatAt = NO_KEY_REPEAT;
    lastKeySym = 0;
    matchPaused = false;
    inputFrame = InputFrame{};
    forcedCpuSlots = 0;
    assetFacts = DEFAULT_ASSET_FACTS;
    for (Player& p : players) {
        p.wins = 0;
        p.losses = 0;
        p.lives = 0;
        p.isCpu = false;
    }
    for (int& level : cpuLevelOverride) level = -1;
    smartCpuForget();
}
