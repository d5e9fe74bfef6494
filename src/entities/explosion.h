// One 32 x 32 flame segment of a bomb's cross.
#pragma once

#include "entities/object.h"

class Player;

class Explosion : public Object {
public:
    Player* owner;   // who laid the bomb, credited with the damage (not owned)
    int posX;        // the segment's cell origin in pixels
    int posY;
    int ticks;       // updates since the last frame change
    int damage;      // lives taken from a player it touches (the bomb's power)
    int flameTicks;  // the bomb's flameTicks: a frame lasts flameTicks / 4 updates

    // column is the shape column of the flame sheet (0 to 6).
    Explosion(Player* owner, int x, int y, int column, int damage, int flameTicks);
    // The copy that lives in the bomb's list: cut from explosionSheet, row 0.
    Explosion(const Explosion& other);
    Explosion& operator=(const Explosion&) = delete;

    bool update() override;
};

// Shape columns of the flame sheet.
enum FlameShape {
    FLAME_VERTICAL = 0,
    FLAME_HORIZONTAL = 1,
    FLAME_END_DOWN = 2,
    FLAME_END_RIGHT = 3,
    FLAME_CENTRE = 4,
    FLAME_END_LEFT = 5,
    FLAME_END_UP = 6,
};
