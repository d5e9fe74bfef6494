#include "core/blit.h"
#include "render/frame.h"

#include <SDL/SDL.h>

#include <cstring>

#include "core/state.h"
#include "entities/aura.h"
#include "entities/bomb.h"
#include "entities/bonus.h"
#include "players/player.h"

namespace {

void blitTile(SDL_Surface* sheet, int code, int column, int row, SDL_Surface* target) {
    blitPart(sheet, code * TILE_SIZE, 0, TILE_SIZE, TILE_SIZE, target, column * TILE_SIZE,
             row * TILE_SIZE);
}

// floor: true for the empty cells, false for blocks and walls.
void drawCells(SDL_Surface* sheet, bool floor, SDL_Surface* target) {
    if (!sheet) return;
    for (int column = 0; column < BOARD_COLS; ++column) {
        for (int row = 0; row < BOARD_ROWS; ++row) {
            const int code = tileMap[row][column];
            if ((code == CELL_EMPTY) == floor) blitTile(sheet, code, column, row, target);
        }
    }
}

// The board's tiles change only when a block is destroyed, a new board is
// generated or another tile set is chosen, so they are kept painted in one
// surface of the screen's format: a frame copies it with a single plain blit
// instead of 300 colour-keyed tile blits.
struct BoardCache {
    SDL_Surface* surface;
    SDL_Surface* sheet;
    int32_t cells[BOARD_ROWS][BOARD_COLS];
    bool valid;
};

BoardCache boardCache = {nullptr, nullptr, {}, false};

// Paints the floor, then the blocks and walls, into the cache; false when no
// cache surface can be had (the board is then drawn tile by tile).
bool refreshBoardCache(SDL_Surface* sheet) {
    if (boardCache.valid && boardCache.sheet == sheet &&
        std::memcmp(boardCache.cells, tileMap, sizeof tileMap) == 0)
        return true;
    SDL_PixelFormat* f = screen->format;
    if (boardCache.surface && (boardCache.surface->format->BitsPerPixel != f->BitsPerPixel ||
                               boardCache.surface->format->Rmask != f->Rmask ||
                               boardCache.surface->format->Gmask != f->Gmask ||
                               boardCache.surface->format->Bmask != f->Bmask)) {
        SDL_FreeSurface(boardCache.surface);
        boardCache.surface = nullptr;
    }
    if (!boardCache.surface)
        boardCache.surface = SDL_CreateRGBSurface(SDL_SWSURFACE, SCREEN_W, SCREEN_H, f->BitsPerPixel,
                                                  f->Rmask, f->Gmask, f->Bmask, 0);
    if (!boardCache.surface) return false;
    SDL_FillRect(boardCache.surface, nullptr, 0);
    drawCells(sheet, true, boardCache.surface);
    drawCells(sheet, false, boardCache.surface);
    boardCache.sheet = sheet;
    std::memcpy(boardCache.cells, tileMap, sizeof tileMap);
    boardCache.valid = true;
    return true;
}

// Blocks and walls cover the auras: paints again the non-floor tiles under
// the aura's place, which the cached board put below it.
void coverAura(SDL_Surface* sheet, const Aura& aura) {
    if (!sheet || !aura.visible) return;
    const int left = aura.screenX < 0 ? 0 : aura.screenX / TILE_SIZE;
    const int top = aura.screenY < 0 ? 0 : aura.screenY / TILE_SIZE;
    const int right = (aura.screenX + aura.width - 1) / TILE_SIZE;
    const int bottom = (aura.screenY + aura.height - 1) / TILE_SIZE;
    for (int column = left; column <= right && column < BOARD_COLS; ++column)
        for (int row = top; row <= bottom && row < BOARD_ROWS; ++row)
            if (tileMap[row][column] != CELL_EMPTY)
                blitTile(sheet, tileMap[row][column], column, row, screen);
}

int logicalY(Player* p) {
    int px = 0;
    int py = 0;
    p->getPosition(px, py);
    return py;
}

}  // namespace

void forgetBoardCache() {
    if (boardCache.surface) SDL_FreeSurface(boardCache.surface);
    boardCache.surface = nullptr;
    boardCache.valid = false;
    boardCache.sheet = nullptr;
}

void renderFrame() {
    if (!screen) return;
    SDL_Surface* tiles = chosenSheet(tileSetSheets, settings.tileSet);
    const int count = activePlayerCount();

    if (tiles && refreshBoardCache(tiles)) {
        SDL_UpperBlit(boardCache.surface, nullptr, screen, nullptr);
        for (int i = 0; i < count; ++i) {
            drawAura(players[i]);
            coverAura(tiles, players[i].aura);
        }
    } else {
        drawCells(tiles, true, screen);
        for (int i = 0; i < count; ++i) drawAura(players[i]);
        drawCells(tiles, false, screen);
    }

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

    if (!roundActive) blitWhole(scoreSurface, screen, 32, 32);
}
