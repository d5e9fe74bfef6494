// Key codes in the page. The browser's SDL numbers keys its own way (the keys
// that type a character keep their character, the others are 1024 plus the
// key's position code: Left is 1104 there, 276 natively). The game runs on
// the codes of the SDL it is built with; "config" always holds the native
// ones, so that one file serves the native game and the page alike.
#pragma once

#include <cstdint>

struct KeyCodePair {
    int32_t native;       // the SDL 1.2 key symbol
    int32_t page;         // the same key in the browser's SDL
    const char* domCode;  // the browser's name of the key's place (KeyboardEvent.code)
    const char* name;     // the name the native SDL gives the key
};

extern const KeyCodePair KEY_CODE_PAIRS[];
extern const int KEY_CODE_PAIR_COUNT;

// The pair of a key, by either code; null for a key the page does not know.
const KeyCodePair* pairOfNativeKey(int32_t native);
const KeyCodePair* pairOfPageKey(int32_t page);

// A binding as "config" stores it, and a stored binding as this build's code:
// the same code in a native build; in the page a key goes through its pair
// (an unknown key becomes 0, no binding, so the default takes its place). Pad
// inputs are the same everywhere.
int32_t bindingForFile(int32_t code);
int32_t bindingFromFile(int32_t code);
