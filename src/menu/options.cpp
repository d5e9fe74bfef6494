// The options page: player counts, speeds, bombs, fuse, lives, bonus chance,
// effect durations, graphics sets and the CPU level; "Graj" starts the match.
#include <cstdint>
#include <cstdio>

#include "core/limits.h"
#include "core/random.h"
#include "core/state.h"
#include "match/round.h"
#include "menu/menu.h"
#include "players/player.h"
#include "render/sheets.h"
#include "render/text.h"
#include "replay/keep.h"

namespace {

enum OptionItem {
    OPT_BACK = 0,
    OPT_PLAYERS,
    OPT_CPU_PLAYERS,
    OPT_MOVE_SPEED,
    OPT_BOMB_COUNT,
    OPT_BOMB_POWER,
    OPT_FUSE,
    OPT_LIVES,
    OPT_BONUS_CHANCE,
    OPT_AUTOFIRE,
    OPT_GHOST,
    OPT_NO_BOMBS,
    OPT_KEY_SWAP,
    OPT_TILE_SET,
    OPT_PLAYER_SET,
    OPT_BONUS_SET,
    OPT_CPU_LEVEL,
    OPT_PLAY,
    OPTION_COUNT
};

const char* const OPTION_LABELS[OPTION_COUNT] = {
    "Powrot",      "Ilosc graczy",  "Graczy CPU",       "Predkosc ruchu", "Ilosc bomb",
    "Sila bomb",   "Czas wybuchu",  "Ilosc zyc",        "Szansa na bonus", "Autofire",
    "GhostMode",   "Czas bez bomb", "Zamiana klawiszy", "Kafelki",         "Gracze",
    "Bonus",       "Poziom CPU",    "Graj"};

const char* const CPU_LEVEL_NAMES[CPU_LEVEL_COUNT] = {"klasyczny", "sprytny"};

// Counts step down to `low` at the least and up to `high` at the most. The sums
// are taken in 64 bits, so no value read from "config" can overflow them.
void stepDown(int32_t& value, int step, int32_t low) {
    int64_t v = static_cast<int64_t>(value) - step;
    if (v < low) v = low;
    value = static_cast<int32_t>(v);
}

void stepUp(int32_t& value, int step, int32_t high) {
    int64_t v = static_cast<int64_t>(value) + step;
    if (v > high) v = high;
    value = static_cast<int32_t>(v);
}

// A graphics set index wraps to the other end of its list of n sheets. An
// index that is out of range to begin with (from "config") lands on the same
// end as one stepped past it.
void stepSet(int32_t& value, int delta, size_t n) {
    if (n == 0) {
        value = 0;
        return;
    }
    const int64_t count = static_cast<int64_t>(n);
    int64_t v = static_cast<int64_t>(value) + delta;
    if (delta < 0) {
        if (v < 0 || v >= count) v = count - 1;
    } else {
        if (v >= count || v < 0) v = 0;
    }
    value = static_cast<int32_t>(v);
}

// Items 3 to 12 step within BOUNDED_SETTINGS, which lists them in this order
// (the game's own caps where the menu sets no limit, so a held Shift+Right
// cannot run the value away).
static_assert(OPT_KEY_SWAP - OPT_MOVE_SPEED + 1 == BOUNDED_SETTING_COUNT, "one bound per item");

// Left (delta < 0) or Right (delta > 0) on one item, with its bounds.
void changeOption(int item, int delta) {
    const int step = delta < 0 ? -delta : delta;
    const bool down = delta < 0;
    Settings& s = settings;
    switch (item) {
    case OPT_PLAYERS:
        if (down) {
            stepDown(s.playerCount, step, 2);
            if (s.cpuPlayerCount > s.playerCount) s.cpuPlayerCount = s.playerCount;
        } else {
            stepUp(s.playerCount, step, PLAYER_COUNT_MAX);
        }
        break;
    case OPT_CPU_PLAYERS:
        if (down) {
            stepDown(s.cpuPlayerCount, step, 0);
        } else {
            stepUp(s.cpuPlayerCount, step, PLAYER_COUNT_MAX);
            if (s.cpuPlayerCount > s.playerCount) s.playerCount = s.cpuPlayerCount;
        }
        break;
    case OPT_MOVE_SPEED:
    case OPT_BOMB_COUNT:
    case OPT_BOMB_POWER:
    case OPT_FUSE:
    case OPT_LIVES:
    case OPT_BONUS_CHANCE:
    case OPT_AUTOFIRE:
    case OPT_GHOST:
    case OPT_NO_BOMBS:
    case OPT_KEY_SWAP: {
        const SettingBounds& o = BOUNDED_SETTINGS[item - OPT_MOVE_SPEED];
        if (down)
            stepDown(s.*o.field, step, o.low);
        else
            stepUp(s.*o.field, step, o.high);
        break;
    }
    case OPT_TILE_SET:
        stepSet(s.tileSet, delta, tileSetSheets.size());
        break;
    case OPT_PLAYER_SET:
        stepSet(s.playerSet, delta, playerSetSheets.size());
        // The figures of the demonstration match change at once.
        if (!playerSetSheets.empty()) buildPlayerSheets();
        break;
    case OPT_BONUS_SET:
        stepSet(s.bonusSet, delta, bonusSetSheets.size());
        break;
    case OPT_CPU_LEVEL:
        // Two values: every press goes to the other one.
        stepSet(s.cpuLevel, down ? -1 : 1, CPU_LEVEL_COUNT);
        break;
    default:
        break;
    }
}

bool shiftHeld() {
    return keyState && (keyState[SDLK_LSHIFT] || keyState[SDLK_RSHIFT]);
}

}  // namespace

