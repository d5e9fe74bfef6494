// Bombs: the danger cross, the fuse, the explosion and its flame spread.
#include "entities/bomb.h"

#include "core/facts.h"
#include "core/grid.h"
#include "core/random.h"
#include "core/report.h"
#include "core/settings.h"
#include "core/sheets.h"
#include "entities/bonus.h"
#include "players/player.h"

namespace {

// Off the board counts as wall, so an arm never walks out of the grids.
int cellAt(int column, int row) {
    return onBoard(column, row) ? tileMap[row][column] : CELL_WALL;
}

void setDanger(int column, int row, uint8_t value) {
    if (onBoard(column, row)) dangerMap[row][column] = value;
}

// Walks the four arms of a cross from cell (column, row), in the order left,
// right, up, down: every floor cell up to `power` away and the first block;
// a wall ends an arm. visit(direction, column, row, cell) is called for each.
template <typename Visit>
void walkArms(int column, int row, int power, Visit visit) {
    for (int d = 0; d < DIR_COUNT; ++d) {
        for (int i = 1; i <= power; ++i) {
            const int c = column + DIR_STEP_X[d] * i;
            const int r = row + DIR_STEP_Y[d] * i;
            const int cell = cellAt(c, r);
            if (cell == CELL_WALL) break;
            visit(d, c, r, cell);
            if (cell == CELL_BLOCK) break;
        }
    }
}

// Sets the danger byte of every cell a pending bomb will burn, its own included.
void setCross(int column, int row, int power, uint8_t value) {
    walkArms(column, row, power, [value](int, int c, int r, int) { setDanger(c, r, value); });
    setDanger(column, row, value);
}

// Counts cell (column, row) for bomb b, once however often it is marked.
void countMark(Bomb& b, int column, int row) {
    if (!onBoard(column, row)) return;
    const int i = cellIndex(column, row);
    uint64_t& word = b.markedCells[i / 64];
    const uint64_t bit = uint64_t{1} << (i % 64);
    if (word & bit) return;
    word |= bit;
    if (dangerCount[row][column]++ == 0) dangerMap[row][column] = 1;
}

// Counts the whole cross of a pending bomb on the current board. Blocks only
// ever disappear during a round, so the cross only grows.
void countCross(Bomb& b) {
    const int column = b.posX / TILE_SIZE;
    const int row = b.posY / TILE_SIZE;
    walkArms(column, row, b.power, [&b](int, int c, int r, int) { countMark(b, c, r); });
    countMark(b, column, row);
}

// Takes every cell counted for b out of dangerCount; a cell no other bomb
// counts is no longer dangerous. A count cleared by a new board stays 0.
void dropMarks(Bomb& b) {
    for (int w = 0; w < static_cast<int>(sizeof b.markedCells / sizeof b.markedCells[0]); ++w) {
        uint64_t word = b.markedCells[w];
        while (word) {
            const int i = w * 64 + __builtin_ctzll(word);
            word &= word - 1;
            uint16_t& count = dangerCount[cellRow(i)][cellColumn(i)];
            if (count > 0 && --count == 0) dangerMap[cellRow(i)][cellColumn(i)] = 0;
        }
        b.markedCells[w] = 0;
    }
}

// A bomb has gone off once its update has passed the fuse, or while it is in
// the middle of exploding (its fuse tick, sprite already hidden).
bool hasExploded(const Bomb& b) {
    return b.ticks > b.fuse || (b.ticks == b.fuse && !b.visible);
}

// Takes away the bonus lying on the cell at (x, y), if there is one.
void burnBonusAt(int x, int y) {
    for (auto it = bonusList.begin(); it != bonusList.end(); ++it) {
        if (it->overlaps(x, y, TILE_SIZE, TILE_SIZE)) {
            bonusList.erase(it);
            return;
        }
    }
}

}  // namespace

SDL_Surface* bombSheetFor(int power) {
    if (lookSet3) return kurabSheet;
    if (bombSheets.empty()) return nullptr;
    size_t index = power <= 2 ? 0 : power <= 4 ? 1 : 2;
    // Fewer sheets than power levels: the strongest one there is.
    if (index >= bombSheets.size()) index = bombSheets.size() - 1;
    return bombSheets[index];
}

int bombSheetWidthFor(int power) {
    if (lookSet3) return assetFacts.kurabSheetW;
    const int count = assetFacts.bombSheetCount < FACT_BOMB_SHEETS_MAX ? assetFacts.bombSheetCount
                                                                        : FACT_BOMB_SHEETS_MAX;
    if (count <= 0) return 0;
    int index = power <= 2 ? 0 : power <= 4 ? 1 : 2;
    if (index >= count) index = count - 1;
    return assetFacts.bombSheetW[index];
}

void markBombCross(int column, int row, int power) {
    setCross(column, row, power, 1);
}

void bombsReachThrough(int column, int row) {
    // Walks out from the cell as an arm would; a bomb on the way whose power
    // reaches the cell had its arm stopped here.
    for (int d = 0; d < DIR_COUNT; ++d) {
        for (int i = 1;; ++i) {
            const int c = column + DIR_STEP_X[d] * i;
            const int r = row + DIR_STEP_Y[d] * i;
            const int cell = cellAt(c, r);
            if (cell == CELL_WALL) break;
            for (int s = bombList.firstOnCell(cellIndex(c, r)); s != -1;) {
                Bomb& b = bombList.atSlot(s);
                if (!hasExploded(b) && b.power >= i) countCross(b);
                s = b.nextOnCell;
            }
            if (cell == CELL_BLOCK) break;
        }
    }
}

