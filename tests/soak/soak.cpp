// Headless soak of the real game code: many rounds over many settings,
// all-CPU and with random human key states, menu frames included. Checks the
// game's invariants after every tick and exits non-zero at the first breach.
//
//   soak TICKS SEED [play]   (run in the game folder, so that gfx/ and sfx/ load)

#include <SDL/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/assets.h"
#include "assets/config.h"
#include "core/dirty.h"
#include "core/grid.h"
#include "core/random.h"
#include "core/state.h"
#include "entities/bomb.h"
#include "entities/bonus.h"
#include "match/hash.h"
#include "match/round.h"
#include "menu/menu.h"
#include "players/player.h"
#include "render/frame.h"
#include "shell/input.h"
#include "shell/loop.h"

namespace {

Uint8 fakeKeys[SDLK_LAST];
long long tickCount = 0;
// Every tick's state hash folded into one value: two runs with the same
// seed must end with the same one (the soak_twice test compares them).
uint64_t hashChain = 0;
unsigned rng = 12345;

unsigned next() {
    rng = rng * 1103515245u + 12345u;
    return (rng >> 8) & 0xFFFFFF;
}

[[noreturn]] void fail(const char* what) {
    std::printf("soak: invariant broken after %lld ticks: %s\n", tickCount, what);
    std::fflush(stdout);
    std::exit(1);
}

void checkRects() {
    for (int i = 0; i < dirtyRects.count; ++i) {
        const SDL_Rect& r = dirtyRects.rects[i];
        if (r.x < 0 || r.y < 0 || r.w == 0 || r.h == 0 || r.x + r.w > SCREEN_W || r.y + r.h > SCREEN_H)
            fail("a rectangle outside the window");
    }
}

void checkInvariants() {
    for (int r = 0; r < BOARD_ROWS; ++r)
        for (int c = 0; c < BOARD_COLS; ++c) {
            int v = tileMap[r][c];
            if (v < CELL_EMPTY || v > CELL_WALL) fail("a cell code outside 0..2");
            bool border = r == 0 || c == 0 || r == BOARD_ROWS - 1 || c == BOARD_COLS - 1;
            if (border && v != CELL_WALL) fail("a border cell that is not wall");
        }
    for (int i = 0; i < PLAYER_COUNT_MAX; ++i) {
        int out = 0;
        for (const Bomb& b : bombList)
            if (b.owner == &players[i]) ++out;
        if (out != players[i].bombsOut) fail("bombsOut differs from the player's bombs in the list");
        if (players[i].lives < 0 || players[i].lives > settings.lives) fail("lives out of range");
    }
    // Every cell of a pending bomb's cross is marked, and nothing else is:
    // every marked cell lies in the cross of a pending bomb or between the
    // flame ends of one that went off.
    uint8_t allowed[BOARD_ROWS][BOARD_COLS] = {};
    for (const Bomb& b : bombList) {
        const int c = b.posX / TILE_SIZE, r = b.posY / TILE_SIZE;
        if (b.ticks > b.fuse || (b.ticks == b.fuse && !b.visible)) {
            for (int cc = b.flameLeft / TILE_SIZE; cc <= b.flameRight / TILE_SIZE; ++cc) allowed[r][cc] = 1;
            for (int rr = b.flameTop / TILE_SIZE; rr <= b.flameBottom / TILE_SIZE; ++rr) allowed[rr][c] = 1;
            continue;
        }
        const bool pending = b.ticks < b.fuse;
        if (pending && !dangerMap[r][c]) fail("a pending bomb's own cell is not marked");
        allowed[r][c] = 1;
        for (int d = 0; d < DIR_COUNT; ++d)
            for (int i = 1; i <= b.power; ++i) {
                const int cc = c + DIR_STEP_X[d] * i, rr = r + DIR_STEP_Y[d] * i;
                const int v = tileMap[rr][cc];
                if (v == CELL_WALL) break;
                if (pending && !dangerMap[rr][cc]) fail("a cell in a pending bomb's cross is not marked");
                allowed[rr][cc] = 1;
                if (v == CELL_BLOCK) break;
            }
    }
    for (int r = 0; r < BOARD_ROWS; ++r)
        for (int c = 0; c < BOARD_COLS; ++c) {
            if (dangerMap[r][c] > 1) fail("a danger mark other than 0 or 1");
            if (dangerMap[r][c] && !allowed[r][c]) fail("a marked cell outside every bomb's cross");
        }
    checkRects();
}

void randomSettings() {
    settings.playerCount = 2 + next() % 3;
    settings.cpuPlayerCount = next() % (settings.playerCount + 1);
    settings.moveSpeed = 1 + next() % 3;
    settings.bombCount = 1 + next() % 4;
    settings.bombPower = 1 + next() % 6;
    settings.fuseTicks = next() % 5 == 0 ? next() % 4 : 40 + next() % 80;
    settings.lives = 1 + next() % 10;
    settings.bonusChance = next() % 101;
    settings.autofireTicks = next() % 500;
    settings.ghostModeTicks = next() % 300;
    settings.noBombsTicks = next() % 500;
    settings.keySwapTicks = next() % 300;
    settings.tileSet = next() % tileSetSheets.size();
    settings.playerSet = next() % playerSetSheets.size();
    settings.bonusSet = next() % bonusSetSheets.size();
}

void randomKeys() {
    std::memset(fakeKeys, 0, sizeof fakeKeys);
    for (int p = 0; p < PLAYER_COUNT_MAX; ++p)
        for (int k = 0; k < KEYS_PER_PLAYER; ++k)
            if (next() % 3 == 0) fakeKeys[settings.keyBindings.keys[p][k]] = 1;
}

}  // namespace

