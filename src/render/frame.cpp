#include "core/blit.h"
#include "render/frame.h"

#include <SDL/SDL.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/grid.h"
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
// surface of the screen's format. A frame copies back from it only where the
// last frame painted sprites, text or the table (paintedRects) and where cells
// changed: the rest of the screen surface already shows the board.
struct BoardCache {
    SDL_Surface* surface;
    SDL_Surface* sheet;
    int32_t cells[BOARD_ROWS][BOARD_COLS];
    bool valid;
    bool allChanged;               // painted anew as a whole since the last frame
    int changed[BOARD_ROWS * BOARD_COLS];  // cells painted anew since the last frame
    int changedCount;
    SDL_Surface* shownOn;          // the screen surface that holds the board as painted
};

BoardCache boardCache = {nullptr, nullptr, {}, false, false, {}, 0, nullptr};

// The picture laid over the next frame last (the logo of attract mode).
struct Overlay {
    SDL_Surface* sheet;
    int sx, sy, w, h, x, y;
};
Overlay overlayWanted = {nullptr, 0, 0, 0, 0, 0, 0};

// A frame is first put together as a list of blits (PaintOp). The screen
// surface keeps the last frame's pixels, and the list they came from, so a
// frame puts the board back only where a blit came, went or changed, where
// cells changed and where anything else was painted (text, paintedRects),
// and paints again only the blits that meet those places, with every later
// blit over one of them: elsewhere the surface already shows what painting
// the whole list over the board would show.
std::vector<PaintOp> frameOps;
std::vector<PaintOp> shownOps;  // what the screen surface shows, over the board
bool shownOpsValid = false;
constexpr size_t OPS_COMPARED_MAX = 256;  // beyond: the whole board and every blit

// One cell painted anew in the cache: black under the tile, as on a fresh cache.
void repaintCell(SDL_Surface* sheet, int column, int row) {
    SDL_Rect cell = {static_cast<Sint16>(column * TILE_SIZE), static_cast<Sint16>(row * TILE_SIZE),
                     TILE_SIZE, TILE_SIZE};
    SDL_FillRect(boardCache.surface, &cell, 0);
    blitTile(sheet, tileMap[row][column], column, row, boardCache.surface);
}

