/*
 * Translates key codes between the two SDL numberings through one table, so that stored bindings
 * mean the same in both builds. The lookups scan the table from the top and hand back a pointer to
 * a row, or null. In the page build the two binding functions let pad codes through, look other
 * codes up in one column and answer with the other. In a native build they return the code
 * unchanged and don't touch the table.
 */
#include "core/keymap.h"

#include "core/bindings.h"

// No code occurs twice within the native column or within the page column. A new row must keep
// that: the first match wins, and a listed key has to survive the trip to the file and back.
const KeyCodePair KEY_CODE_PAIRS[] = {
    {97, 97, "KeyA", "a"},
    {98, 98, "KeyB", "b"},
    {99, 99, "KeyC", "c"},
    {100, 100, "KeyD", "d"},
    {101, 101, "KeyE", "e"},
    {102, 102, "KeyF", "f"},
    {103, 103, "KeyG", "g"},
    {104, 104, "KeyH", "h"},
    {105, 105, "KeyI", "i"},
    {106, 106, "KeyJ", "j"},
    {107, 107, "KeyK", "k"},
    {108, 108, "KeyL", "l"},
    {109, 109, "KeyM", "m"},
    {110, 110, "KeyN", "n"},
    {111, 111, "KeyO", "o"},
    {112, 112, "KeyP", "p"},
    {113, 113, "KeyQ", "q"},
    {114, 114, "KeyR", "r"},
    {115, 115, "KeyS", "s"},
    {116, 116, "KeyT", "t"},
    {117, 117, "KeyU", "u"},
    {118, 118, "KeyV", "v"},
    {119, 119, "KeyW", "w"},
    {120, 120, "KeyX", "x"},
    {121, 121, "KeyY", "y"},
    {122, 122, "KeyZ", "z"},
    {48, 48, "Digit0", "0"},
    {49, 49, "Digit1", "1"},
    {50, 50, "Digit2", "2"},
    {51, 51, "Digit3", "3"},
    {52, 52, "Digit4", "4"},
    {53, 53, "Digit5", "5"},
    {54, 54, "Digit6", "6"},
    {55, 55, "Digit7", "7"},
    {56, 56, "Digit8", "8"},
    {57, 57, "Digit9", "9"},
    {13, 13, "Enter", "return"},
    {27, 27, "Escape", "escape"},
    {8, 8, "Backspace", "backspace"},
    {9, 9, "Tab", "tab"},
    {32, 32, "Space", "space"},
    {45, 45, "Minus", "-"},
    {61, 61, "Equal", "="},
    {91, 91, "BracketLeft", "["},
    {93, 93, "BracketRight", "]"},
    {92, 92, "Backslash", "\\"},
    {59, 59, "Semicolon", ");"},
    {39, 39, "Quote", "'"},
    {96, 96, "Backquote", "`"},
    {44, 44, "Comma", ","},
    {46, 46, "Period", "."},
    {47, 47, "Slash", "/"},
    {127, 127, "Delete", "delete"},
    {19, 1096, "Pause", "pause"},
    {276, 1104, "ArrowLeft", "left"},
    {275, 1103, "ArrowRight", "right"},
    {274, 1105, "ArrowDown", "down"},
    {273, 1106, "ArrowUp", "up"},
    {277, 1097, "Insert", "insert"},
    {278, 1098, "Home", "home"},
    {280, 1099, "PageUp", "page up"},
    {279, 1101, "End", "end"},
    {281, 1102, "PageDown", "page down"},
    {282, 1082, "F1", "f1"},
    {283, 1083, "F2", "f2"},
    {284, 1084, "F3", "f3"},
    {285, 1085, "F4", "f4"},
    {286, 1086, "F5", "f5"},
    {287, 1087, "F6", "f6"},
    {288, 1088, "F7", "f7"},
    {289, 1089, "F8", "f8"},
    {290, 1090, "F9", "f9"},
    {291, 1091, "F10", "f10"},
    {292, 1092, "F11", "f11"},
    {293, 1093, "F12", "f12"},
    {294, 1128, "F13", "f13"},
    {295, 1129, "F14", "f14"},
    {296, 1130, "F15", "f15"},
    {300, 1107, "NumLock", "numlock"},
    {301, 1081, "CapsLock", "caps lock"},
    {302, 1095, "ScrollLock", "scroll lock"},
    {316, 1094, "PrintScreen", "print screen"},
    {319, 1125, "ContextMenu", "menu"},
    {267, 1108, "NumpadDivide", "[/]"},
    {268, 1109, "NumpadMultiply", "[*]"},
    {269, 1110, "NumpadSubtract", "[-]"},
    {270, 1111, "NumpadAdd", "[+]"},
    {271, 1112, "NumpadEnter", "enter"},
    {257, 1113, "Numpad1", "[1]"},
    {258, 1114, "Numpad2", "[2]"},
    {259, 1115, "Numpad3", "[3]"},
    {260, 1116, "Numpad4", "[4]"},
    {261, 1117, "Numpad5", "[5]"},
    {262, 1118, "Numpad6", "[6]"},
    {263, 1119, "Numpad7", "[7]"},
    {264, 1120, "Numpad8", "[8]"},
    {265, 1121, "Numpad9", "[9]"},
    {256, 1122, "Numpad0", "[0]"},
    {266, 1123, "NumpadDecimal", "[.]"},
    {272, 1127, "NumpadEqual", "equals"},
    {306, 1248, "ControlLeft", "left ctrl"},
    {304, 1249, "ShiftLeft", "left shift"},
    {308, 1250, "AltLeft", "left alt"},
    {311, 1251, "MetaLeft", "left super"},
    {305, 1252, "ControlRight", "right ctrl"},
    {303, 1253, "ShiftRight", "right shift"},
    {307, 1254, "AltRight", "right alt"},
    {312, 1255, "MetaRight", "right super"},
};
// Counted here because the header declares the array without a size, so sizeof can't be applied to
// it in other files.
const int KEY_CODE_PAIR_COUNT = sizeof KEY_CODE_PAIRS / sizeof *KEY_CODE_PAIRS;

// The result points into the constant table: it stays valid for the whole run and is not the
// caller's to free.
const KeyCodePair* pairOfNativeKey(int32_t native) {
    for (const KeyCodePair& p : KEY_CODE_PAIRS)
        if (p.native == native) return &p;
    return nullptr;
}

const KeyCodePair* pairOfPageKey(int32_t page) {
    for (const KeyCodePair& p : KEY_CODE_PAIRS)
        if (p.page == page) return &p;
    return nullptr;
}

#ifdef __EMSCRIPTEN__

// Left, 1104 in the page, is stored as 276; the letter a is 97 on both sides.
int32_t bindingForFile(int32_t code) {
    // Pad codes must leave before the lookup, which would turn a code without a row into 0.
    if (isPadCode(code)) return code;
    const KeyCodePair* p = pairOfPageKey(code);
    return p ? p->native : 0;
}

// The reverse trip: a stored 276 becomes 1104. No row holds 0, so a stored 0 stays 0.
int32_t bindingFromFile(int32_t code) {
    if (isPadCode(code)) return code;
    const KeyCodePair* p = pairOfNativeKey(code);
    return p ? p->page : 0;
}

#else

// Unlike the page's versions, these keep a code that has no row in the table.
int32_t bindingForFile(int32_t code) { return code; }
int32_t bindingFromFile(int32_t code) { return code; }

#endif
