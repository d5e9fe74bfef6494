#include "shell/pads.h"

#include <dlfcn.h>
#include <cstdlib>
#include <cstring>

#include "core/input.h"
#include "core/state.h"
#include "menu/menu.h"
#include "players/player.h"
#include "shell/loop.h"
#include "shell/pause.h"

namespace {

// What the game knows of one pad: its device (when it is open) and the
// state last seen, from events or from the device itself.
struct Pad {
    SDL_Joystick* device;
    uint32_t buttons;          // bit b: button b held
    uint8_t hats[PAD_HATS];    // SDL_HAT_* bits
    int16_t axes[PAD_AXES];
};

Pad pads[PAD_COUNT_MAX];
bool subsystemOpen = false;
uint32_t nextRecheckAt = 0;
int lastLibraryCount = -1;
// A or Start went down while a round's results were shown: the next round is
// wanted, as with F2 held, until it has started.
bool nextRoundPressed = false;

// The display library may be the compatibility layer over SDL 2, whose own
// count of pads follows plugging; the SDL 1.2 list is fixed until the joystick
// subsystem starts again. Without SDL 2 underneath, pads are found at start.
using CountFn = int (*)();
CountFn libraryPadCount() {
    static bool looked = false;
    static CountFn count = nullptr;
    if (!looked) {
        looked = true;
#ifdef __EMSCRIPTEN__
        // The page's list of pads is the browser's, which follows plugging.
        count = SDL_NumJoysticks;
#else
        if (void* sdl2 = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD))
            count = reinterpret_cast<CountFn>(dlsym(sdl2, "SDL_NumJoysticks"));
#endif
    }
    return count;
}

// Every input of a pad that is pushed now, as one mask: bits 0 to 31 the
// buttons, 32 + 4 h + d the hats' directions, 48 + 2 a + s the axes' ends.
uint64_t activeInputs(const Pad& p) {
    uint64_t mask = p.buttons;
    for (int h = 0; h < PAD_HATS; ++h)
        for (int d = 0; d < 4; ++d)
            if (p.hats[h] & (1u << d)) mask |= uint64_t{1} << (32 + 4 * h + d);
    for (int a = 0; a < PAD_AXES; ++a) {
        if (p.axes[a] <= -PAD_DEAD_ZONE) mask |= uint64_t{1} << (48 + 2 * a);
        if (p.axes[a] >= PAD_DEAD_ZONE) mask |= uint64_t{1} << (48 + 2 * a + 1);
    }
    return mask;
}

// The bit of activeInputs' mask for the input part of a pad code (its low byte).
int inputBitOfCode(int32_t code) {
    const int input = code & 0xFF;
    if (input < PAD_BUTTONS) return input;
    if (input < PAD_AXIS_INPUTS) return 32 + input - PAD_HAT_INPUTS;
    return 48 + input - PAD_AXIS_INPUTS;
}

int32_t codeOfInputBit(int pad, int bit) {
    if (bit < 32) return padButtonCode(pad, bit);
    if (bit < 48) return padHatCode(pad, (bit - 32) / 4, (bit - 32) % 4);
    return padAxisCode(pad, (bit - 48) / 2, (bit - 48) % 2 == 1);
}

bool has(uint64_t mask, int bit) {
    return (mask >> bit) & 1u;
}

// The standard view of a mask: the four directions and fire as INTENT_* bits.
uint8_t intentsOf(uint64_t m) {
    uint8_t bits = 0;
    if (has(m, 32 + PAD_LEFT) || has(m, PAD_DPAD_LEFT) || has(m, 48 + 0)) bits |= INTENT_LEFT;
    if (has(m, 32 + PAD_RIGHT) || has(m, PAD_DPAD_RIGHT) || has(m, 48 + 1)) bits |= INTENT_RIGHT;
    if (has(m, 32 + PAD_UP) || has(m, PAD_DPAD_UP) || has(m, 48 + 2)) bits |= INTENT_UP;
    if (has(m, 32 + PAD_DOWN) || has(m, PAD_DPAD_DOWN) || has(m, 48 + 3)) bits |= INTENT_DOWN;
    if (has(m, PAD_A) || has(m, PAD_B)) bits |= INTENT_FIRE;
    return bits;
}

bool codeIsBound(int32_t code) {
    for (const Player& p : players)
        for (int k : p.keys)
            if (k == code) return true;
    return false;
}

