// The game's tick and new round: the match's (match/tick.h), then what the
// game does with their report: the sounds, the results table, the sheets of
// a new round and the refreshed window.
#pragma once

#include "core/report.h"
#include "match/tick.h"

// The game's tick: the match steps on (matchTick), then the sounds it
// reports play and the results table of a round it ended is written.
void gameTick();
// A new round as the game starts one: the facts of the loaded pictures and
// sounds taken, the round set up, its sheets built, the window refreshed and
// the start sound played.
void newRound();

// The match's tick under a report of its own, acted on (sounds, results
// table) only when present is set, as for a tick someone watches; returns
// the report. gameTick is this plus the keeping of the match.
const TickReport& reportedTick(bool present);

// A new round on the facts the match already has (a kept match's own, when
// one is watched), presented as newRound presents its round.
void newRoundKeepingFacts();
// What the game does with a report: the changed places and cells marked for
// the screen, the new round's sheets and refreshed window, the sounds in
// order, the results table.
void presentReport(const TickReport& report);

// Writes the results table of the round that just ended onto scoreSurface.
// marked is the index of the winner, or -1 for a draw.
void writeScoreTable(int marked);

// The clip a sound cue starts; null for one that starts none.
struct SDL_AudioCVT;
const SDL_AudioCVT* cueClip(const SoundCue& cue);
