// Bonus pick-ups and the destruction of blocks that drops them.
#pragma once

#include "entities/object.h"

class Player;

class Bonus : public Object {
public:
    int posX;
    int posY;
    int kind;   // 1 to 9 while on the board
    int ticks;  // animation counter, 0 to 9

    Bonus(int x, int y);
    Bonus(const Bonus& other) = default;
    Bonus& operator=(const Bonus&) = default;

    bool update() override;
};

// Turns a block into floor, invalidates the cell and maybe drops a bonus.
void destroyBlock(int column, int row);

// Gives player p the effect of bonus kind (2 to 14; 1 draws again).
void applyBonus(int kind, Player& p);

// The position swap of kind 7.
void swapPositions();
