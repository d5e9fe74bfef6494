// The menu frame (demonstration match, attract logo, held-arrow repeat, page
// dispatch), the label drawing shared by the pages, and the main menu.
#include "menu/menu.h"
#include "core/blit.h"

#include <cstring>

#include "core/dirty.h"
#include "core/input.h"
#include "core/random.h"
#include "core/state.h"
#include "entities/bomb.h"
#include "match/match.h"
#include "match/round.h"
#include "players/player.h"
#include "render/frame.h"
#include "render/text.h"
#include "shell/loop.h"
#include "shell/pads.h"

namespace {

constexpr int LOGO_W = 288;
constexpr int LOGO_H = 64;
constexpr int LOGO_FRAMES = 7;
constexpr int LOGO_FRAME_MENU_FRAMES = 5;  // each logo frame stays 100 ms
constexpr uint32_t REPEAT_MS = 100;

}  // namespace

void drawCursorBar(int row, size_t chars) {
    if (!selectSheet) return;
    for (size_t k = 0; k < chars; ++k) blitWhole(selectSheet, screen, 7 + GLYPH_W * static_cast<int>(k), 10 + GLYPH_H * row);
}

void drawMenuLabels(const char* const* labels, int count, int cursor) {
    if (cursor >= 0 && cursor < count) drawCursorBar(cursor, std::strlen(labels[cursor]));
    for (int i = 0; i < count; ++i) drawText(labels[i], 10, 10 + GLYPH_H * i, screen);
}

void menuDemoStep() {
    const int active = activePlayerCount();
    int alive = 0, lives = 0;
    for (int i = 0; i < active; ++i) {
        if (players[i].lives != 0) ++alive;
        lives += players[i].lives;
    }
    int blocks = 0;
    for (const auto& row : tileMap)
        for (int32_t tile : row) blocks += tile == CELL_BLOCK;
    // A demonstration in which nobody loses a life and no block goes for a
    // minute has come to a stand: it starts again, as a decided one does.
    // The watch is the match's own; a new round starts it again.
    Match& m = liveMatch;
    if (lives != m.standstillLives || blocks != m.standstillBlocks) {
        m.standstillLives = lives;
        m.standstillBlocks = blocks;
        m.standstillTicks = 0;
    } else {
        ++m.standstillTicks;
    }
    if ((alive < 2 && bombList.empty()) || m.standstillTicks >= DEMO_STANDSTILL_TICKS) {
        newRound();
        for (int i = 0; i < activePlayerCount(); ++i) players[i].becomeCpu();
    }
}

bool menuIdleStep() {
    ++idleFrames;
    if (anyKeyPressed) {
        if (attractShowing()) invalidateRect(0, 0, LOGO_W, LOGO_H);
        idleFrames = 0;
        return true;
    }
    if (!attractShowing()) return true;

    if (idleFrames == ATTRACT_AFTER) invalidateRect(0, 0, SCREEN_W, SCREEN_H);
    // The logo itself is laid over the frame by renderFrame (menuFrame asks for it).
    if (logoFrame % LOGO_FRAME_MENU_FRAMES == 0) invalidateRect(0, 0, LOGO_W, LOGO_H);
    // Wraps after years of attract mode instead of overflowing; a multiple of
    // the 35-frame cycle keeps the phase.
    logoFrame = (logoFrame + 1) % (LOGO_FRAMES * LOGO_FRAME_MENU_FRAMES * 1000000);
    return false;
}

void menuRepeatArrows(uint32_t now) {
    // Player 1's pad holds the arrows as well.
    const uint8_t pad = padDefaultIntents(0);
    const bool left = (keyState && keyState[SDLK_LEFT]) || (pad & INTENT_LEFT);
    const bool right = (keyState && keyState[SDLK_RIGHT]) || (pad & INTENT_RIGHT);
    if (left == right || now < keyRepeatAt) return;
    anyKeyPressed = true;
    if (left)
        leftPressed = true;
    else
        rightPressed = true;
    keyRepeatAt = now + REPEAT_MS;
}

void menuBackPressed() {
    SDL_keysym key = {};
    key.sym = SDLK_ESCAPE;
    if (attractShowing() || menuPage == MENU_MAIN || networkPageTyping()) {
        handleKeyDown(key);  // wakes the menu, or ends the typing, as Escape does
        return;
    }
    // Every other page starts with "Powrot": the pad picks it and selects it.
    anyKeyPressed = true;
    lastKeySym = SDLK_ESCAPE;
    menuCursor = 0;
    returnPressed = true;
}

void menuFrame() {
    if (menuFullRedraw) {
        menuFullRedraw = false;
        invalidateRect(0, 0, SCREEN_W, SCREEN_H);
    }

    // The match behind the menus is their demonstration (a round left with
    // Escape or at the end of a network match goes on as one): it draws from
    // its own generator, and the game's stays where it is.
    playingDemonstration = true;
    menuDemoStep();
    gameTick();
    // The logo of attract mode over the demonstration, in the frame
    // menuIdleStep will count as shown.
    if (!anyKeyPressed && idleFrames + 1 >= ATTRACT_AFTER)
        setFrameOverlay(logoSheet, 0, ((logoFrame / LOGO_FRAME_MENU_FRAMES) * LOGO_H) % (LOGO_FRAMES * LOGO_H),
                        LOGO_W, LOGO_H, 0, 0);
    renderFrame();

    if (!menuIdleStep()) return;

    menuRepeatArrows(SDL_GetTicks());

    if (menuPage != MENU_NETWORK) networkPageIdle();
    switch (menuPage) {
    case MENU_MAIN: mainMenuPage(); break;
    case MENU_OPTIONS: optionsPage(); break;
    case MENU_KEYS: keysPage(); break;
    case MENU_NETWORK: networkPage(); break;
    case MENU_REPLAYS: replaysPage(); break;
    default: menuPage = MENU_MAIN; menuCursor = 0; break;
    }

    // A key may have changed what the page shows in this very frame (the
    // cursor, a value, the page woken from attract mode): the whole window
    // goes out now, and again in the next frame, which draws the page it led to.
    if (anyKeyPressed) {
        invalidateRect(0, 0, SCREEN_W, SCREEN_H);
        menuFullRedraw = true;
    }
}

void mainMenuPage() {
    static const char* const labels[] = {"Nowa gra", "Opcje", "Gra sieciowa", "Powtorki", "Wyjscie"};
    constexpr int count = 5;
    if (menuCursor > count - 1) menuCursor = 0;
    if (menuCursor < 0) menuCursor = count - 1;

    if (returnPressed) {
        switch (menuCursor) {
        case 0:
            menuPage = MENU_OPTIONS;
            menuCursor = 0;
            break;
        case 1:
            menuPage = MENU_KEYS;
            menuCursor = 0;
            keyMenuPlayer = 0;
            break;
        case 2:
            menuPage = MENU_NETWORK;
            menuCursor = 0;
            break;
        case 3:
            menuPage = MENU_REPLAYS;
            menuCursor = 0;
            openReplaysPage();
            break;
        case 4:
            quitRequested = true;
            break;
        }
    }

    drawMenuLabels(labels, count, menuCursor);
}