// The inputs of pad `pad` that some player's binding names: they act only
// as bound, never through the pad's defaults.
uint64_t boundInputs(int pad) {
    uint64_t mask = 0;
    for (const Player& p : players)
        for (int k : p.keys)
            if (padOfCode(k) == pad) mask |= uint64_t{1} << inputBitOfCode(k);
    return mask;
}

void pressKey(SDLKey sym) {
    SDL_keysym key;
    std::memset(&key, 0, sizeof key);
    key.sym = sym;
    handleKeyDown(key);
}

// Acts on the inputs that went down between two states of pad `pad`.
void inputsWentDown(int pad, uint64_t before, uint64_t after) {
    // As with the arrow keys: once neither arrow is held, a new press starts
    // its repeat afresh and never repeats from an old press's time.
    const uint8_t arrows = INTENT_LEFT | INTENT_RIGHT;
    if (pad == 0 && (intentsOf(before) & arrows) && !(intentsOf(after) & arrows) &&
        !(keyState && (keyState[SDLK_LEFT] || keyState[SDLK_RIGHT])))
        keyRepeatAt = NO_KEY_REPEAT;
    const uint64_t down = after & ~before;
    if (!down) return;
    if (awaitingKey && menuActive && menuPage == MENU_KEYS) {
        // The keys page binds the first of them, whichever pad it comes from.
        for (int bit = 0; bit < 64; ++bit)
            if (has(down, bit)) {
                anyKeyPressed = true;
                lastKeySym = codeOfInputBit(pad, bit);
                return;
            }
    }
    if (!has(before, PAD_BACK) && has(after, PAD_BACK) && !codeIsBound(padButtonCode(pad, PAD_BACK)))
        togglePause();
    // Any pad's A or Start on the results table starts the next round, as F2 does.
    const bool resultsShown = !menuActive && !roundActive;
    if (resultsShown && (has(down, PAD_A) || has(down, PAD_START))) nextRoundPressed = true;
    if (pad != 0) return;
    // Player 1's pad works the menus as the arrows and Return do, B and Start
    // go back as "Powrot" does, and in a match Start leaves it as Escape does.
    const uint8_t was = intentsOf(before);
    const uint8_t now = intentsOf(after);
    const uint8_t dirs = now & ~was;
    if (menuActive) {
        if (dirs & INTENT_UP) pressKey(SDLK_UP);
        if (dirs & INTENT_DOWN) pressKey(SDLK_DOWN);
        if (dirs & INTENT_LEFT) pressKey(SDLK_LEFT);
        if (dirs & INTENT_RIGHT) pressKey(SDLK_RIGHT);
        if (has(down, PAD_A)) pressKey(SDLK_RETURN);
        if (has(down, PAD_B) || has(down, PAD_START)) menuBackPressed();
        return;
    }
    // In a match Start leaves it, unless a player has it bound or the results
    // table is up (it then starts the next round).
    if (has(down, PAD_START) && !resultsShown && !codeIsBound(padButtonCode(pad, PAD_START)))
        pressKey(SDLK_ESCAPE);
}

// Changes pad `pad` to the state `next`, acting on what went down.
void setPad(int pad, const Pad& next) {
    const uint64_t before = activeInputs(pads[pad]);
    SDL_Joystick* device = pads[pad].device;
    pads[pad] = next;
    pads[pad].device = device;
    inputsWentDown(pad, before, activeInputs(pads[pad]));
}

// The state of an open pad as its device reports it.
Pad readDevice(SDL_Joystick* device) {
    Pad p = {};
    p.device = device;
    const int buttons = SDL_JoystickNumButtons(device);
    for (int b = 0; b < buttons && b < PAD_BUTTONS; ++b)
        if (SDL_JoystickGetButton(device, b)) p.buttons |= 1u << b;
    const int hats = SDL_JoystickNumHats(device);
    for (int h = 0; h < hats && h < PAD_HATS; ++h) p.hats[h] = SDL_JoystickGetHat(device, h) & 0x0F;
    const int axes = SDL_JoystickNumAxes(device);
    for (int a = 0; a < axes && a < PAD_AXES; ++a) p.axes[a] = SDL_JoystickGetAxis(device, a);
    return p;
}

