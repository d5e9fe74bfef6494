// The lives indicator at a player's feet and the danger sign above a CPU player.
#pragma once

#include "entities/object.h"

class Player;

class Aura : public Object {
public:
    const int* ownerLives;

    explicit Aura(const int* lives);
    bool update() override;
};

class Warning : public Object {
public:
    const int* ownerX;
    const int* ownerY;
    bool active;

    Warning(const int* x, const int* y);
    bool update() override;
};

void drawAura(Player& player);
void drawWarning(Player& player);
