// Keeping every match played: the file of each in replays/, written as the
// match goes (replay/replay.h runs them again).
#pragma once

#include <cstdint>
#include <string>

#include "replay/file.h"

// The folder of the kept matches, in the game's folder (the per-user folder
// of an installed game), and how many of the newest stay.
extern const char* REPLAY_DIR;
constexpr int REPLAYS_KEPT = 50;
constexpr const char* REPLAY_SUFFIX = ".vrep";

// Starts a match that is kept: the match as at the start of the game but for
// its rules and its generator (which goes on as it stands), its first round,
// and its file.
// remoteSlots: bit n when slot n is played at another machine.
void startKeptMatch(uint8_t remoteSlots = 0);
// The game's tick calls these around each tick: the input frame is kept,
// then the state hash of each second's end and of each round's end. The
// first tick in the menus ends the match's file.
void keepTickInput();
void keepTickDone(bool roundEnded);
// A network match keeps its ticks only once they are final: the frame a
// tick ran on, taken as it ran (keptFrameNow, before the tick), and the
// state hash after it, given when the tick is confirmed.
ReplayFrame keptFrameNow();
void keepConfirmedTick(const ReplayFrame& frame, uint64_t hashAfter, bool roundEnded);
// Writes what is left and closes the file (also at exit).
void stopKeeping();
// The file of the match being kept; empty when none is.
const std::string& keptMatchPath();