int main(int argc, char** argv) {
    long long ticks = argc > 1 ? std::atoll(argv[1]) : 100000;
    unsigned seed = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 1;
    const bool playOnly = argc > 3 && std::strcmp(argv[3], "play") == 0;
    if (!startGame(START_HEADLESS, seed)) return 2;
    rng = seed * 7919u + 1;
    keyState = fakeKeys;

    long long rounds = 0, menuFrames = 0;
    while (tickCount < ticks) {
        randomSettings();
        menuActive = false;
        newRound();
        ++rounds;
        bool humans = next() % 2 == 0;
        if (!humans)
            for (int i = 0; i < settings.playerCount; ++i) players[i].becomeCpu();
        // "play" leaves out the stretches behind the menus, whose held arrows
        // repeat by the clock (and may change the demonstration's options and
        // so its wins): what is left is a pure function of the seed.
        bool viaMenu = next() % 4 == 0 && !playOnly;
        int roundTicks = 0;
        // A round lasts until its table shows, or a generous cap for human key
        // storms; a stretch behind the menus (whose demonstration starts its
        // own rounds) lasts a few thousand frames.
        const int cap = viaMenu ? 3000 : 30000;
        while (tickCount < ticks && roundTicks < cap) {
            if (humans && roundTicks % 7 == 0) randomKeys();
            if (viaMenu) {
                menuActive = true;
                anyKeyPressed = next() % 50 == 0;
                leftPressed = anyKeyPressed && next() % 2;
                rightPressed = anyKeyPressed && !leftPressed;
                returnPressed = false;  // never start games or quit from here
                menuCursor = static_cast<int>(next() % 18);
                menuPage = static_cast<int>(next() % 3);  // MENU_MAIN, MENU_OPTIONS or MENU_KEYS
                // Never "Graj" (it would leave the menu) nor the lives, which the
                // invariant below compares with the setting of the round's start.
                // "Poziom CPU" is in: the rounds run with both levels.
                if (menuPage == MENU_OPTIONS && (menuCursor == 17 || menuCursor == 7)) menuCursor = 15;
                if (menuPage == MENU_MAIN) menuCursor = 0;
                menuFrame();
                ++menuFrames;
                if (quitRequested) fail("the menu asked to quit without Return");
            } else {
                buildInputFrame(inputFrame);
                gameTick();
                if (tickCount % 3 == 0) renderFrame();
            }
            ++tickCount;
            ++roundTicks;
            checkInvariants();
            if (!viaMenu) hashChain = (hashChain ^ matchStateHash()) * 1099511628211ULL;
            clearDirtyRects();
            if (!viaMenu && !roundActive) break;
        }
    }
    std::printf("soak: %lld ticks, %lld rounds, %lld menu frames, all invariants held\n", tickCount,
                rounds, menuFrames);
    std::printf("soak: state hash chain %016llx\n", static_cast<unsigned long long>(hashChain));
    stopGame();
    return 0;
}
