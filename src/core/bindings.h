// What a player's binding slot holds: a key or one input of a gamepad.
//
// A binding is one 32-bit code, stored as it is in "config":
//   1 .. SDLK_LAST-1        an SDL 1.2 key symbol
//   0x10000 | pad << 8 | n  an input of pad `pad` (0 to 3, in the order the
//                           library numbers the pads), where n is
//     0x00 + b              button b (0 to 31)
//     0x40 + 4 h + d        hat h (0 to 3) pushed towards d: 0 up, 1 right,
//                           2 down, 3 left
//     0x80 + 2 a + s        axis a (0 to 7) pushed to its negative (s = 0) or
//                           positive end (s = 1), beyond the dead zone
// Every other value is no binding at all (the settings fall back to the
// default key for it). Keys end far below 0x10000, so every file written
// before pads existed reads unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

// SDL 1.2's SDLK_LAST: key symbols are 1 .. SDL_KEY_LAST - 1 (the page's SDL,
// whose header is there in every file of the page's build, has its own).
#ifdef __EMSCRIPTEN__
constexpr int32_t SDL_KEY_LAST = SDLK_LAST;
#else
constexpr int32_t SDL_KEY_LAST = 323;
#endif

constexpr int PAD_COUNT_MAX = 4;
constexpr int PAD_BUTTONS = 32;
constexpr int PAD_HATS = 4;
constexpr int PAD_AXES = 8;
constexpr int32_t PAD_CODE_BASE = 0x10000;
constexpr int PAD_HAT_INPUTS = 0x40;
constexpr int PAD_AXIS_INPUTS = 0x80;

// Hat directions in the order of the code (bit d is SDL's SDL_HAT_* value).
enum PadDirection { PAD_UP = 0, PAD_RIGHT, PAD_DOWN, PAD_LEFT };

// The standard layout every known pad reports through the game-controller
// mapping: face buttons, Back, Start and the d-pad as buttons, the left
// stick as axes 0 (x) and 1 (y).
enum PadButton {
    PAD_A = 0, PAD_B = 1, PAD_X = 2, PAD_Y = 3, PAD_BACK = 4, PAD_GUIDE = 5, PAD_START = 6,
    PAD_LEFT_STICK = 7, PAD_RIGHT_STICK = 8, PAD_LB = 9, PAD_RB = 10,
    PAD_DPAD_UP = 11, PAD_DPAD_DOWN = 12, PAD_DPAD_LEFT = 13, PAD_DPAD_RIGHT = 14,
};

constexpr int32_t padButtonCode(int pad, int button) { return PAD_CODE_BASE | pad << 8 | button; }
constexpr int32_t padHatCode(int pad, int hat, int dir) {
    return PAD_CODE_BASE | pad << 8 | (PAD_HAT_INPUTS + 4 * hat + dir);
}
constexpr int32_t padAxisCode(int pad, int axis, bool positive) {
    return PAD_CODE_BASE | pad << 8 | (PAD_AXIS_INPUTS + 2 * axis + (positive ? 1 : 0));
}

bool isKeyCode(int32_t code);
bool isPadCode(int32_t code);
// A key or a pad input: what a binding slot may hold.
bool isBindingCode(int32_t code);
// The pad a pad code names, -1 for anything else.
int padOfCode(int32_t code);

// The name shown for a binding: SDL's key name, or "Pad 1 A", "Pad 2 Up",
// "Pad 1 Stick Left", ...; "unknown" for a code that is neither.
void bindingName(int32_t code, char* buf, size_t size);
