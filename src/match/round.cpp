#include "match/round.h"

#include <SDL/SDL.h>

#include <cstdio>

#include "assets/assets.h"
#include "assets/audio.h"
#include "core/dirty.h"
#include "core/facts.h"
#include "core/input.h"
#include "core/report.h"
#include "core/state.h"
#include "entities/bomb.h"
#include "entities/bonus.h"
#include "match/board.h"
#include "players/player.h"
#include "players/smart_cpu.h"
#include "render/sheets.h"
#include "render/text.h"

namespace {

// Runs update() on each entity front to back and drops those that are done.
template <typename List>
void updateList(List& list) {
    for (auto it = list.begin(); it != list.end();) {
        if (it->update())
            ++it;
        else
            it = list.erase(it);
    }
}

}  // namespace

void updateBonuses() {
    updateList(bonusList);
}

void updateBombs() {
    updateList(bombList);
}

void writeScoreTable(int marked) {
    if (!scoreSurface) return;
    drawText("Nacisnij F2!\nPlayer  Win  Lose  Damage  Self", 0, 0, scoreSurface);
    const int count = activePlayerCount();
    for (int i = 0; i < count; ++i) {
        const Player& p = players[i];
        char row[96];
        std::snprintf(row, sizeof row, "%d%s%9d%6d%8d%6d", i + 1, i == marked ? "!" : " ", p.wins,
                      p.losses, p.damageDealt, p.selfDamage);
        drawText(row, 0, 52 + GLYPH_H * i, scoreSurface);
    }
    invalidateRect(32, 32, scoreSurface->w, scoreSurface->h);
}

TickReport* tickReport = nullptr;

namespace {

// The match's side of a new round: the board, the lists, the players with
// their keys and CPU roles, the flags.
void startRound() {
    generateBoard();

    while (!bombList.empty()) bombList.pop_front();
    while (!bonusList.empty()) bonusList.pop_front();

    // A round is played from its own settings, seed and input alone: the CPU
    // players remember nothing of the rounds before.
    smartCpuForget();
    for (int i = 0; i < PLAYER_COUNT_MAX; ++i) {
        players[i].reset(playerSheets[i]);
        const int32_t* k = settings.keyBindings.keys[i];
        players[i].setKeys(k[KEY_LEFT], k[KEY_RIGHT], k[KEY_UP], k[KEY_DOWN], k[KEY_FIRE]);
    }

    const int count = activePlayerCount();
    int cpu = settings.cpuPlayerCount;
    if (cpu < 0) cpu = 0;
    if (cpu > count) cpu = count;
    for (int i = 0; i < count; ++i) {
        Player& p = players[i];
        if (i >= count - cpu || (forcedCpuSlots & (1u << i)) != 0) {
            p.becomeCpu();
        } else {
            p.isCpu = false;
            p.targetX = p.x;
            p.targetY = p.y;
            // A Fire held as the round starts (the press that started it, say)
            // counts as held: it lays no bomb until it is let go and pressed again.
            p.fireHeld = true;
        }
    }

    lookSet3 = false;
    lookSet2 = false;
    roundActive = true;

    if (tickReport) tickReport->roundStarted = true;
    cueSound(CUE_STOP_ALL);
    cueSound(CUE_START);
}

// Runs `step` with `report` as the tick report, then acts on it.
template <typename Step>
void reported(Step step) {
    static TickReport report;
    report.clear();
    TickReport* const outer = tickReport;
    tickReport = &report;
    step();
    tickReport = outer;
    presentReport(report);
}

}  // namespace

void matchTick() {
    if (!roundActive && inputFrame.nextRound) startRound();

    const int count = activePlayerCount();
    for (int i = 0; i < count; ++i) players[i].update();

    updateBonuses();
    updateBombs();

    int alive = 0;
    int lastAlive = -1;
    for (int i = 0; i < count; ++i) {
        if (players[i].lives != 0) {
            ++alive;
            lastAlive = i;
        }
    }
    if (alive > 1) return;
    if (!bombList.empty()) return;  // flames still burning can yet decide the round
    if (!roundActive) return;       // this round has already been counted

    roundActive = false;
    int marked = -1;
    if (alive == 1) {
        marked = lastAlive;
        for (int i = 0; i < count; ++i) {
            if (i == lastAlive)
                ++players[i].wins;
            else
                ++players[i].losses;
        }
    }
    if (tickReport) {
        tickReport->roundEnded = true;
        tickReport->winner = marked;
    }
}

void presentReport(const TickReport& report) {
    if (report.roundStarted) {
        buildPlayerSheets();
        if (scoreSurface) {
            SDL_PixelFormat* format = screen ? screen->format : scoreSurface->format;
            SDL_FillRect(scoreSurface, nullptr, colourKey(format));
        }
        invalidateRect(0, 0, SCREEN_W, SCREEN_H);
    }
    for (const SoundCue& cue : report.sounds) {
        const size_t clip = static_cast<size_t>(cue.clip);
        switch (cue.kind) {
        case CUE_STOP_ALL: stopAllSounds(); break;
        case CUE_START: playSound(startSound); break;
        case CUE_BOMB: if (clip < bombSounds.size()) playSound(bombSounds[clip]); break;
        case CUE_BONUS: if (clip < bonusSounds.size()) playSound(bonusSounds[clip]); break;
        default: break;
        }
    }
    if (report.roundEnded) writeScoreTable(report.winner);
}

void gameTick() {
    reported(matchTick);
}

void newRound() {
    assetFacts = loadedAssetFacts();
    reported(startRound);
}
