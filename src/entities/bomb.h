// A bomb: marks its danger cross, burns its fuse, explodes into flames.
#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <optional>

#include "core/grid.h"
#include "core/settings.h"
#include "core/sheets.h"
#include "entities/explosion.h"
#include "entities/object.h"
#include "entities/player_ref.h"

class Bomb : public Object {
public:
    PlayerRef owner;   // who laid it
    int posX;          // its cell's origin in pixels, multiples of 32
    int posY;
    int ticks;         // updates since it was placed; counts on after the explosion
    int power;         // flame reach in cells along each arm
    int fuse;          // the value of ticks at which it explodes
    int flameTicks;    // handed to each flame: a flame frame lasts flameTicks / 4 updates
    int flameLeft;     // the flame cross's extent in pixels (0 until the explosion):
    int flameTop;      //   leftmost and topmost cell origins,
    int flameRight;    //   rightmost and
    int flameBottom;   //   bottommost
    bool placed;       // true only for a bomb in bombList
    std::list<Explosion> flames;  // the flame segments, in the order they were made
    uint64_t markedCells[(BOARD_COLS * BOARD_ROWS + 63) / 64];  // the cells it counts in dangerCount, a bit per cell index
    int sheetW;        // the width of its sheet, where the fuse's frames wrap (from the facts)
    int nextOnCell;    // the slot in bombList of the next placed bomb on the same cell, or -1

    // The bomb a player is about to lay: no sheet, touches nothing but the
    // screen. bombList.push_back puts a copy of it on the board.
    Bomb(Player* owner, int x, int y, int power, int fuse, int flameTicks);
    // Copies are plain copies: a bomb is a value, wherever it lives.
    Bomb(const Bomb& other) = default;
    Bomb& operator=(const Bomb&) = default;

    bool update() override;
    void getPosition(int& x, int& y) override;

    void drawFlames();
};

// The bombs on the board, in the order they were laid, each in a slot of its
// own that keeps its place while others come and go, with a chain of the
// bombs on each cell through those slots. A copy is a plain copy of values:
// a match's bombs can be saved and put back whole. Only push_back and the
// removals act on the rest of the match: push_back puts a bomb on the board
// (its sheet, its danger cross), and a bomb that leaves gives its owner the
// bomb back and takes back its danger marks (the crosses of the other bombs
// stay marked).
class BombList {
    struct Slot {
        std::optional<Bomb> bomb;
        int prev;
        int next;
    };

public:
    template <typename List, typename Value>
    class Cursor {
    public:
        Cursor(List* list, int slot) : list_(list), slot_(slot) {}
        Value& operator*() const { return *list_->slots_[slot_].bomb; }
        Value* operator->() const { return &*list_->slots_[slot_].bomb; }
        Cursor& operator++() {
            slot_ = list_->slots_[slot_].next;
            return *this;
        }
        bool operator==(const Cursor& other) const { return slot_ == other.slot_; }
        bool operator!=(const Cursor& other) const { return slot_ != other.slot_; }
        int slot() const { return slot_; }

    private:
        List* list_;
        int slot_;
    };
    using iterator = Cursor<BombList, Bomb>;
    using const_iterator = Cursor<const BombList, const Bomb>;

    BombList();

    bool empty() const { return count_ == 0; }
    size_t size() const { return count_; }
    iterator begin() { return iterator(this, head_); }
    iterator end() { return iterator(this, -1); }
    const_iterator begin() const { return const_iterator(this, head_); }
    const_iterator end() const { return const_iterator(this, -1); }
    Bomb& front() { return *slots_[head_].bomb; }
    Bomb& back() { return *slots_[tail_].bomb; }
    const Bomb& front() const { return *slots_[head_].bomb; }
    const Bomb& back() const { return *slots_[tail_].bomb; }

    // Places a copy of `bomb` at the end of the list (references to the
    // bombs already listed stay valid).
    Bomb& push_back(const Bomb& bomb);
    // Takes a bomb off the board; the next one, or end().
    iterator erase(iterator it);
    void pop_front() { erase(begin()); }
    void pop_back() { erase(iterator(this, tail_)); }

    // The first bomb of the cell's chain (then Bomb::nextOnCell), -1 for none.
    int firstOnCell(int cell) const { return onCell_[cell]; }
    Bomb& atSlot(int slot) { return *slots_[slot].bomb; }

private:
    std::deque<Slot> slots_;
    int head_;
    int tail_;
    int free_;  // the first unused slot, chained through next
    size_t count_;
    int onCell_[CELL_COUNT];
};

// The fields of a bomb that steer play or show, walked by the state hash
// (with its owner and its flames); the danger marks and the cell chain follow
// from the list and the board.
inline constexpr int Bomb::* BOMB_INT_FIELDS[] = {
    &Bomb::posX,      &Bomb::posY,       &Bomb::ticks,      &Bomb::power,       &Bomb::fuse,
    &Bomb::flameTicks, &Bomb::flameLeft, &Bomb::flameTop,   &Bomb::flameRight,  &Bomb::flameBottom,
    &Bomb::srcX,      &Bomb::sheetW,
};
inline constexpr bool Bomb::* BOMB_FLAG_FIELDS[] = {&Bomb::placed, &Bomb::visible};

// The sheet a bomb of this power is drawn from (kurabSheet while lookSet3).
SDL_Surface* bombSheetFor(int power);
// The width of that sheet as the live match's facts tell it.
int bombSheetWidthFor(int power);

// Sets to 1 in dangerMap (without counting) the cross that a not yet exploded
// bomb at cell (column, row) with this power will burn, walking the current tileMap.
void markBombCross(int column, int row, int power);

// The block at (column, row) has just been destroyed: every pending bomb whose
// arm it stopped now marks the cells beyond it as well. Only the bombs in line
// with the cell are looked at.
void bombsReachThrough(int column, int row);
