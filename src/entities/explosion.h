// One 32 x 32 flame segment of a bomb's cross.
#pragma once

#include "entities/object.h"
#include "entities/player_ref.h"

class Explosion : public Object {
public:
    PlayerRef owner;  // who laid the bomb, credited with the damage
    int posX;        // the segment's cell origin in pixels
    int posY;
    int ticks;       // updates since the last frame change
    int damage;      // lives taken from a player it touches (the bomb's power)
    int flameTicks;  // the bomb's flameTicks: a frame lasts flameTicks / 4 updates

    // column is the shape column of the flame sheet (0 to 6).
    Explosion(Player* owner, int x, int y, int column, int damage, int flameTicks);
    Explosion(const Explosion& other) = default;
    Explosion& operator=(const Explosion&) = default;

    // A segment put into its bomb's list starts burning: cut from
    // explosionSheet, row 0, its place refreshed.
    void light();

    bool update() override;
};

// The fields of a flame segment walked by the state hash (with its owner):
// srcY is the row it has burnt down to, which decides whether it still hurts.
inline constexpr int Explosion::* FLAME_INT_FIELDS[] = {
    &Explosion::posX, &Explosion::posY, &Explosion::ticks, &Explosion::damage,
    &Explosion::flameTicks, &Explosion::srcX, &Explosion::srcY,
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
