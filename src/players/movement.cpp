// Walking: pixel steps against walls, blocks and bombs, the screen position
// with its bob, the walking frames and the round's look.
#include "core/grid.h"
#include "core/limits.h"
#include "entities/bomb.h"
#include "players/player.h"

bool stopsWalker(int px, int py, bool ghost) {
    int cell = tileMap[rowOf(py)][columnOf(px)];
    return ghost ? cell == CELL_WALL : cell != CELL_EMPTY;
}

namespace {

bool hitsWall(const Player& p) {
    for (int i = 0; i < TEST_POINT_COUNT; ++i)
        if (stopsWalker(p.x + TEST_POINT_DX[i], p.y + TEST_POINT_DY[i], p.ghost)) return true;
    return false;
}

// Puts `coord` back to its start-of-tick value when the player ran into a
// wall or walked onto a bomb it was not already standing on along this axis.
void checkAxis(Player& p, int& coord, int start) {
    if (hitsWall(p)) {
        coord = start;
        return;
    }
    for (Bomb& b : bombList) {
        int bx, by;
        b.getPosition(bx, by);
        if (!p.overlaps(bx, by, TILE_SIZE, TILE_SIZE)) continue;
        int stepped = coord;
        coord = start;
        if (p.overlaps(bx, by, TILE_SIZE, TILE_SIZE)) coord = stepped;  // was on it already
    }
}

// -1, 0 or +1 along one axis from the two opposite intents.
int direction(bool back, bool forth, bool swapped) {
    if (back == forth) return 0;
    int d = back ? -1 : 1;
    return swapped ? -d : d;
}

// One pixel along one axis in direction d (-1, 0 or +1): the figure turns to
// backRow or forthRow, a walker that stood still shows its next frame, and
// walls and bombs stop it.
void stepAxis(Player& p, int& coord, int start, int d, int backRow, int forthRow) {
    if (d != 0) {
        coord += d;
        p.srcY = d < 0 ? backRow : forthRow;
        if (!p.moving) p.srcX += FIGURE_FRAME_W;
    }
    checkAxis(p, coord, start);
}

void noOvershoot(int& coord, int start, int target) {
    if ((target < start && coord < target) || (start < target && target < coord)) coord = target;
}

}  // namespace

void Player::move(int x0, int y0) {
    if (speed <= 0 || !roundActive) return;
    const int steps = speed < MAX_MOVE_SPEED ? speed : MAX_MOVE_SPEED;
    for (int i = 0; i < steps && roundActive; ++i) {
        stepAxis(*this, x, x0, direction(inputLeft, inputRight, keySwap), FIGURE_ROW_LEFT,
                 FIGURE_ROW_RIGHT);
        stepAxis(*this, y, y0, direction(inputUp, inputDown, keySwap), FIGURE_ROW_UP,
                 FIGURE_ROW_DOWN);
        // A fast figure walking both ways at once can take a horizontal step
        // that is free only at the height it had reached, and then have its
        // height put back to the start of the tick by the vertical check:
        // that would leave it inside a wall (or block) it could never leave.
        // Its horizontal walk of the tick is then given up as well.
        if (hitsWall(*this)) x = x0;

        if (isCpu) {
            noOvershoot(x, x0, targetX);
            noOvershoot(y, y0, targetY);
        }
    }
}

void Player::animate(int x0, int y0) {
    screenX = x;
    screenY = srcX % FIGURE_BOB_PERIOD == 0 ? y - 1 : y;

    bool anyIntent = inputLeft || inputRight || inputUp || inputDown;
    if (lives != 0 && (!anyIntent || (x == x0 && y == y0))) {
        animTicks = 0;
        srcX = 0;
    } else {
        animTicks += 1;
        if (animTicks >= FIGURE_WALK_TICKS) {
            animTicks = 0;
            srcX += FIGURE_FRAME_W;
        }
    }

    // The frames stay within the strip of the round's look, from its first.
    const int first = (lookSet3 ? 2 : lookSet2 ? 1 : 0) * PLAYER_STRIP_W;
    if (srcX < first || srcX >= first + PLAYER_STRIP_W) srcX = first;
}
