// Keeping every match played: the file of each in replays/, written as the
// match goes (replay/replay.h runs them again).
#pragma once

#include <cstdint>
#include <string>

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
// Writes what is left and closes the file (also at exit).
void stopKeeping();
// The file of the match being kept; empty when none is.
const std::string& keptMatchPath();
