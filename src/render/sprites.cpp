// The sprites' drawing: a sprite of the match blitted onto the window
// surface, with the record of what changed on screen.
#include <SDL/SDL.h>

#include <algorithm>
#include <cstdlib>

#include "core/blit.h"
#include "core/dirty.h"
#include "core/state.h"
#include "entities/aura.h"
#include "entities/bomb.h"
#include "entities/object.h"
#include "players/cpu.h"
#include "players/player.h"

void Object::draw(bool paint) {
    if (visible != drawnVisible) {
        drawnVisible = visible;
        invalidateRect(drawnX, drawnY, TILE_SIZE, TILE_SIZE);
    }
    if (!visible) return;

    if (paint) blitPart(surface, srcX, srcY, width, height, screen, screenX, screenY);

    const bool samePlace = screenX == drawnX && screenY == drawnY;
    if (samePlace && srcX == drawnSrcX && srcY == drawnSrcY) {
        // still: nothing to refresh
    } else if (samePlace) {
        invalidateRect(screenX, screenY, width, height);
    } else {
        invalidateRect(std::min(screenX, drawnX), std::min(screenY, drawnY),
                       width + std::abs(screenX - drawnX), height + std::abs(screenY - drawnY));
    }

    drawnX = screenX;
    drawnY = screenY;
    drawnSrcX = srcX;
    drawnSrcY = srcY;
}

void Bomb::drawFlames() {
    for (Explosion& segment : flames) segment.draw();
}

void drawAura(Player& player) {
    player.aura.screenX = player.x;
    player.aura.screenY = player.y;
    player.aura.ownerLives = player.lives;
    player.aura.update();
    player.aura.draw();
}

void drawWarning(Player& player) {
    if (!player.isCpu) return;
    // The corners the movement code tests against walls and blocks.
    player.warning.active = player.lives != 0 && inDanger(player.x, player.y);
    player.warning.ownerX = player.x;
    player.warning.ownerY = player.y;
    player.warning.update();
    player.warning.draw();
}