Bomb::Bomb(Player* owner, int x, int y, int power, int fuse, int flameTicks)
    : Object(nullptr, 0, x, y),
      owner(owner),
      posX(x),
      posY(y),
      ticks(0),
      power(power),
      fuse(fuse),
      flameTicks(flameTicks),
      flameLeft(0),
      flameTop(0),
      flameRight(0),
      flameBottom(0),
      placed(false),
      markedCells{},
      sheetW(0),
      nextOnCell(-1) {}

namespace {

int bombCellIndex(const Bomb& b) {
    const int column = b.posX / TILE_SIZE;
    const int row = b.posY / TILE_SIZE;
    return onBoard(column, row) ? cellIndex(column, row) : NO_CELL;
}

}  // namespace

BombList::BombList() : head_(-1), tail_(-1), free_(-1), count_(0) {
    for (int& first : onCell_) first = -1;
}

Bomb& BombList::push_back(const Bomb& bomb) {
    int slot = free_;
    if (slot == -1) {
        slot = static_cast<int>(slots_.size());
        slots_.push_back(Slot{std::nullopt, -1, -1});
    } else {
        free_ = slots_[slot].next;
    }
    Slot& s = slots_[slot];
    s.prev = tail_;
    s.next = -1;
    if (tail_ == -1)
        head_ = slot;
    else
        slots_[tail_].next = slot;
    tail_ = slot;
    ++count_;

    // On the board it shows the sheet of its power, from the first frame of
    // its fuse, and its place is refreshed.
    s.bomb.emplace(bomb);
    Bomb& b = *s.bomb;
    b.appear(bombSheetFor(b.power), 0, b.posX, b.posY);
    b.sheetW = bombSheetWidthFor(b.power);
    b.ticks = 0;
    b.flameLeft = b.flameTop = b.flameRight = b.flameBottom = 0;
    b.placed = true;
    for (uint64_t& word : b.markedCells) word = 0;
    b.nextOnCell = -1;
    const int cell = bombCellIndex(b);
    if (cell != NO_CELL) {
        b.nextOnCell = onCell_[cell];
        onCell_[cell] = slot;
    }
    countCross(b);
    return b;
}

BombList::iterator BombList::erase(iterator it) {
    const int slot = it.slot();
    Slot& s = slots_[slot];
    Bomb& b = *s.bomb;
    if (b.owner) b.owner->bombGone();
    const int cell = bombCellIndex(b);
    if (cell != NO_CELL) {
        for (int* link = &onCell_[cell]; *link != -1; link = &slots_[*link].bomb->nextOnCell) {
            if (*link == slot) {
                *link = b.nextOnCell;
                break;
            }
        }
    }
    // Cells shared with another bomb's cross stay dangerous.
    dropMarks(b);

    const int next = s.next;
    if (s.prev == -1)
        head_ = next;
    else
        slots_[s.prev].next = next;
    if (next == -1)
        tail_ = s.prev;
    else
        slots_[next].prev = s.prev;
    --count_;
    // The flame segments and then the sprite refresh their places as they go.
    s.bomb.reset();
    s.next = free_;
    s.prev = -1;
    free_ = slot;
    return iterator(this, next);
}

bool Bomb::update() {
    for (auto it = flames.begin(); it != flames.end();) {
        if (it->update())
            ++it;
        else
            it = flames.erase(it);
    }

    if (ticks == fuse) {
        if (assetFacts.bombSoundCount > 0) cueSound(CUE_BOMB, gameRandom() % assetFacts.bombSoundCount);
        visible = false;
        flameLeft = flameRight = posX;
        flameTop = flameBottom = posY;

        int* extent[4] = {&flameLeft, &flameRight, &flameTop, &flameBottom};
        const int grow[4] = {-TILE_SIZE, TILE_SIZE, -TILE_SIZE, TILE_SIZE};
        walkArms(posX / TILE_SIZE, posY / TILE_SIZE, power, [&](int d, int c, int r, int cell) {
            if (cell == CELL_BLOCK) destroyBlock(c, r);  // the arm ends in the blasted block
            *extent[d] += grow[d];
            if (cell == CELL_EMPTY) burnBonusAt(c * TILE_SIZE, r * TILE_SIZE);
        });

        auto addFlame = [this](int x, int y, int shape) {
            Explosion segment(owner, x, y, shape, power, flameTicks);
            flames.push_back(segment);
            flames.back().light();
        };
        addFlame(posX, posY, FLAME_CENTRE);
        for (int x = posX - TILE_SIZE; x >= flameLeft; x -= TILE_SIZE)
            addFlame(x, posY, x == flameLeft ? FLAME_END_LEFT : FLAME_HORIZONTAL);
        for (int x = posX + TILE_SIZE; x <= flameRight; x += TILE_SIZE)
            addFlame(x, posY, x == flameRight ? FLAME_END_RIGHT : FLAME_HORIZONTAL);
        for (int y = posY - TILE_SIZE; y >= flameTop; y -= TILE_SIZE)
            addFlame(posX, y, y == flameTop ? FLAME_END_UP : FLAME_VERTICAL);
        for (int y = posY + TILE_SIZE; y <= flameBottom; y += TILE_SIZE)
            addFlame(posX, y, y == flameBottom ? FLAME_END_DOWN : FLAME_VERTICAL);
    } else if (ticks > fuse && flames.empty()) {
        return false;
    }

    ++ticks;
    if (ticks % 25 == 0) {
        srcX += TILE_SIZE;
        if (srcX >= sheetW) srcX = 0;
    }
    return true;
}

void Bomb::getPosition(int& x, int& y) {
    if (ticks < fuse) {
        x = posX;
        y = posY;
    } else {
        x = 0;
        y = 0;
    }
}
