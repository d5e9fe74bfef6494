// Which codes a binding slot may hold (core/bindings.h): the part of the
// bindings that the settings file's checks need, without the display library.
#include "core/bindings.h"

bool isKeyCode(int32_t code) {
    return code >= 1 && code < SDL_KEY_LAST;
}

bool isPadCode(int32_t code) {
    if (code < PAD_CODE_BASE || code >= PAD_CODE_BASE + (PAD_COUNT_MAX << 8)) return false;
    const int input = code & 0xFF;
    return input < PAD_BUTTONS || (input >= PAD_HAT_INPUTS && input < PAD_HAT_INPUTS + 4 * PAD_HATS) ||
           (input >= PAD_AXIS_INPUTS && input < PAD_AXIS_INPUTS + 2 * PAD_AXES);
}

bool isBindingCode(int32_t code) {
    return isKeyCode(code) || isPadCode(code);
}

int padOfCode(int32_t code) {
    return isPadCode(code) ? (code >> 8) & 0xFF : -1;
}