// Brings the cache up to date with the board: changed cells one by one, or
// the floor, then the blocks and walls, all anew for another sheet; false
// when no cache surface can be had (the board is then drawn tile by tile).
bool refreshBoardCache(SDL_Surface* sheet) {
    SDL_PixelFormat* f = screen->format;
    if (boardCache.surface && (boardCache.surface->format->BitsPerPixel != f->BitsPerPixel ||
                               boardCache.surface->format->Rmask != f->Rmask ||
                               boardCache.surface->format->Gmask != f->Gmask ||
                               boardCache.surface->format->Bmask != f->Bmask)) {
        SDL_FreeSurface(boardCache.surface);
        boardCache.surface = nullptr;
        boardCache.valid = false;
    }
    if (boardCache.valid && boardCache.sheet == sheet) {
        if (std::memcmp(boardCache.cells, tileMap, sizeof tileMap) == 0) return true;
        for (int row = 0; row < BOARD_ROWS; ++row)
            for (int column = 0; column < BOARD_COLS; ++column) {
                if (boardCache.cells[row][column] == tileMap[row][column]) continue;
                repaintCell(sheet, column, row);
                boardCache.cells[row][column] = tileMap[row][column];
                if (boardCache.changedCount < BOARD_ROWS * BOARD_COLS)
                    boardCache.changed[boardCache.changedCount++] = row * BOARD_COLS + column;
            }
        return true;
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
    boardCache.allChanged = true;
    return true;
}

// Copies one area of the cache to the same place on the screen, row by row.
// The cache has the screen's pixel layout; a plain copy also keeps clear of
// the library's streaming copy, whose cache-bypassing stores make many small
// copies into freshly drawn screen rows several times slower.
void restoreArea(const SDL_Rect& area) {
    SDL_Surface* from = boardCache.surface;
    const int left = std::max<int>(area.x, 0);
    const int top = std::max<int>(area.y, 0);
    const int right = std::min<int>(area.x + area.w, std::min(from->w, screen->w));
    const int bottom = std::min<int>(area.y + area.h, std::min(from->h, screen->h));
    if (right <= left || bottom <= top) return;
    const int bytes = from->format->BytesPerPixel;
    const size_t rowBytes = static_cast<size_t>(right - left) * bytes;
    const Uint8* src = static_cast<const Uint8*>(from->pixels) + top * from->pitch + left * bytes;
    Uint8* dst = static_cast<Uint8*>(screen->pixels) + top * screen->pitch + left * bytes;
    for (int row = top; row < bottom; ++row, src += from->pitch, dst += screen->pitch)
        std::memcpy(dst, src, rowBytes);
}

SDL_Rect opArea(const PaintOp& op) {
    return {op.x, op.y, op.src.w, op.src.h};
}

bool meet(const SDL_Rect& a, const SDL_Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

bool sameOp(const PaintOp& a, const PaintOp& b) {
    return a.sheet == b.sheet && a.x == b.x && a.y == b.y && a.src.x == b.src.x && a.src.y == b.src.y &&
           a.src.w == b.src.w && a.src.h == b.src.h;
}

void paintOp(const PaintOp& op) {
    SDL_Rect src = op.src;
    SDL_Rect dst = {op.x, op.y, 0, 0};
    SDL_UpperBlit(op.sheet, &src, screen, &dst);
}

// Brings the screen surface from the last frame to this one (frameOps over
// the cached board).
void restoreAndPaint() {
    const bool locked = SDL_MUSTLOCK(screen) != 0;
    bool whole = restoreWholeBoard || boardCache.allChanged || boardCache.shownOn != screen ||
                 paintedRects.overflowed || !shownOpsValid || frameOps.size() > OPS_COMPARED_MAX ||
                 shownOps.size() > OPS_COMPARED_MAX;
    if (!whole && locked && SDL_LockSurface(screen) != 0) whole = true;
    if (whole) {
        SDL_UpperBlit(boardCache.surface, nullptr, screen, nullptr);
        for (const PaintOp& op : frameOps) paintOp(op);
    } else {
        static std::vector<SDL_Rect> changed;
        static std::vector<int> match;
        static std::vector<char> used;
        static std::vector<char> repaint;
        changed.assign(paintedRects.rects, paintedRects.rects + paintedRects.count);
        for (int i = 0; i < boardCache.changedCount; ++i) {
            const int cell = boardCache.changed[i];
            changed.push_back({static_cast<Sint16>((cell % BOARD_COLS) * TILE_SIZE),
                               static_cast<Sint16>((cell / BOARD_COLS) * TILE_SIZE), TILE_SIZE, TILE_SIZE});
        }
        // Each blit of this frame found among the shown ones; the results
        // table's surface is written in place, so its blit never counts as
        // the same.
        const size_t n = frameOps.size();
        match.assign(n, -1);
        used.assign(shownOps.size(), 0);
        for (size_t i = 0; i < n; ++i) {
            if (frameOps[i].sheet == scoreSurface) continue;
            for (size_t j = 0; j < shownOps.size(); ++j)
                if (!used[j] && sameOp(frameOps[i], shownOps[j])) {
                    used[j] = 1;
                    match[i] = static_cast<int>(j);
                    break;
                }
        }
        for (size_t i = 0; i < n; ++i)
            if (match[i] < 0) changed.push_back(opArea(frameOps[i]));
        for (size_t j = 0; j < shownOps.size(); ++j)
            if (!used[j]) changed.push_back(opArea(shownOps[j]));
        // Blits over each other that come in another order.
        for (size_t i = 0; i < n; ++i)
            for (size_t k = i + 1; k < n; ++k)
                if (match[i] >= 0 && match[k] >= 0 && match[i] > match[k] &&
                    meet(opArea(frameOps[i]), opArea(frameOps[k]))) {
                    changed.push_back(opArea(frameOps[i]));
                    changed.push_back(opArea(frameOps[k]));
                }
        for (const SDL_Rect& area : changed) restoreArea(area);
        if (locked) SDL_UnlockSurface(screen);
        repaint.assign(n, 0);
        for (size_t i = 0; i < n; ++i) {
            const SDL_Rect area = opArea(frameOps[i]);
            for (size_t c = 0; c < changed.size() && !repaint[i]; ++c) repaint[i] = meet(area, changed[c]);
            if (!repaint[i]) continue;
            for (size_t k = i + 1; k < n; ++k)
                if (!repaint[k] && meet(area, opArea(frameOps[k]))) repaint[k] = 1;
        }
        for (size_t i = 0; i < n; ++i)
            if (repaint[i]) paintOp(frameOps[i]);
    }
    paintedRects.count = 0;
    paintedRects.overflowed = false;
    boardCache.allChanged = false;
    boardCache.changedCount = 0;
    boardCache.shownOn = screen;
    shownOps.swap(frameOps);
    shownOpsValid = true;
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

// The flames go over everything else, bomb by bomb and segment by segment.
// Crosses overlap: a cell may be covered by many segments, and painting them
// all is most of the cost of a frame in which many bombs go off. A segment
// painted again later on the same cell with the same piece of the flame sheet
// covers the earlier one exactly (a keyed pixel shows what was below, the
// others the piece), so only the last of the same pieces on a cell counts; the
// pieces a cell then shows are put together once, in their order, on a keyed
// tile of their own (kept for the frames to come) and the cell is painted
// once from it. That gives the same pixels as painting every segment. Every
// segment still keeps its record of what changed on screen.
constexpr int FLAME_SHAPES = 7;
constexpr int FLAME_ROWS = 9;  // a taller flame sheet is painted segment by segment

struct FlameTiles {
    SDL_Surface* sheet = nullptr;   // the flame sheet the tiles were cut from
    SDL_Surface* target = nullptr;  // the screen surface whose format they have
    std::unordered_map<std::string, SDL_Surface*> tiles;  // by the pieces, in order

    void forget() {
        for (auto& t : tiles) SDL_FreeSurface(t.second);
        tiles.clear();
        shownOpsValid = false;  // a new tile may come where a freed one was
    }
};
// Never destroyed, so that the tiles stay reachable until the display
// library goes (forgetBoardCache frees them).
FlameTiles& flameTiles = *new FlameTiles;

// The tile of these pieces (flame sheet columns and rows, in painting order)
// put together; null when none can be made.
SDL_Surface* flameTile(const std::string& pieces) {
    if (flameTiles.sheet != explosionSheet || flameTiles.target != screen) {
        flameTiles.forget();
        flameTiles.sheet = explosionSheet;
        flameTiles.target = screen;
    }
    auto found = flameTiles.tiles.find(pieces);
    if (found != flameTiles.tiles.end()) return found->second;
    SDL_PixelFormat* f = screen->format;
    SDL_Surface* tile = SDL_CreateRGBSurface(SDL_SWSURFACE, TILE_SIZE, TILE_SIZE, f->BitsPerPixel, f->Rmask,
                                             f->Gmask, f->Bmask, f->Amask);
    if (!tile) return nullptr;
    const Uint32 key = colourKey(tile->format);
    SDL_FillRect(tile, nullptr, key);
    for (unsigned char piece : pieces) {
        SDL_Rect src = {static_cast<Sint16>(piece / FLAME_ROWS * TILE_SIZE),
                        static_cast<Sint16>(piece % FLAME_ROWS * TILE_SIZE), TILE_SIZE, TILE_SIZE};
        SDL_Rect dst = {0, 0, 0, 0};
        SDL_UpperBlit(explosionSheet, &src, tile, &dst);
    }
    SDL_SetColorKey(tile, SDL_SRCCOLORKEY | SDL_RLEACCEL, key);
    flameTiles.tiles.emplace(pieces, tile);
    return tile;
}

void drawFlamesOnce() {
    // The tiles are kept for the frames to come, up to a bound; they are let
    // go between frames only, since the frame's list of blits names them.
    if (flameTiles.tiles.size() > 512) flameTiles.forget();
    static std::vector<Explosion*> segments;
    static std::vector<uint8_t> paint;
    static uint64_t seen[CELL_COUNT];
    static std::string cellPieces[CELL_COUNT];
    static std::vector<int> cells;
    segments.clear();
    for (Bomb& bomb : bombList)
        for (Explosion& segment : bomb.flames) segments.push_back(&segment);
    paint.assign(segments.size(), 1);
    std::memset(seen, 0, sizeof seen);
    // Only flames of the one flame sheet, on whole cells of the board, within
    // its rows: otherwise every segment is painted.
    bool together = !paintEveryFlame && explosionSheet && screen;
    for (size_t i = segments.size(); i-- > 0 && together;) {
        const Explosion& e = *segments[i];
        if (!e.visible) continue;
        const int shape = e.srcX / TILE_SIZE;
        const int row = e.srcY / TILE_SIZE;
        const int column = e.screenX / TILE_SIZE;
        const int boardRow = e.screenY / TILE_SIZE;
        if (e.surface != explosionSheet || e.srcX % TILE_SIZE != 0 || e.srcY % TILE_SIZE != 0 ||
            e.screenX % TILE_SIZE != 0 || e.screenY % TILE_SIZE != 0 || e.width != TILE_SIZE ||
            e.height != TILE_SIZE || shape < 0 || shape >= FLAME_SHAPES || row < 0 || row >= FLAME_ROWS ||
            !onBoard(column, boardRow)) {
            together = false;
            break;
        }
        const uint64_t bit = uint64_t{1} << (shape * FLAME_ROWS + row);
        uint64_t& cell = seen[cellIndex(column, boardRow)];
        if (cell & bit) paint[i] = 0;
        cell |= bit;
    }
    if (!together) {
        for (Explosion* e : segments) e->draw(true);
        return;
    }
    cells.clear();
    for (size_t i = 0; i < segments.size(); ++i) {
        Explosion& e = *segments[i];
        e.draw(false);
        if (!paint[i] || !e.visible) continue;
        const int cell = cellIndex(e.screenX / TILE_SIZE, e.screenY / TILE_SIZE);
        if (cellPieces[cell].empty()) cells.push_back(cell);
        cellPieces[cell].push_back(static_cast<char>(e.srcX / TILE_SIZE * FLAME_ROWS + e.srcY / TILE_SIZE));
    }
    for (int cell : cells) {
        std::string& pieces = cellPieces[cell];
        const int x = cellColumn(cell) * TILE_SIZE;
        const int y = cellRow(cell) * TILE_SIZE;
        SDL_Surface* tile = pieces.size() > 1 ? flameTile(pieces) : nullptr;
        if (tile) {
            blitWhole(tile, screen, x, y);
        } else {
            for (unsigned char piece : pieces)
                blitPart(explosionSheet, piece / FLAME_ROWS * TILE_SIZE, piece % FLAME_ROWS * TILE_SIZE, TILE_SIZE,
                         TILE_SIZE, screen, x, y);
        }
        pieces.clear();
    }
}

int logicalY(Player* p) {
    int px = 0;
    int py = 0;
    p->getPosition(px, py);
    return py;
}

}  // namespace

// Lays the overlay wished for this frame over it, and takes the wish as done.
static void paintOverlay() {
    if (overlayWanted.sheet)
        blitPart(overlayWanted.sheet, overlayWanted.sx, overlayWanted.sy, overlayWanted.w, overlayWanted.h, screen,
                 overlayWanted.x, overlayWanted.y);
    overlayWanted.sheet = nullptr;
}

bool restoreWholeBoard = false;
bool paintEveryFlame = false;

void setFrameOverlay(SDL_Surface* sheet, int sx, int sy, int w, int h, int x, int y) {
    overlayWanted = Overlay{sheet, sx, sy, w, h, x, y};
}

void forgetBoardCache() {
    flameTiles.forget();
    flameTiles.sheet = nullptr;
    if (boardCache.surface) SDL_FreeSurface(boardCache.surface);
    boardCache.surface = nullptr;
    boardCache.valid = false;
    boardCache.sheet = nullptr;
    boardCache.shownOn = nullptr;
    boardCache.changedCount = 0;
    shownOpsValid = false;  // the next frame puts the whole board back
}

namespace {

// Everything over the board and the auras, in layer order.
void drawSprites() {
    const int count = activePlayerCount();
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

    drawFlamesOnce();

    if (!roundActive) blitWhole(scoreSurface, screen, 32, 32);
    paintOverlay();
}

}  // namespace

void renderFrame() {
    if (!screen) return;
    SDL_Surface* tiles = chosenSheet(tileSetSheets, settings.tileSet);
    const int count = activePlayerCount();

    if (tiles && refreshBoardCache(tiles)) {
        frameOps.clear();
        paintList = &frameOps;
        for (int i = 0; i < count; ++i) {
            drawAura(players[i]);
            coverAura(tiles, players[i].aura);
        }
        drawSprites();
        paintList = nullptr;
        restoreAndPaint();
    } else {
        // Painted without the cache: the next cached frame restores it all.
        boardCache.shownOn = nullptr;
        shownOpsValid = false;
        paintedRects.count = 0;
        paintedRects.overflowed = false;
        drawCells(tiles, true, screen);
        for (int i = 0; i < count; ++i) drawAura(players[i]);
        drawCells(tiles, false, screen);
        drawSprites();
    }
}

void forgetPaintedSprites() {
    shownOpsValid = false;
}
