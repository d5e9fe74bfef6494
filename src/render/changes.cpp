#include "render/changes.h"

#include <SDL/SDL.h>

#include "core/dirty.h"
#include "core/state.h"
#include "match/match.h"
#include "net/rollback.h"

void markReported(const TickReport& report) {
    if (report.everythingChanged) {
        invalidateRect(0, 0, SCREEN_W, SCREEN_H);
        return;
    }
    for (int i = 0; i < report.placeCount; ++i) {
        const ScreenRect& r = report.places[i];
        invalidateRect(r.x, r.y, r.w, r.h);
    }
    for (int i = 0; i < report.cellCount; ++i)
        invalidateRect(cellColumn(report.cells[i]) * TILE_SIZE, cellRow(report.cells[i]) * TILE_SIZE, TILE_SIZE,
                       TILE_SIZE);
}

namespace {

// Beyond this many sprites in a match the whole window is cheaper to send.
constexpr size_t SPRITES_COMPARED_MAX = 512;

bool samePicture(const Object& a, const Object& b) {
    return a.surface == b.surface && a.srcX == b.srcX && a.srcY == b.srcY && a.width == b.width &&
           a.height == b.height && a.screenX == b.screenX && a.screenY == b.screenY && a.visible == b.visible;
}

// Where an object was last drawn and where it stands now: the drawing keeps
// the first in drawnX/drawnY and paints the second.
void markObject(const Object& o) {
    invalidateRect(o.screenX, o.screenY, o.width > TILE_SIZE ? o.width : TILE_SIZE,
                   o.height > TILE_SIZE ? o.height : TILE_SIZE);
    invalidateRect(o.drawnX, o.drawnY, o.width > TILE_SIZE ? o.width : TILE_SIZE,
                   o.height > TILE_SIZE ? o.height : TILE_SIZE);
}

void markPlayer(const Player& p) {
    markObject(p);
    markObject(p.aura);
    markObject(p.warning);
}

size_t spriteCount(const Match& m) {
    size_t n = m.bonuses.size() + m.bombs.size();
    for (const Bomb& b : m.bombs) n += b.flames.size();
    return n;
}

template <typename List>
void markAll(const List& list) {
    for (const Object& o : list) markObject(o);
}

// Marks the sprites of two lists pairwise, in order, where they differ, and
// every one of the longer list's tail.
template <typename List>
void markList(const List& a, const List& b) {
    auto i = a.begin();
    auto j = b.begin();
    for (; i != a.end() && j != b.end(); ++i, ++j)
        if (!samePicture(*i, *j)) markObject(*i), markObject(*j);
    for (; i != a.end(); ++i) markObject(*i);
    for (; j != b.end(); ++j) markObject(*j);
}

}  // namespace

void markMatchChanges(const Match& shown, const Match& now) {
    if (shown.roundActive != now.roundActive || spriteCount(shown) + spriteCount(now) > SPRITES_COMPARED_MAX) {
        invalidateRect(0, 0, SCREEN_W, SCREEN_H);
        return;
    }
    for (int row = 0; row < BOARD_ROWS; ++row)
        for (int column = 0; column < BOARD_COLS; ++column)
            if (shown.tileMap[row][column] != now.tileMap[row][column])
                invalidateRect(column * TILE_SIZE, row * TILE_SIZE, TILE_SIZE, TILE_SIZE);
    // A figure's companions take their looks from the figure and the danger
    // marks as they are drawn: the few places of every figure are marked.
    for (int i = 0; i < PLAYER_COUNT_MAX; ++i) markPlayer(shown.players[i]), markPlayer(now.players[i]);
    markList(shown.bonuses, now.bonuses);
    auto i = shown.bombs.begin();
    auto j = now.bombs.begin();
    for (; i != shown.bombs.end() && j != now.bombs.end(); ++i, ++j) {
        if (!samePicture(*i, *j)) markObject(*i), markObject(*j);
        markList(i->flames, j->flames);
    }
    for (; i != shown.bombs.end(); ++i) markObject(*i), markAll(i->flames);
    for (; j != now.bombs.end(); ++j) markObject(*j), markAll(j->flames);
}

int advanceMarkingCorrections(Rollback& r, const RollbackHooks& hooks, int ticks) {
    if (rollbackFirstWrong(r) == ROLLBACK_NO_TICK) return rollbackAdvance(r, hooks, ticks);
    // The match as it stood (and, with the ticks' marks since, as the next
    // frame would have shown it): one copy, its storage kept from pass to pass.
    static Match* const before = new Match();
    *before = liveMatch;
    const int ran = rollbackAdvance(r, hooks, ticks);
    markMatchChanges(*before, liveMatch);
    // The results table is written again by a round end run again, in place.
    if (!liveMatch.roundActive && scoreSurface) invalidateRect(32, 32, scoreSurface->w, scoreSurface->h);
    return ran;
}
