/*
 * Finds a player's slot by comparing addresses with the live array, and indexes that array to
 * return.
 */
#include "entities/player_ref.h"

#include "core/settings.h"
#include "core/sheets.h"
#include "players/player.h"

PlayerRef::PlayerRef(Player* player) {
    for (int i = 0; i < PLAYER_COUNT_MAX; ++i)
        if (player == &players[i]) slot = static_cast<int8_t>(i);
}

Player* PlayerRef::get() const {
    return slot < 0 ? nullptr : &players[slot];
}
