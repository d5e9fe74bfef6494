// Who laid a bomb or a flame: a player slot, not an address, so that a copy
// of a match names the same players in the copy.
#pragma once

#include <cstdint>

class Player;

struct PlayerRef {
    int8_t slot = -1;  // 0..3, or -1 for nobody

    PlayerRef() = default;
    // A player of the live match (any other player, or null, is nobody).
    PlayerRef(Player* player);  // NOLINT: stands in for the pointer it replaces

    // The player of that slot in the live match, null for nobody.
    Player* get() const;
    operator Player*() const { return get(); }
    Player* operator->() const { return get(); }
};
