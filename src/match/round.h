// The logic tick, the end of a round with its results table, and a new round.
#pragma once

#include "core/report.h"

// The game's tick: the match steps on (matchTick), then the sounds it
// reports play and the results table of a round it ended is written.
void gameTick();
// A new round as the game starts one: the facts of the loaded pictures and
// sounds taken, the round set up, its sheets built, the window refreshed and
// the start sound played.
void newRound();

// The match's own tick: reads the input frame, writes what happens into
// tickReport when there is one, and draws and plays nothing. A new round on
// F2 keeps the match's facts.
void matchTick();
// What the game does with a report: the new round's sheets and refreshed
// window, the sounds in order, the results table.
void presentReport(const TickReport& report);

// The tick's passes over the entity lists: update() on each bonus (each
// bomb) front to back, and those that are done leave the list.
void updateBonuses();
void updateBombs();

// Writes the results table of the round that just ended onto scoreSurface.
// marked is the index of the winner, or -1 for a draw.
void writeScoreTable(int marked);
