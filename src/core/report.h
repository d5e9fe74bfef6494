// What a tick (or a new round) reports instead of acting on the screen and
// the speakers itself: the sounds to start, in order, and the end of a round
// with its winner. The game's tick hands the report to the audio and to the
// results table; a tick run again or run where nobody listens has none.
#pragma once

#include <cstdint>
#include <vector>

enum SoundCueKind : uint8_t {
    CUE_STOP_ALL,  // every sound playing stops (a new round)
    CUE_START,     // the round's start sound
    CUE_BOMB,      // explosion sound number `clip`
    CUE_BONUS,     // pick-up sound number `clip`
};

struct SoundCue {
    uint8_t kind;  // a SoundCueKind
    int32_t clip;
};

struct TickReport {
    std::vector<SoundCue> sounds;
    bool roundStarted = false;  // a new round was set up
    bool roundEnded = false;    // the round ended in this tick: its results are final
    int32_t winner = -1;        // with roundEnded: the winner's slot, -1 for a draw

    void clear() {
        sounds.clear();
        roundStarted = roundEnded = false;
        winner = -1;
    }
};

// The report the running tick writes into; null while nobody listens.
extern TickReport* tickReport;

// Adds a sound to the report, if there is one.
inline void cueSound(SoundCueKind kind, int clip = 0) {
    if (tickReport) tickReport->sounds.push_back(SoundCue{kind, clip});
}
