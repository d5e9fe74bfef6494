// The keys-and-audio page: sound on or off, and each player's five keys,
// rebound by pressing the new key or pad input.
#include <cstdio>

#include "core/bindings.h"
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


int shownPlayer() {
    return (keyMenuPlayer >= 0 && keyMenuPlayer < PLAYER_COUNT_MAX) ? keyMenuPlayer : 0;
}

}  // namespace

void formatKeyValues(char* buf, size_t size) {
    const int32_t* keys = settings.keyBindings.keys[shownPlayer()];
    char names[KEYS_PER_PLAYER][40];
    for (int a = 0; a < KEYS_PER_PLAYER; ++a) bindingName(keys[a], names[a], sizeof names[a]);
    std::snprintf(buf, size, "%s\n%d\n%s\n%s\n%s\n%s\n%s",
                  settings.audioEnabled ? "On" : "Off", keyMenuPlayer + 1, names[KEY_LEFT],
                  names[KEY_RIGHT], names[KEY_UP], names[KEY_DOWN], names[KEY_FIRE]);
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
