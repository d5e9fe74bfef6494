// The keys-and-audio page: sound on or off, and each player's five keys,
// rebound by pressing the new key.
#include <cstdio>

#include "core/state.h"
#include "menu/menu.h"
#include "render/text.h"

namespace {

enum KeyItem {
    KEYS_BACK = 0,
    KEYS_AUDIO,
    KEYS_PLAYER,
    KEYS_FIRST_ROW,  // Left, Right, Up, Down, Fire follow in that order
    KEY_ITEM_COUNT = KEYS_FIRST_ROW + KEYS_PER_PLAYER
};

const char* const KEY_LABELS[KEY_ITEM_COUNT] = {
    "Powrot", "Audio", "Gracz", " Lewo", " Prawo", " Gora", " Dol", " Strzal"};

const char* keyName(int32_t key) {
    if (key < 0 || key >= SDLK_LAST) return "unknown";
    return SDL_GetKeyName(static_cast<SDLKey>(key));
}

int shownPlayer() {
    return (keyMenuPlayer >= 0 && keyMenuPlayer < PLAYER_COUNT_MAX) ? keyMenuPlayer : 0;
}

}  // namespace

void formatKeyValues(char* buf, size_t size) {
    const int32_t* keys = settings.keyBindings.keys[shownPlayer()];
    std::snprintf(buf, size, "%s\n%d\n%s\n%s\n%s\n%s\n%s",
                  settings.audioEnabled ? "On" : "Off", keyMenuPlayer + 1,
                  keyName(keys[KEY_LEFT]), keyName(keys[KEY_RIGHT]), keyName(keys[KEY_UP]),
                  keyName(keys[KEY_DOWN]), keyName(keys[KEY_FIRE]));
}

void keysPage() {
    if (menuCursor > KEY_ITEM_COUNT - 1) menuCursor = 0;
    if (menuCursor < 0) menuCursor = KEY_ITEM_COUNT - 1;
    if (keyMenuPlayer < 0 || keyMenuPlayer >= PLAYER_COUNT_MAX) keyMenuPlayer = 0;

    switch (menuCursor) {
    case KEYS_BACK:
        if (returnPressed) {
            menuPage = MENU_MAIN;
            menuCursor = 1;
        }
        break;
    case KEYS_AUDIO:
        if (leftPressed || rightPressed || returnPressed)
            settings.audioEnabled = !settings.audioEnabled;
        break;
    case KEYS_PLAYER:
        if (leftPressed && --keyMenuPlayer < 0) keyMenuPlayer = PLAYER_COUNT_MAX - 1;
        if (rightPressed && ++keyMenuPlayer > PLAYER_COUNT_MAX - 1) keyMenuPlayer = 0;
        break;
    default: {
        if (escapePressed) awaitingKey = false;
        if (!awaitingKey) {
            if (!returnPressed) break;
            awaitingKey = true;
        }
        // Return only starts the wait, and Escape only ends it, even when
        // both went down in one frame.
        if (anyKeyPressed && lastKeySym != SDLK_RETURN && lastKeySym != SDLK_ESCAPE) {
            settings.keyBindings.keys[keyMenuPlayer][menuCursor - KEYS_FIRST_ROW] = lastKeySym;
            awaitingKey = false;
        }
        break;
    }
    }

    drawMenuLabels(KEY_LABELS, KEY_ITEM_COUNT, menuCursor);
    if (awaitingKey) drawText("Nacisnij przycisk!", 10, 10 + GLYPH_H * KEY_ITEM_COUNT, screen);
    char values[256];
    formatKeyValues(values, sizeof values);
    drawText(values, 190, 36, screen);
}
