#include "shell/input.h"

#include "core/bindings.h"
#include "core/state.h"
#include "players/player.h"
#include "shell/pads.h"

void buildInputFrame(InputFrame& frame) {
    frame = InputFrame{};
    for (int i = 0; i < PLAYER_COUNT_MAX; ++i) {
        uint8_t bits = 0;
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
        frame.intents[i] = bits;
    }
    frame.nextRound = nextRoundWanted();
}

bool nextRoundWanted() {
    return (keyState && keyState[SDLK_F2] != 0) || padWantsNextRound();
}
