// The lives indicator at a player's feet and the danger sign above a CPU player.
#pragma once

#include "entities/object.h"

class Player;

// Both take their figure's values when drawn (drawAura, drawWarning), so a
// copied figure's companions follow the copy.
class Aura : public Object {
public:
    int ownerLives;  // the figure's lives

    Aura();
    bool update() override;
};

class Warning : public Object {
public:
    int ownerX;  // the figure's position
    int ownerY;
    bool active;

    Warning();
    bool update() override;
};

void drawAura(Player& player);
void drawWarning(Player& player);
