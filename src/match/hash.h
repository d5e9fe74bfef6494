// A fingerprint of the whole match state, for checking that machines that
// play one match over the network still play the same game.
#pragma once

#include <cstdint>

// FNV-1a over the integer fields of the board, the players, the bombs with
// their flames, the bonuses, the round flags and the generator. Pointers
// enter only as player indices, so the value is the same on every machine
// that has played the same ticks.
uint64_t matchStateHash();
