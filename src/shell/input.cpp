#include "shell/input.h"

#include "players/player.h"

void buildInputFrame(InputFrame& frame) {
    frame = InputFrame{};
    if (!keyState) return;
    for (int i = 0; i < PLAYER_COUNT_MAX; ++i) {
        uint8_t bits = 0;
        for (int a = 0; a < KEYS_PER_PLAYER; ++a) {
            const int k = players[i].keys[a];
            if (k > 0 && k < SDLK_LAST && keyState[k]) bits |= static_cast<uint8_t>(1u << a);
        }
        frame.intents[i] = bits;
    }
    frame.nextRound = keyState[SDLK_F2] != 0;
}
