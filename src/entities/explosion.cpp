// One flame segment: walks down the rows of the flame sheet and burns the
// players it touches while it is on one of the first three rows.
#include "entities/explosion.h"

#include "core/facts.h"
#include "core/settings.h"
#include "core/sheets.h"
#include "players/player.h"

Explosion::Explosion(Player* owner, int x, int y, int column, int damage, int flameTicks)
    : Object(nullptr, column * TILE_SIZE, x, y),
      owner(owner),
      posX(x),
      posY(y),
      ticks(0),
      damage(damage),
      flameTicks(flameTicks) {}

void Explosion::light() {
    appear(explosionSheet, srcX, posX, posY);
    ticks = 0;
}

bool Explosion::update() {
    ++ticks;
    if (ticks >= flameTicks / 4) {
        ticks = 0;
        srcY += TILE_SIZE;
        // Past the flame sheet's last row (or without one) the flame is over.
        if (srcY >= assetFacts.flameSheetH) return false;
    }
    if (srcY <= 95) {  // rows 0 to 2 burn
        for (int i = 0; i < activePlayerCount(); ++i)
            if (players[i].overlaps(posX, posY, TILE_SIZE, TILE_SIZE))
                players[i].takeDamage(damage, owner);
    }
    return true;
}
