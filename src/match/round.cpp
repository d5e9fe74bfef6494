/*
 * Runs a match tick or new round with a report of its own installed, then turns that report into
 * marked screen areas, sounds and the results table. The match code only writes into tickReport,
 * so skipping presentReport leaves the match state the same and merely keeps the tick silent and
 * unshown.
 */
#include "match/round.h"

#include <SDL/SDL.h>

#include <cstdio>

#include "assets/assets.h"
#include "assets/audio.h"
#include "core/dirty.h"
#include "core/facts.h"
#include "core/report.h"
#include "core/state.h"
#include "players/player.h"
#include "render/changes.h"
#include "render/sheets.h"
#include "render/text.h"
#include "replay/keep.h"

void writeScoreTable(int marked) {
    if (!scoreSurface) return;
    drawText("Nacisnij F2!\nPlayer  Win  Lose  Damage  Self", 0, 0, scoreSurface);
    const int count = activePlayerCount();
    for (int i = 0; i < count; ++i) {
        const Player& p = players[i];
        char row[96];
        // The widths line up with the header's right edges: two characters plus 9 end at column
        // 11, under Win, then 17, 25 and 31 under Lose, Damage and Self. With marked at -1 no row
        // gets the "!".
        std::snprintf(row, sizeof row, "%d%s%9d%6d%8d%6d", i + 1, i == marked ? "!" : " ", p.wins,
                      p.losses, p.damageDealt, p.selfDamage);
        drawText(row, 0, 52 + GLYPH_H * i, scoreSurface);
    }
    invalidateRect(32, 32, scoreSurface->w, scoreSurface->h);
}

namespace {

// Runs `step` with a report of its own as the tick report, then acts on it
// when asked to; returns the report.
template <typename Step>
const TickReport& reported(Step step, bool present = true) {
    // matchTick and matchNewRound have the same function pointer type and so share this one
    // report: a returned reference holds its content only until the next call for either.
    static TickReport report;
    report.clear();
    TickReport* const outer = tickReport;
    tickReport = &report;
    step();
    tickReport = outer;
    if (present) presentReport(report);
    return report;
}

}  // namespace

void presentReport(const TickReport& report) {
    markReported(report);
    if (report.roundStarted) {
        buildPlayerSheets();
        if (scoreSurface) {
            SDL_PixelFormat* format = screen ? screen->format : scoreSurface->format;
            SDL_FillRect(scoreSurface, nullptr, colourKey(format));
        }
        invalidateRect(0, 0, SCREEN_W, SCREEN_H);
    }
    for (const SoundCue& cue : report.sounds) {
        if (cue.kind == CUE_STOP_ALL)
            stopAllSounds();
        else if (const SoundClip* clip = cueClip(cue))
            playSound(*clip);
    }
    // Comes after the fill above, so a round that starts and ends in one tick still shows its
    // table.
    if (report.roundEnded) writeScoreTable(report.winner);
}

const SoundClip* cueClip(const SoundCue& cue) {
    // A negative clip becomes a huge unsigned number here, so the size tests below reject it too.
    const size_t clip = static_cast<size_t>(cue.clip);
    switch (cue.kind) {
    case CUE_START: return &startSound;
    case CUE_BOMB: return clip < bombSounds.size() ? &bombSounds[clip] : nullptr;
    case CUE_BONUS: return clip < bonusSounds.size() ? &bonusSounds[clip] : nullptr;
    default: return nullptr;
    }
}

const TickReport& reportedTick(bool present) {
    return reported(matchTick, present);
}

void gameTick() {
    keepTickInput();
    keepTickDone(reportedTick(true).roundEnded);
}

void newRound() {
    assetFacts = loadedAssetFacts();
    reported(matchNewRound);
}

void newRoundKeepingFacts() {
    reported(matchNewRound);
}
