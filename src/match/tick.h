// The match's own tick and new round, on the live match: they read the input
// frame, the settings and the facts the match took, write what happens into
// tickReport when there is one, and draw and play nothing.
#pragma once

#include "core/report.h"

// One tick: the players, the bonuses, the bombs, then the end of the round
// when at most one player is left and every flame is out. On F2 after the
// end, a new round first (keeping the match's facts).
void matchTick();

// A new round: a new board, the lists emptied, the players reset with their
// keys and CPU roles, the look flags cleared.
void matchNewRound();

// The tick's passes over the entity lists: update() on each bonus (each
// bomb) front to back, and those that are done leave the list.
void updateBonuses();
void updateBombs();
