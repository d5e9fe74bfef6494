/*
 * Paints a bobbing arrow over each chosen living figure, on top of the finished frame. A record
 * per slot of where its arrow was last shown decides which places are sent to the display: an
 * arrow that stands still marks none. The painted places are noted as well, so that the following
 * frame restores the board there.
 */
#include "render/marks.h"

#include <SDL/SDL.h>

#include "core/blit.h"
#include "core/dirty.h"
#include "core/state.h"
#include "players/player.h"
#include "render/sheets.h"

namespace {

struct Shown {
    bool on;
    int x, y;
};

Shown shown[PLAYER_COUNT_MAX] = {};

void fillRow(int x, int y, int w, Uint32 colour) {
    SDL_Rect r = {static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(w), 1};
    SDL_FillRect(screen, &r, colour);
}

// A triangle pointing down at the head: a black edge around the player's colour.
void drawArrow(int x, int y, int player) {
    const uint8_t* c = PLAYER_COLOURS[player][0];
    const Uint32 fill = SDL_MapRGB(screen->format, c[0], c[1], c[2]);
    const Uint32 edge = SDL_MapRGB(screen->format, 0, 0, 0);
    const int middle = x + MARK_W / 2;
    for (int row = 0; row < MARK_H; ++row) {
        // Half the row's width shrinks from 12 to 0: row 0 is 25 pixels wide, row 7 has half 6 and
        // so 13, row 14 is the single tip pixel.
        const int half = (MARK_H - 1 - row) * (MARK_W / 2) / (MARK_H - 1);
        fillRow(middle - half, y + row, 2 * half + 1, edge);
        const int inner = half - 2;
        if (row > 0 && row < MARK_H - 2 && inner >= 0) fillRow(middle - inner, y + row, 2 * inner + 1, fill);
    }
    // The next frame puts the board back under it.
    notePainted(screen, x, y, MARK_W, MARK_H);
}

}  // namespace

void drawOwnMarks(uint8_t slots, uint32_t age) {
    if (!screen) return;
    static const int LIFTS[8] = {0, 1, 2, 3, 4, 3, 2, 1};
    // Each lift lasts 3 ticks and the whole bob 24: age 10 gives index 3, a lift of 3.
    const int lift = LIFTS[(age / 3) % 8];
    for (int i = 0; i < PLAYER_COUNT_MAX; ++i) {
        Shown& was = shown[i];
        const bool on = (slots & (1u << i)) && i < activePlayerCount() && players[i].lives > 0;
        const int x = markX(players[i].x);
        const int y = markY(players[i].y, lift);
        if (was.on && (!on || was.x != x || was.y != y)) invalidateRect(was.x, was.y, MARK_W, MARK_H);
        if (on) {
            drawArrow(x, y, i);
            if (!was.on || was.x != x || was.y != y) invalidateRect(x, y, MARK_W, MARK_H);
        }
        was = Shown{on, x, y};
    }
}
