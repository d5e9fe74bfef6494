// The lives indicator at a player's feet and the danger sign above a CPU player.
#include "entities/aura.h"

#include "core/settings.h"
#include "core/sheets.h"
#include "players/player.h"

Aura::Aura() : Object(nullptr, 0, 0, 0), ownerLives(0) {
    width = 16;
    height = 8;
}

bool Aura::update() {
    const int lives = ownerLives;
    if (lives <= 0) {
        visible = false;
        return false;
    }
    visible = true;
    // Whole-number division: with settings.lives 10, third is 3, so 1 or 2 lives give 32, 3 to 5
    // give 16, and 6 or more give 0.
    const int third = settings.lives / 3;
    if (lives < third)
        srcX = 32;
    else if (lives < 2 * third)
        srcX = 16;
    else
        srcX = 0;
    // Adds to the position already held, so that must be set afresh before each call or the
    // picture drifts.
    screenX += 7;
    screenY += 26;
    return true;
}

Warning::Warning() : Object(nullptr, 0, 0, 0), ownerX(0), ownerY(0), active(false) {
    width = 24;
    height = 24;
}

bool Warning::update() {
    screenX = ownerX + 25;
    screenY = ownerY - 20;
    visible = active;
    return true;
}
