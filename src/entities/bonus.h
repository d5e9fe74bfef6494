// Bonus pick-ups and the destruction of blocks that drops them.
#pragma once

#include "entities/object.h"

class Player;

// The kinds of bonus. Kinds 1 to 9 lie on the board, each drawn from row
// kind - 1 of the bonus sheet; 10 to 14 come only out of the mystery box.
enum BonusKind {
    BONUS_MYSTERY = 1,     // draws again until one of the others comes up
    BONUS_EXTRA_BOMB = 2,  // one bomb more at a time, and the end of "no bombs"
    BONUS_EXTRA_BOMB_2 = 3,  // the same as BONUS_EXTRA_BOMB
    BONUS_POWER = 4,       // flames one cell longer
    BONUS_FUSE = 5,        // a shorter fuse
    BONUS_SPEED = 6,       // one pixel a tick faster
    BONUS_SWAP = 7,        // living players swap places
    BONUS_NO_BOMBS = 8,    // no bombs for a while, and the end of autofire
    BONUS_AUTOFIRE = 9,    // lays bombs by itself for a while, and the end of "no bombs"
    BONUS_FLAME_TIME = 10,  // flames that burn longer
    BONUS_GHOST = 11,      // walks through blocks for a while
    BONUS_LOOK_2 = 12,     // every figure takes the silly look (lookSet2)
    BONUS_KEY_SWAP = 13,   // swapped keys for a while
    BONUS_LOOK_3 = 14,     // the other look and bombs (lookSet3)
};
constexpr int BONUS_LAST_ON_BOARD = BONUS_AUTOFIRE;
constexpr int BONUS_LAST = BONUS_LOOK_3;

class Bonus : public Object {
public:
    int posX;   // its cell's origin in pixels
    int posY;
    int kind;   // a BonusKind, 1 to 9 while on the board
    int ticks;  // animation counter, 0 to 9
    int sheetW; // the width of its set's sheet, where its frames wrap (from the facts)

    Bonus(int x, int y);
    Bonus(const Bonus& other) = default;
    Bonus& operator=(const Bonus&) = default;

    bool update() override;
};

// The fields of a bonus walked by the state hash.
inline constexpr int Bonus::* BONUS_INT_FIELDS[] = {
    &Bonus::posX, &Bonus::posY, &Bonus::kind, &Bonus::ticks, &Bonus::srcX, &Bonus::srcY, &Bonus::sheetW,
};

// Turns a block into floor, reports the cell and maybe drops a bonus.
void destroyBlock(int column, int row);

// Gives player p the effect of a BonusKind (BONUS_MYSTERY draws again).
void applyBonus(int kind, Player& p);

// The position swap of BONUS_SWAP.
void swapPositions();
