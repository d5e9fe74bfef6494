// The page's pads: the browser's Gamepad API read as SDL joysticks in the
// layout the native game gets from its game-controller mapping (face buttons
// A, B, X, Y, then Back, Guide, Start, the stick buttons, the shoulders and
// the d-pad as buttons; the sticks as axes 0 to 3, the triggers as 4 and 5).
// A pad the browser reports in its standard layout is moved into that order;
// any other pad keeps the browser's numbering. The game polls the pads each
// pass, so no joystick events are made.
#include <SDL/SDL.h>
#include <emscripten.h>

namespace {

constexpr int PAGE_PADS = 4;
constexpr int PAGE_BUTTONS = 15;
constexpr int PAGE_AXES = 6;

// Native button b is the standard layout's button STANDARD_OF[b].
constexpr int STANDARD_OF[PAGE_BUTTONS] = {0, 1, 2, 3, 8, 16, 9, 10, 11, 4, 5, 12, 13, 14, 15};

}  // namespace

struct _SDL_Joystick {
    int index;  // the place in the browser's list of pads
    Uint32 buttons;
    Sint16 axes[PAGE_AXES];
};

namespace {

_SDL_Joystick opened[PAGE_PADS];
bool isOpen[PAGE_PADS];

}  // namespace

// The pads the browser lists, connected ones first as it numbers them.
EM_JS(int, webPadCount, (), {
    if (!navigator.getGamepads) return 0;
    var pads = navigator.getGamepads();
    var n = 0;
    for (var i = 0; i < pads.length; ++i) if (pads[i] && pads[i].connected) ++n;
    return n;
});

// Pad `which` (among the connected ones) into out: buttons as a mask of the
// native order, then six axes.
EM_JS(int, webPadRead, (int which, const int* standardOf, int buttonCount, Uint32* buttonsOut, Sint16* axesOut), {
    if (!navigator.getGamepads) return 0;
    var pads = navigator.getGamepads();
    var pad = null;
    for (var i = 0, n = 0; i < pads.length; ++i) {
        if (!pads[i] || !pads[i].connected) continue;
        if (n++ == which) { pad = pads[i]; break; }
    }
    if (!pad) return 0;
    var standard = pad.mapping === 'standard';
    var pressed = function (b) { return b < pad.buttons.length && pad.buttons[b].pressed; };
    var mask = 0;
    for (var b = 0; b < buttonCount; ++b) {
        var from = standard ? HEAP32[(standardOf >> 2) + b] : b;
        if (pressed(from)) mask |= 1 << b;
    }
    HEAPU32[buttonsOut >> 2] = mask >>> 0;
    var axis = function (v) { return Math.max(-32768, Math.min(32767, Math.round(v * 32767))); };
    for (var a = 0; a < 6; ++a) {
        var v = 0;
        if (standard && a >= 4) {
            var t = pad.buttons[a + 2];
            v = t ? axis(t.value) : 0;
        } else if (a < pad.axes.length) {
            v = axis(pad.axes[a]);
        }
        HEAP16[(axesOut >> 1) + a] = v;
    }
    return 1;
});

extern "C" {

int SDL_NumJoysticks(void) {
    const int n = webPadCount();
    return n < PAGE_PADS ? n : PAGE_PADS;
}

SDL_Joystick* SDL_JoystickOpen(int index) {
    if (index < 0 || index >= PAGE_PADS || index >= SDL_NumJoysticks()) return nullptr;
    opened[index] = _SDL_Joystick{index, 0, {}};
    isOpen[index] = true;
    webPadRead(index, STANDARD_OF, PAGE_BUTTONS, &opened[index].buttons, opened[index].axes);
    return &opened[index];
}

void SDL_JoystickClose(SDL_Joystick* pad) {
    if (pad) isOpen[pad->index] = false;
}

void SDL_JoystickUpdate(void) {
    for (int i = 0; i < PAGE_PADS; ++i)
        if (isOpen[i] && !webPadRead(i, STANDARD_OF, PAGE_BUTTONS, &opened[i].buttons, opened[i].axes))
            opened[i] = _SDL_Joystick{i, 0, {}};
}

int SDL_JoystickEventState(int state) { return state == SDL_QUERY ? SDL_IGNORE : state; }
int SDL_JoystickNumButtons(SDL_Joystick* pad) { return pad ? PAGE_BUTTONS : 0; }
int SDL_JoystickNumAxes(SDL_Joystick* pad) { return pad ? PAGE_AXES : 0; }
int SDL_JoystickNumHats(SDL_Joystick*) { return 0; }
Uint8 SDL_JoystickGetHat(SDL_Joystick*, int) { return 0; }

Uint8 SDL_JoystickGetButton(SDL_Joystick* pad, int button) {
    if (!pad || button < 0 || button >= PAGE_BUTTONS) return 0;
    return (pad->buttons >> button) & 1u;
}

Sint16 SDL_JoystickGetAxis(SDL_Joystick* pad, int axis) {
    if (!pad || axis < 0 || axis >= PAGE_AXES) return 0;
    return pad->axes[axis];
}

}  // extern "C"
