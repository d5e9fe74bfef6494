// The logic tick, the end of a round with its results table, and a new round.
#pragma once

void gameTick();
void newRound();

// The tick's passes over the entity lists: update() on each bonus (each
// bomb) front to back, and those that are done leave the list.
void updateBonuses();
void updateBombs();

// Writes the results table of the round that just ended onto scoreSurface.
// marked is the index of the winner, or -1 for a draw.
void writeScoreTable(int marked);
