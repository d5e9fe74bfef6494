/*
 * Turns a binding code into the text shown for it. bindingName sorts the code with isKeyCode and
 * isPadCode, asks SDL for a key's name, and otherwise builds one from the pad number and the low
 * byte, with plain numbers for buttons and axes past the ends of the tables.
 */
#include "core/bindings.h"

#include <SDL/SDL.h>
#include <cstdio>

namespace {

const char* const BUTTON_NAMES[] = {"A", "B", "X", "Y", "Back", "Guide", "Start", "L3", "R3",
                                    "LB", "RB", "Up", "Down", "Left", "Right"};
const char* const DIRECTION_NAMES[] = {"Up", "Right", "Down", "Left"};
// Axes 0 to 3 are the two sticks (x then y), 4 and 5 the triggers.
const char* const AXIS_NAMES[][2] = {
    {"Stick Left", "Stick Right"}, {"Stick Up", "Stick Down"},
    {"Right Stick Left", "Right Stick Right"}, {"Right Stick Up", "Right Stick Down"},
    {"LT-", "LT"}, {"RT-", "RT"},
};

}  // namespace

static_assert(SDL_KEY_LAST == SDLK_LAST, "key codes end where the display library's do");

void bindingName(int32_t code, char* buf, size_t size) {
    if (isKeyCode(code)) {
        std::snprintf(buf, size, "%s", SDL_GetKeyName(static_cast<SDLKey>(code)));
        return;
    }
    if (!isPadCode(code)) {
        std::snprintf(buf, size, "unknown");
        return;
    }
    const int pad = padOfCode(code) + 1;
    // isPadCode has already refused the gaps between the button, hat and axis ranges, so two
    // comparisons are enough to tell them apart.
    const int input = code & 0xFF;
    if (input < PAD_BUTTONS) {
        if (input < static_cast<int>(sizeof BUTTON_NAMES / sizeof *BUTTON_NAMES))
            std::snprintf(buf, size, "Pad %d %s", pad, BUTTON_NAMES[input]);
        else
            std::snprintf(buf, size, "Pad %d Button %d", pad, input + 1);
    } else if (input < PAD_AXIS_INPUTS) {
        // Input 0x46 is 6 past the hat base: hat 1, direction 2, shown as "Hat 2 Down".
        const int hat = (input - PAD_HAT_INPUTS) / 4;
        const char* dir = DIRECTION_NAMES[(input - PAD_HAT_INPUTS) % 4];
        if (hat == 0)
            std::snprintf(buf, size, "Pad %d %s", pad, dir);  // the first hat is the d-pad
        else
            std::snprintf(buf, size, "Pad %d Hat %d %s", pad, hat + 1, dir);
    } else {
        // Input 0x8C is 12 past the axis base: axis 6, negative end, beyond the table and so shown
        // as "Axis 7-".
        const int axis = (input - PAD_AXIS_INPUTS) / 2;
        const int positive = (input - PAD_AXIS_INPUTS) % 2;
        if (axis < static_cast<int>(sizeof AXIS_NAMES / sizeof *AXIS_NAMES))
            std::snprintf(buf, size, "Pad %d %s", pad, AXIS_NAMES[axis][positive]);
        else
            std::snprintf(buf, size, "Pad %d Axis %d%s", pad, axis + 1, positive ? "+" : "-");
    }
}
