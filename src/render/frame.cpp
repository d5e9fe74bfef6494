#include "render/frame.h"

#include <SDL/SDL.h>

#include "entities/aura.h"
#include "entities/bomb.h"
#include "entities/bonus.h"
#include "match/state.h"
#include "players/player.h"

namespace {

SDL_Surface* currentTileSheet() {
    if (tileSetSheets.empty()) return nullptr;
    int index = settings.tileSet;
    if (index < 0 || index >= static_cast<int>(tileSetSheets.size())) index = 0;
    return tileSetSheets[index];
}

void blitTile(SDL_Surface* sheet, int code, int column, int row) {
    SDL_Rect src;
    src.x = static_cast<Sint16>(code * TILE_SIZE);
    src.y = 0;
    src.w = TILE_SIZE;
    src.h = TILE_SIZE;
    SDL_Rect dst;
    dst.x = static_cast<Sint16>(column * TILE_SIZE);
    dst.y = static_cast<Sint16>(row * TILE_SIZE);
    dst.w = 0;
    dst.h = 0;
    SDL_UpperBlit(sheet, &src, screen, &dst);
}

// floor: true for the empty cells, false for blocks and walls.
void drawCells(SDL_Surface* sheet, bool floor) {
    if (!sheet) return;
    for (int column = 0; column < BOARD_COLS; ++column) {
        for (int row = 0; row < BOARD_ROWS; ++row) {
            const int code = tileMap[row][column];
            if ((code == CELL_EMPTY) == floor) blitTile(sheet, code, column, row);
        }
    }
}

int activePlayers() {
    int n = settings.playerCount;
    if (n < 0) n = 0;
    if (n > PLAYER_COUNT_MAX) n = PLAYER_COUNT_MAX;
    return n;
}

int logicalY(Player* p) {
    int px = 0;
    int py = 0;
    p->getPosition(px, py);
    return py;
}

}  // namespace

void renderFrame() {
    if (!screen) return;
    SDL_Surface* tiles = currentTileSheet();
    const int count = activePlayers();

    drawCells(tiles, true);
    for (int i = 0; i < count; ++i) drawAura(players[i]);
    drawCells(tiles, false);

    for (Bomb& bomb : bombList) bomb.draw();
    for (Bonus& bonus : bonusList) bonus.draw();

    // Lower figures cover higher ones; equal heights keep their index order.
    Player* order[PLAYER_COUNT_MAX];
    for (int i = 0; i < count; ++i) order[i] = &players[i];
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (int i = 0; i + 1 < count; ++i) {
            if (logicalY(order[i]) > logicalY(order[i + 1])) {
                Player* t = order[i];
                order[i] = order[i + 1];
                order[i + 1] = t;
                swapped = true;
            }
        }
    }
    for (int k = 0; k < count; ++k) {
        order[k]->draw();
        drawWarning(players[k]);
    }

    for (Bomb& bomb : bombList) bomb.drawFlames();

    if (!roundActive && scoreSurface) {
        SDL_Rect dst;
        dst.x = 32;
        dst.y = 32;
        dst.w = 0;
        dst.h = 0;
        SDL_UpperBlit(scoreSurface, nullptr, screen, &dst);
    }
}
