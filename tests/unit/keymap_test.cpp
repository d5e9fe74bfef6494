// The pairs of native and page key codes that keep "config" the same in both
// builds, and the native names the page shows for its keys.
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/keymap.h"
#include "core/state.h"

namespace {

TEST(KeyCodePairs, NamesAreTheNativeLibrarysAndEachCodeHasOnePair) {
    std::set<int32_t> natives, pages;
    std::set<std::string> places;
    for (int i = 0; i < KEY_CODE_PAIR_COUNT; ++i) {
        const KeyCodePair& p = KEY_CODE_PAIRS[i];
        EXPECT_STREQ(p.name, SDL_GetKeyName(static_cast<SDLKey>(p.native))) << p.domCode;
        EXPECT_TRUE(natives.insert(p.native).second) << p.domCode;
        EXPECT_TRUE(pages.insert(p.page).second) << p.domCode;
        EXPECT_TRUE(places.insert(p.domCode).second) << p.domCode;
        EXPECT_EQ(pairOfNativeKey(p.native), &p);
        EXPECT_EQ(pairOfPageKey(p.page), &p);
        // Keys that type a character keep it in the page; the others are
        // 1024 plus their position code there.
        if (p.native < 256 && p.native != SDLK_PAUSE) EXPECT_EQ(p.page, p.native) << p.domCode;
        else EXPECT_GE(p.page, 1024) << p.domCode;
    }
}

// Every default binding and every key the menus and the shell act on can be
// pressed in the page and lands on its own native code.
TEST(KeyCodePairs, CoverTheDefaultsAndTheGamesOwnKeys) {
    for (const auto& player : DEFAULT_KEY_BINDINGS.keys)
        for (int32_t code : player) EXPECT_NE(pairOfNativeKey(code), nullptr) << code;
    const struct { int32_t native; int32_t page; const char* place; } known[] = {
        {SDLK_LEFT, 1104, "ArrowLeft"},   {SDLK_RIGHT, 1103, "ArrowRight"}, {SDLK_UP, 1106, "ArrowUp"},
        {SDLK_DOWN, 1105, "ArrowDown"},   {SDLK_RETURN, 13, "Enter"},       {SDLK_ESCAPE, 27, "Escape"},
        {SDLK_F2, 1083, "F2"},            {SDLK_F4, 1085, "F4"},            {SDLK_F11, 1092, "F11"},
        {SDLK_PAUSE, 1096, "Pause"},      {SDLK_p, 112, "KeyP"},            {SDLK_RCTRL, 1252, "ControlRight"},
        {SDLK_KP4, 1116, "Numpad4"},      {SDLK_KP0, 1122, "Numpad0"},      {SDLK_LSHIFT, 1249, "ShiftLeft"},
        {SDLK_LALT, 1250, "AltLeft"},     {SDLK_BACKSPACE, 8, "Backspace"}, {SDLK_KP_ENTER, 1112, "NumpadEnter"},
    };
    for (const auto& k : known) {
        const KeyCodePair* p = pairOfNativeKey(k.native);
        ASSERT_NE(p, nullptr) << k.place;
        EXPECT_EQ(p->page, k.page) << k.place;
        EXPECT_STREQ(p->domCode, k.place);
    }
}

}  // namespace
