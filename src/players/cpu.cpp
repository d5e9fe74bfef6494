// CPU control: wander from cell to cell, drop a bomb now and then, and leave
// a threatened cell along a shortest route of empty cells.
#include "players/cpu.h"

#include <cstdio>
#include <cstdlib>

#include "entities/bomb.h"
#include "players/cells.h"
#include "players/player.h"

namespace {

constexpr int CELL_COUNT = BOARD_COLS * BOARD_ROWS;

int cellIndex(int column, int row) { return row * BOARD_COLS + column; }
int tileAt(int i) { return tileMap[i / BOARD_COLS][i % BOARD_COLS]; }
int dangerAt(int i) { return dangerMap[i / BOARD_COLS][i % BOARD_COLS]; }

// The player's centre cell.
int centreCell(int x, int y) { return cellIndex(columnOf(x + 15), rowOf(y + 22)); }

// Neighbour of cell i in direction d (0 left, 1 right, 2 up, 3 down), or
// NO_CELL when it would leave the board.
int neighbour(int i, int d) {
    int column = i % BOARD_COLS;
    int row = i / BOARD_COLS;
    switch (d) {
        case 0: return column > 0 ? i - 1 : NO_CELL;
        case 1: return column < BOARD_COLS - 1 ? i + 1 : NO_CELL;
        case 2: return row > 0 ? i - BOARD_COLS : NO_CELL;
        default: return row < BOARD_ROWS - 1 ? i + BOARD_COLS : NO_CELL;
    }
}

bool isEmptyCell(int i) { return i != NO_CELL && tileAt(i) == CELL_EMPTY; }

// A first-in, first-out queue of cell indices on the stack. A search queues
// every cell at most once, the start at most twice after it has left the
// queue, so 300 places are always enough.
struct CellQueue {
    int cells[CELL_COUNT];
    int head = 0;
    int count = 0;
    bool empty() const { return count == 0; }
    void push(int c) {
        if (count == CELL_COUNT) return;
        cells[(head + count) % CELL_COUNT] = c;
        count += 1;
    }
    int pop() {
        int c = cells[head];
        head = (head + 1) % CELL_COUNT;
        count -= 1;
        return c;
    }
};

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
    p.targetX = (i % BOARD_COLS) * TILE_SIZE;
    p.targetY = (i / BOARD_COLS) * TILE_SIZE - 7;
}

// 3 % a tick, and at the latest after 250 safe ticks without one.
bool bombChance(Player& p) {
    if (std::rand() % 100 < 3) return true;
    int before = p.cpuBombTicks;
    p.cpuBombTicks += 1;
    return before > 249;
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
    static const int DX[4] = {-TILE_SIZE, TILE_SIZE, 0, 0};
    static const int DY[4] = {0, 0, -TILE_SIZE, TILE_SIZE};
    for (int attempt = 0; attempt < 5; ++attempt) {
        int d = std::rand() % 4;
        int n = neighbour(here, d);
        if (isEmptyCell(n) && dangerAt(n) == 0) {
            p.targetX += DX[d];
            p.targetY += DY[d];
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
    bool visited[CELL_COUNT] = {};
    CellQueue queue;
    visited[start] = true;
    queue.push(start);
    while (!queue.empty()) {
        int c = queue.pop();
        bool holdsBomb = false;
        for (Bomb& b : bombList) {
            int bx, by;
            b.getPosition(bx, by);
            if (cellIndex(columnOf(bx), rowOf(by)) != c) continue;
            if (c != start) holdsBomb = true;
            break;
        }
        if (holdsBomb) continue;  // reached, but never passed through
        if (dangerAt(c) == 0) return c;
        for (int d = 0; d < 4; ++d) {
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
        for (int d = 0; d < 4; ++d) {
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

    if (inDanger(x0, y0)) {
        if (!p.cpuEscaping || atTarget)
            escape(p, x0, y0);
        else
            steer(p);
        return;
    }

    if (!atTarget) {
        if (bombChance(p) && !p.cpuEscaping) {
            p.inputFire = true;
            p.cpuBombTicks = 0;
        }
        steer(p);
        return;
    }

    p.cpuEscaping = false;
    p.targetX = ((x0 + 15) / TILE_SIZE) * TILE_SIZE;
    p.targetY = ((y0 + 22) / TILE_SIZE) * TILE_SIZE - 7;
    if (x0 != p.targetX || y0 != p.targetY) {
        steer(p);
        return;
    }
    wander(p, x0, y0);
    steer(p);
}
