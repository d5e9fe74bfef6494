// A bomb: marks its danger cross, burns its fuse, explodes into flames.
#pragma once

#include <list>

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

    // The temporary a player builds: no sheet, touches nothing but the screen.
    Bomb(Player* owner, int x, int y, int power, int fuse, int flameTicks);
    // The copy that goes into bombList: picks its sheet and marks dangerMap.
    Bomb(const Bomb& other);
    Bomb& operator=(const Bomb&) = delete;
    // A placed bomb gives its owner the bomb back and clears its danger marks
    // (the crosses of the other bombs in bombList stay marked).
    ~Bomb();

    bool update() override;
    void getPosition(int& x, int& y) override;

    void drawFlames();
};

// The sheet a bomb of this power is drawn from (kurabSheet while lookSet3).
SDL_Surface* bombSheetFor(int power);

// Marks in dangerMap the cross that a not yet exploded bomb at cell
// (column, row) with this power will burn, walking the current tileMap.
void markBombCross(int column, int row, int power);

// Marks again the crosses of every bomb in bombList except `skip` (which may
// be null): pending bombs by their cross on the current board, exploded ones
// by their flame extents.
void remarkBombs(const Bomb* skip);
