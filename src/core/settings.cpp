/*
 * Holds the default settings and the bounds table, and brings player counts and list indices into
 * range when they are read.
 */
#include "core/settings.h"

#include "core/limits.h"

const KeyBindings DEFAULT_KEY_BINDINGS = {{
    {SDL_KEY_LEFT, SDL_KEY_RIGHT, SDL_KEY_UP, SDL_KEY_DOWN, SDL_KEY_RCTRL},
    {'a', 'd', 'w', 's', 'f'},
    {'j', 'l', 'i', 'k', 'h'},
    {SDL_KEY_KP4, SDL_KEY_KP6, SDL_KEY_KP8, SDL_KEY_KP5, SDL_KEY_KP0},
}};

Settings defaultSettings() {
    // Nothing is initialised here, so a field added to Settings needs its own assignment below.
    Settings s;
    s.keyBindings = DEFAULT_KEY_BINDINGS;
    s.bombCount = 1;
    s.bombPower = 1;
    // At 20 ms a tick, 80 ticks are 1.6 seconds.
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

// Limits only the returned value; the stored setting stays as it is.
int activePlayerCount() {
    const int n = settings.playerCount;
    return n < 0 ? 0 : (n > PLAYER_COUNT_MAX ? PLAYER_COUNT_MAX : n);
}

int32_t fitIndex(int32_t index, size_t count) {
    // Both tests must come first: a negative index would turn huge as size_t, and count - 1 would
    // wrap at 0. Index 5 in a list of 3 gives 2.
    if (index < 0 || count == 0) return 0;
    if (static_cast<size_t>(index) >= count) return static_cast<int32_t>(count - 1);
    return index;
}
