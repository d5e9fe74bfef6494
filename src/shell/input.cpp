/*
 * Gathers held keys and pad inputs into one bit mask per local player, then has the slot
 * controllers turn those masks into the frame the coming ticks run on.
 */
#include "shell/input.h"

#include "core/bindings.h"
#include "core/state.h"
#include "players/player.h"
#include "shell/pads.h"

void readDeviceIntents(uint8_t local[PLAYER_COUNT_MAX], bool& nextRound) {
    for (int i = 0; i < PLAYER_COUNT_MAX; ++i) {
        uint8_t bits = 0;
        // Marks the actions that have a pad binding of their own: with actions 0 and 2 bound so,
        // the mask is 5 and the unbound pad inputs can add only bits 1, 3 and 4.
        uint8_t boundToPad = 0;
        for (int a = 0; a < KEYS_PER_PLAYER; ++a) {
            const int k = players[i].keys[a];
            const bool held = isPadCode(k) ? padInputHeld(k) : (keyState && isKeyCode(k) && keyState[k]);
            if (held) bits |= static_cast<uint8_t>(1u << a);
            if (isPadCode(k)) boundToPad |= static_cast<uint8_t>(1u << a);
        }
        // Plug and play: the pad of the player's number drives every action the
        // player has not bound to a pad input, through the inputs nobody bound.
        bits |= padUnboundIntents(i) & static_cast<uint8_t>(~boundToPad);
        local[i] = bits;
    }
    nextRound = nextRoundWanted();
}

void buildInputFrame(const SlotControllers& controllers, InputFrame& frame) {
    uint8_t local[PLAYER_COUNT_MAX];
    InputSources sources;
    readDeviceIntents(local, sources.nextRound);
    // Points at the array on this call's stack, so sources must not be kept past the return.
    sources.local = local;
    frame = inputFrameFrom(controllers, sources);
}

void buildInputFrame(InputFrame& frame) { buildInputFrame(SlotControllers{}, frame); }

SlotControllers playControllers() { return localControllers(settings, forcedCpuSlots); }

bool nextRoundWanted() {
    return (keyState && keyState[SDLK_F2] != 0) || padWantsNextRound();
}
