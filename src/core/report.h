// What a tick (or a new round) reports instead of acting on the screen and
// the speakers itself: the sounds to start, in order, the board cells and
// screen places that changed, and the end of a round with its winner. The
// game's tick hands the report to the audio, the screen and the results
// table; a tick run again or run where nobody listens has none.
#pragma once

#include <cstdint>
#include <vector>

#include "core/dirty.h"
#include "core/grid.h"
#include "core/settings.h"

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

// At most this many changed places and cells are listed; one more sets
// everythingChanged instead, which stands for the whole window.
constexpr int REPORT_PLACES_MAX = 1024;
constexpr int REPORT_CELLS_MAX = CELL_COUNT;

struct TickReport {
    std::vector<SoundCue> sounds;
    bool roundStarted = false;  // a new round was set up
    bool roundEnded = false;    // the round ended in this tick: its results are final
    int32_t winner = -1;        // with roundEnded: the winner's slot, -1 for a draw

    // The screen places where a sprite came, went or started over (clipped
    // to the window; a sprite that only moves or turns is found by the
    // drawing itself), and the board cells whose tile changed, in order.
    ScreenRect places[REPORT_PLACES_MAX];
    int placeCount = 0;
    uint16_t cells[REPORT_CELLS_MAX];  // cellIndex(column, row)
    int cellCount = 0;
    bool everythingChanged = false;  // more than the lists hold: the whole window

    void clear() {
        sounds.clear();
        roundStarted = roundEnded = false;
        winner = -1;
        placeCount = cellCount = 0;
        everythingChanged = false;
    }

    void notePlace(int x, int y, int w, int h) {
        const int left = x > 0 ? x : 0;
        const int top = y > 0 ? y : 0;
        const long long right = static_cast<long long>(x) + w < SCREEN_W ? static_cast<long long>(x) + w : SCREEN_W;
        const long long bottom = static_cast<long long>(y) + h < SCREEN_H ? static_cast<long long>(y) + h : SCREEN_H;
        if (w <= 0 || h <= 0 || right <= left || bottom <= top || everythingChanged) return;
        if (placeCount == REPORT_PLACES_MAX) {
            everythingChanged = true;
            return;
        }
        places[placeCount++] = ScreenRect{static_cast<int16_t>(left), static_cast<int16_t>(top),
                                          static_cast<uint16_t>(right - left), static_cast<uint16_t>(bottom - top)};
    }

    void noteCell(int column, int row) {
        if (!onBoard(column, row) || everythingChanged) return;
        if (cellCount == REPORT_CELLS_MAX) {
            everythingChanged = true;
            return;
        }
        cells[cellCount++] = static_cast<uint16_t>(cellIndex(column, row));
    }
};

// The report the running tick writes into; null while nobody listens.
extern TickReport* tickReport;

// Adds a sound to the report, if there is one.
inline void cueSound(SoundCueKind kind, int clip = 0) {
    if (tickReport) tickReport->sounds.push_back(SoundCue{kind, clip});
}

// A sprite's 32 x 32 place at (x, y) changed: into the report, if there is one.
inline void reportPlace(int x, int y) {
    if (tickReport) tickReport->notePlace(x, y, TILE_SIZE, TILE_SIZE);
}

// A board cell's tile changed: into the report, if there is one.
inline void reportCell(int column, int row) {
    if (tickReport) tickReport->noteCell(column, row);
}