void openAll() {
    const int n = SDL_NumJoysticks();
    SDL_Joystick* devices[PAD_COUNT_MAX] = {};
    for (int i = 0; i < n && i < PAD_COUNT_MAX; ++i) devices[i] = SDL_JoystickOpen(i);
    SDL_JoystickUpdate();
    for (int i = 0; i < n && i < PAD_COUNT_MAX; ++i) {
        SDL_Joystick* device = devices[i];
        // What is held while a pad is opened counts as held, not as pressed.
        pads[i] = device ? readDevice(device) : Pad{};
    }
    if (CountFn count = libraryPadCount()) lastLibraryCount = count();
}

void closeAll() {
    for (Pad& p : pads) {
        if (p.device) SDL_JoystickClose(p.device);
        p = Pad{};
    }
}

}  // namespace

void initPads() {
    // Every known pad then reports the same standard layout, whatever its make.
    setenv("SDL12COMPAT_USE_GAME_CONTROLLERS", "1", 0);
    resetPads();
    subsystemOpen = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    if (!subsystemOpen) return;
    SDL_JoystickEventState(SDL_ENABLE);
    openAll();
    nextRecheckAt = SDL_GetTicks() + PAD_RECHECK_MS;
}

void closePads() {
    if (!subsystemOpen) return;
    closeAll();
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    subsystemOpen = false;
}

void handlePadEvent(const SDL_Event& event) {
    int pad = -1;
    switch (event.type) {
    case SDL_JOYAXISMOTION: pad = event.jaxis.which; break;
    case SDL_JOYHATMOTION: pad = event.jhat.which; break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP: pad = event.jbutton.which; break;
    default: return;
    }
    if (pad < 0 || pad >= PAD_COUNT_MAX) return;
    Pad next = pads[pad];
    switch (event.type) {
    case SDL_JOYAXISMOTION:
        if (event.jaxis.axis < PAD_AXES) next.axes[event.jaxis.axis] = event.jaxis.value;
        break;
    case SDL_JOYHATMOTION:
        if (event.jhat.hat < PAD_HATS) next.hats[event.jhat.hat] = event.jhat.value & 0x0F;
        break;
    default:
        if (event.jbutton.button < PAD_BUTTONS) {
            const uint32_t bit = 1u << event.jbutton.button;
            next.buttons = event.type == SDL_JOYBUTTONDOWN ? (next.buttons | bit) : (next.buttons & ~bit);
        }
        break;
    }
    setPad(pad, next);
}

void pollPads(uint32_t now) {
    if (!subsystemOpen) return;
    if (static_cast<int32_t>(now - nextRecheckAt) >= 0) {
        nextRecheckAt = now + PAD_RECHECK_MS;
        CountFn count = libraryPadCount();
        if (count && count() != lastLibraryCount) {
            // A pad came or went: start the joystick subsystem again, which
            // lists the pads anew. A pad pulled out leaves nothing held.
            closeAll();
            SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
            subsystemOpen = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
            if (!subsystemOpen) return;
            SDL_JoystickEventState(SDL_ENABLE);
            openAll();
            return;
        }
    }
    // The compatibility layer over SDL 2 delivers no events for pads in their
    // standard layout (it starts SDL 2's joysticks, not its game controllers,
    // which make those events); their state is always there.
    if (openPadCount() == 0) return;
    SDL_JoystickUpdate();
    for (int i = 0; i < PAD_COUNT_MAX; ++i)
        if (pads[i].device) setPad(i, readDevice(pads[i].device));
}

bool padInputHeld(int32_t code) {
    if (!isPadCode(code)) return false;
    return has(activeInputs(pads[padOfCode(code)]), inputBitOfCode(code));
}

uint8_t padDefaultIntents(int pad) {
    if (pad < 0 || pad >= PAD_COUNT_MAX) return 0;
    return intentsOf(activeInputs(pads[pad]));
}

uint8_t padUnboundIntents(int pad) {
    if (pad < 0 || pad >= PAD_COUNT_MAX) return 0;
    return intentsOf(activeInputs(pads[pad]) & ~boundInputs(pad));
}

bool padWantsNextRound() {
    if (menuActive || roundActive) nextRoundPressed = false;
    return nextRoundPressed;
}

bool padHoldsArrow() {
    return (padDefaultIntents(0) & (INTENT_LEFT | INTENT_RIGHT)) != 0;
}

int openPadCount() {
    int n = 0;
    for (const Pad& p : pads)
        if (p.device) ++n;
    return n;
}

void resetPads() {
    for (Pad& p : pads) p = Pad{};
    nextRoundPressed = false;
}
