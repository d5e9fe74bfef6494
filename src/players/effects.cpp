// Timed effects, bomb laying and the blink after a hit.
#include "core/grid.h"
#include "entities/bomb.h"
#include "players/player.h"

namespace {

// Advances one effect; true when its time is up.
bool tick(bool on, int& timer, int duration) {
    if (!on) return false;
    timer += 1;
    return timer >= duration;
}

}  // namespace

bool clearOfBlocks(const Player& p) {
    for (int i = 0; i < TEST_POINT_COUNT; ++i)
        if (tileMap[rowOf(p.y + TEST_POINT_DY[i])][columnOf(p.x + TEST_POINT_DX[i])] != CELL_EMPTY)
            return false;
    return true;
}

void Player::runEffects() {
    if (tick(autofire, autofireTimer, settings.autofireTicks)) {
        autofireTimer = 0;
        autofire = false;
    }
    if (tick(noBombs, noBombsTimer, settings.noBombsTicks)) {
        noBombsTimer = 0;
        noBombs = false;
    }
    // A ghost stays one until it has walked out of the blocks.
    if (tick(ghost, ghostTimer, settings.ghostModeTicks) && clearOfBlocks(*this)) {
        ghostTimer = 0;
        ghost = false;
    }
    if (tick(keySwap, keySwapTimer, settings.keySwapTicks)) {
        keySwapTimer = 0;
        keySwap = false;
    }
}

void Player::actOnFire() {
    bool wanted = inputFire || (autofire && autofireTimer % 25 == 0);
    if (!wanted) {
        fireHeld = false;
        return;
    }
    if (bombsOut >= bombLimit || noBombs || (fireHeld && !autofire) || !roundActive) return;
    fireHeld = true;

    // The cell under the middle of the hit box.
    int cx = columnOf(x + FIGURE_CENTRE_DX);
    int cy = rowOf(y + FIGURE_FEET_DY);
    if (tileMap[cy][cx] != CELL_EMPTY) return;
    for (Bomb& b : bombList)
        if (b.overlaps(cx * TILE_SIZE, cy * TILE_SIZE, TILE_SIZE, TILE_SIZE)) return;

    Bomb tmp(this, cx * TILE_SIZE, cy * TILE_SIZE, power, fuse, flameTicks);
    bombList.push_back(tmp);  // the copy in the list marks its danger cross
    bombsOut += 1;
}

void Player::blink() {
    if (!invulnerable) return;
    hitTicks += 1;
    if (hitTicks >= 50) {
        invulnerable = false;
        hitTicks = 0;
        visible = true;
    } else if (hitTicks % 5 == 0) {
        visible = !visible;
    }
}
