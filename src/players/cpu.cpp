// CPU control: wander from cell to cell, drop a bomb now and then, and leave
// a threatened cell along a shortest route of empty cells.
#include "players/cpu.h"

#include <cstdio>
#include <cstdlib>

#include "core/grid.h"
#include "core/random.h"
#include "entities/bomb.h"
#include "players/player.h"

namespace {

// Every tuning number of the classic level.
struct ClassicTuning {
    int bombChancePercent;  // the chance of a bomb in a tick of walking safely
    int bombAfterTicks;     // and a bomb at the latest after this many such ticks
    int wanderTries;        // random directions tried on arriving
    int stallTicks;         // safe ticks of an escape without coming nearer before it is given up
};
constexpr ClassicTuning CLASSIC = {3, 250, 5, CPU_STALL_TICKS};

// The player's centre cell.
int centreCell(int x, int y) { return cellIndex(columnOf(x + FIGURE_CENTRE_DX), rowOf(y + FIGURE_CENTRE_DY)); }

bool isEmptyCell(int i) { return i != NO_CELL && tileAtCell(i) == CELL_EMPTY; }

void steer(Player& p) {
    if (p.targetX > p.x)
        p.inputRight = true;
    else if (p.targetX < p.x)
        p.inputLeft = true;
    if (p.targetY > p.y)
        p.inputDown = true;
    else if (p.targetY < p.y)
        p.inputUp = true;
}

void setTargetToCell(Player& p, int i) {
    p.targetX = cellColumn(i) * TILE_SIZE;
    p.targetY = cellRow(i) * TILE_SIZE + FIGURE_STAND_DY;
}

// 3 % a tick, and at the latest after 250 safe ticks without one.
bool bombChance(Player& p) {
    if (gameRandom() % 100 < CLASSIC.bombChancePercent) return true;
    int before = p.cpuBombTicks;
    p.cpuBombTicks += 1;
    return before >= CLASSIC.bombAfterTicks;
}

void escape(Player& p, int x0, int y0) {
    p.cpuEscaping = true;
    int start = centreCell(x0, y0);
    int goal = findSafeCell(start);
    if (goal != NO_CELL) firstStep(p, start, goal);
    steer(p);
}

void wander(Player& p, int x0, int y0) {
    int here = centreCell(x0, y0);
    for (int attempt = 0; attempt < CLASSIC.wanderTries; ++attempt) {
        int d = gameRandom() % 4;
        int n = neighbour(here, d);
        if (isEmptyCell(n) && dangerAtCell(n) == 0) {
            p.targetX += DIR_STEP_X[d] * TILE_SIZE;
            p.targetY += DIR_STEP_Y[d] * TILE_SIZE;
            return;
        }
    }
}

}  // namespace

bool inDanger(int x, int y) {
    for (int i = 0; i < TEST_POINT_COUNT; ++i)
        if (dangerMap[rowOf(y + TEST_POINT_DY[i])][columnOf(x + TEST_POINT_DX[i])] != 0)
            return true;
    return false;
}

int findSafeCell(int start) {
    if (start < 0 || start >= CELL_COUNT) return NO_CELL;
    // The cells holding a bomb, looked up once for the whole search.
    bool bombCell[CELL_COUNT] = {};
    for (Bomb& b : bombList) {
        int bx, by;
        b.getPosition(bx, by);
        bombCell[cellIndex(columnOf(bx), rowOf(by))] = true;
    }
    bool visited[CELL_COUNT] = {};
    CellQueue queue;
    visited[start] = true;
    queue.push(start);
    while (!queue.empty()) {
        int c = queue.pop();
        if (c != start && bombCell[c]) continue;  // reached, but never passed through
        if (dangerAtCell(c) == 0) return c;
        for (int d = 0; d < DIR_COUNT; ++d) {
            int n = neighbour(c, d);
            if (isEmptyCell(n) && !visited[n]) {
                visited[n] = true;
                queue.push(n);
            }
        }
    }
    return NO_CELL;
}

void firstStep(Player& p, int start, int goal) {
    if (start < 0 || start >= CELL_COUNT) return;
    int from[CELL_COUNT];
    for (int& f : from) f = NO_CELL;
    CellQueue queue;
    queue.push(start);
    while (!queue.empty()) {
        int c = queue.pop();
        if (c == goal) {
            int step = c;
            for (int guard = 0; guard < CELL_COUNT; ++guard) {
                if (from[step] == start) {
                    setTargetToCell(p, step);
                    return;
                }
                if (from[step] == NO_CELL) {
                    std::puts("BLAD!");
                    std::fflush(stdout);
                    break;
                }
                step = from[step];
            }
        }
        for (int d = 0; d < DIR_COUNT; ++d) {
            int n = neighbour(c, d);
            if (isEmptyCell(n) && from[n] == NO_CELL) {
                from[n] = c;
                queue.push(n);
            }
        }
    }
}

void cpuControl(Player& p) {
    const int x0 = p.x;
    const int y0 = p.y;
    const bool atTarget = x0 == p.targetX && y0 == p.targetY;
    const bool danger = inDanger(x0, y0);

    // An escape can end out of danger but short of its target, when swapped
    // keys have carried the player off its route and a wall now stands
    // between: it would steer into that wall forever, never laying a bomb,
    // and the round would never end. A second of safe ticks with its own keys
    // back and without coming nearer ends such an escape, and the player
    // picks its next cell as on arriving. (While the keys are swapped it walks
    // away from its target as it always has.)
    const int distance = std::abs(p.targetX - x0) + std::abs(p.targetY - y0);
    if (!danger && p.cpuEscaping && !atTarget && !p.keySwap)
        p.cpuStallTicks = distance < p.cpuLastDistance ? 0 : p.cpuStallTicks + 1;
    else
        p.cpuStallTicks = 0;
    p.cpuLastDistance = distance;
    const bool stalled = p.cpuStallTicks >= CLASSIC.stallTicks;

    if (danger) {
        if (!p.cpuEscaping || atTarget)
            escape(p, x0, y0);
        else
            steer(p);
        return;
    }

    if (!atTarget && !stalled) {
        if (bombChance(p) && !p.cpuEscaping) {
            p.inputFire = true;
            p.cpuBombTicks = 0;
        }
        steer(p);
        return;
    }

    const bool wasEscaping = p.cpuEscaping;
    p.cpuEscaping = false;
    p.cpuStallTicks = 0;
    p.targetX = ((x0 + FIGURE_CENTRE_DX) / TILE_SIZE) * TILE_SIZE;
    p.targetY = ((y0 + FIGURE_CENTRE_DY) / TILE_SIZE) * TILE_SIZE + FIGURE_STAND_DY;
    if (x0 != p.targetX || y0 != p.targetY) {
        steer(p);
        return;
    }
    // A player that crosses a whole cell in one tick stands at its target at
    // every decision, so the chance of a bomb on the way would never come and
    // it would wander its first few cells for ever: at that speed the chance
    // comes on arriving instead. Slower players meet it on the way, as always.
    if (p.speed >= TILE_SIZE && bombChance(p) && !wasEscaping) {
        p.inputFire = true;
        p.cpuBombTicks = 0;
    }
    wander(p, x0, y0);
    steer(p);
}