void formatOptionValues(char* buf, size_t size) {
    const Settings& s = settings;
    const int level = s.cpuLevel >= 0 && s.cpuLevel < CPU_LEVEL_COUNT ? s.cpuLevel : CPU_LEVEL_CLASSIC;
    std::snprintf(buf, size,
                  "%d\n%d\n%d\n%d\n%d\n%.2f\n%d\n%d%%\n%.2f\n%.2f\n%.2f\n%.2f\n%d\n%d\n%d\n%s",
                  s.playerCount, s.cpuPlayerCount, s.moveSpeed, s.bombCount, s.bombPower,
                  s.fuseTicks / 50.0, s.lives, s.bonusChance, s.autofireTicks / 50.0,
                  s.ghostModeTicks / 50.0, s.noBombsTicks / 50.0, s.keySwapTicks / 50.0,
                  s.tileSet, s.playerSet, s.bonusSet, CPU_LEVEL_NAMES[level]);
}

void optionsPage() {
    if (menuCursor > OPTION_COUNT - 1) menuCursor = 0;
    if (menuCursor < 0) menuCursor = OPTION_COUNT - 1;

    const int step = shiftHeld() ? 10 : 1;
    const int item = menuCursor;
    if (leftPressed) changeOption(item, -step);
    if (rightPressed) changeOption(item, step);

    if (item == OPT_PLAYERS) {
        // Players who join the demonstration through a raised count play as CPU.
        for (int i = 0; i < activePlayerCount(); ++i) players[i].becomeCpu();
    }
    if (returnPressed) {
        if (item == OPT_BACK) {
            menuPage = MENU_MAIN;
            menuCursor = 0;
        } else if (item == OPT_PLAY) {
            // The game draws from its own sequence from its first board on; a
            // match starts with no wins or losses, and is kept in replays/.
            playingDemonstration = false;
            startKeptMatch();
            menuActive = false;
        }
    }

    drawMenuLabels(OPTION_LABELS, OPTION_COUNT, menuCursor);
    char values[256];
    formatOptionValues(values, sizeof values);
    drawText(values, 334, 36, screen);
}
