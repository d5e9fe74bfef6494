// Kept matches: every match played (not the menus' demonstration) is written
// to replays/ as it goes, and a kept match can be run again tick by tick,
// watched, sought in and checked against the state hashes it recorded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/input.h"
#include "match/match.h"
#include "replay/file.h"
#include "replay/keep.h"

// --- the rules ---

// This game's settings and picture and sound facts as a file keeps them.
void rulesOfGame(ReplayHeader& header);
// Puts a file's rules into the game's settings and the match's facts; false
// (with a reason) when they do not fit this game.
bool applyRules(const ReplayHeader& header, std::string& error);

// --- running one again ---

// Who plays each slot of a kept match run again: the file's column of every
// human slot (keys, pad or network alike), the CPU at the level the file names.
SlotControllers replayControllers(const ReplayHeader& header);

struct ReplayRun {
    Replay replay;
    uint32_t tick = 0;      // ticks run since the start
    size_t nextHash = 0;    // the recorded hashes not yet compared
    size_t nextEnd = 0;
    int round = 1;          // the round being played
    bool differs = false;   // a state hash came out other than recorded
    uint32_t differsAt = 0; // ... after this tick
    SlotControllers controllers;  // a slot goes to the CPU where the file says so
    struct Snapshot {
        uint32_t tick;
        size_t nextHash, nextEnd;
        int round;
        SlotControllers controllers;
        Match match;
    };
    std::vector<Snapshot> snapshots;  // one every REPLAY_SNAPSHOT_TICKS, taken as it runs
};
constexpr uint32_t REPLAY_SNAPSHOT_TICKS = 500;  // ten seconds

// Sets the game up as at the kept match's start: its rules, a fresh match,
// its generator, its first round (presented: sheets, window, start sound).
bool replayBegin(ReplayRun& run, std::string& error, bool presented);
// Runs the next tick; a round end is handed to `roundEnded` (may be null)
// with its round number, tick and state hash. False when the file has no
// more ticks.
typedef void (*RoundEndSink)(int round, uint32_t tick, uint64_t hash);
bool replayStep(ReplayRun& run, bool presented, RoundEndSink roundEnded = nullptr);
// Goes to tick `target` from the nearest snapshot before it (running ticks
// unheard), then presents the match as it stands.
void replaySeek(ReplayRun& run, uint32_t target);
// The tick at which the round after the current one starts, or the end.
uint32_t replayNextRoundTick(const ReplayRun& run);

// `vorteling --replay FILE --check`: runs the file with no window, prints a
// line for each round and "Zgodne", and returns 0; 1 at the first tick whose
// state differs from the recorded one, 2 for a file it cannot read.
int checkReplayFile(const std::string& path);

// The game's version as the files carry it.
const char* gameVersionText();
