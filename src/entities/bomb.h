// A bomb: marks its danger cross, burns its fuse, explodes into flames.
#pragma once

#include <cstdint>
#include <list>

#include "core/state.h"
#include "entities/explosion.h"
#include "entities/object.h"

class Player;

class Bomb : public Object {
public:
    Player* owner;     // who laid it (not owned)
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
    bool placed;       // true only for the copy in bombList
    std::list<Explosion> flames;  // the flame segments, in the order they were made
    uint64_t markedCells[(BOARD_COLS * BOARD_ROWS + 63) / 64];  // the cells it counts in dangerCount, a bit per cell index
    Bomb* nextOnCell;  // the next placed bomb on the same cell

    // The temporary a player builds: no sheet, touches nothing but the screen.
    Bomb(Player* owner, int x, int y, int power, int fuse, int flameTicks);
    // The copy that goes into bombList: picks its sheet and marks dangerMap.
    Bomb(const Bomb& other);
    Bomb& operator=(const Bomb&) = delete;
    // A placed bomb gives its owner the bomb back and takes back its danger
    // marks (the crosses of the other bombs in bombList stay marked).
    ~Bomb();

    bool update() override;
    void getPosition(int& x, int& y) override;

    void drawFlames();
};

// The sheet a bomb of this power is drawn from (kurabSheet while lookSet3).
SDL_Surface* bombSheetFor(int power);

// Sets to 1 in dangerMap (without counting) the cross that a not yet exploded
// bomb at cell (column, row) with this power will burn, walking the current tileMap.
void markBombCross(int column, int row, int power);

// The block at (column, row) has just been destroyed: every pending bomb whose
// arm it stopped now marks the cells beyond it as well. Only the bombs in line
// with the cell are looked at.
void bombsReachThrough(int column, int row);
