// The match's own tick and new round: what happens to the live match,
// written into the tick report; nothing drawn, nothing played.
#include "match/tick.h"

#include "core/input.h"
#include "core/report.h"
#include "core/settings.h"
#include "core/sheets.h"
#include "entities/bomb.h"
#include "entities/bonus.h"
#include "match/board.h"
#include "match/match.h"
#include "players/player.h"
#include "players/smart_cpu.h"

TickReport* tickReport = nullptr;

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

// A new round of the live match: the board, the lists, the players with
// their keys and CPU roles, the flags.
void matchNewRound() {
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
    liveMatch.standstillTicks = 0;
    liveMatch.standstillLives = liveMatch.standstillBlocks = -1;

    if (tickReport) tickReport->roundStarted = true;
    cueSound(CUE_STOP_ALL);
    cueSound(CUE_START);
}

void matchTick() {
    if (!roundActive && inputFrame.nextRound) matchNewRound();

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

