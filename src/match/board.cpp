#include "match/board.h"

#include <cstring>

#include "core/grid.h"
#include "core/random.h"
#include "core/settings.h"
#include "core/sheets.h"

namespace {

// The start corners with their two neighbours along the border.
constexpr int CORNER_CELLS[12][2] = {
    {1, 1},   {2, 1},   {1, 2},     // top-left
    {17, 1},  {18, 1},  {18, 2},    // top-right
    {1, 12},  {1, 13},  {2, 13},    // bottom-left
    {17, 13}, {18, 12}, {18, 13},   // bottom-right
};

void wallBorder() {
    for (int c = 0; c < BOARD_COLS; ++c) {
        tileMap[0][c] = CELL_WALL;
        tileMap[BOARD_ROWS - 1][c] = CELL_WALL;
    }
    for (int r = 0; r < BOARD_ROWS; ++r) {
        tileMap[r][0] = CELL_WALL;
        tileMap[r][BOARD_COLS - 1] = CELL_WALL;
    }
}

void scatter() {
    const int steps = gameRandom() % 300 + 80;
    const int wallCap = gameRandom() % 30 + 10;
    int walls = 0;
    for (int i = 0; i < steps; ++i) {
        int cellCode = CELL_BLOCK;
        if (walls < wallCap) cellCode = gameRandom() % 2 + 1;
        if (cellCode == CELL_WALL) ++walls;
        const int row = gameRandom() % 13 + 1;
        const int col = gameRandom() % 18 + 1;
        tileMap[row][col] = cellCode;
    }
}

}  // namespace

void generateBoard() {
    std::memset(tileMap, 0, sizeof tileMap);
    std::memset(dangerMap, 0, sizeof dangerMap);
    std::memset(dangerCount, 0, sizeof dangerCount);
    for (;;) {
        wallBorder();
        scatter();
        for (const auto& cell : CORNER_CELLS) tileMap[cell[1]][cell[0]] = CELL_EMPTY;
        // A rejected board is not cleared: the next batch lands on top of it.
        if (isReachable(18, 1) && isReachable(1, 13) && isReachable(18, 13)) return;
    }
}

bool isReachable(int x, int y) {
    const int targetCell = cellIndex(x, y);
    bool visited[CELL_COUNT];
    std::memset(visited, 0, sizeof visited);
    CellQueue queue;  // every cell enters at most once
    const int start = cellIndex(1, 1);
    visited[start] = true;
    queue.push(start);
    while (!queue.empty()) {
        const int c = queue.pop();
        if (c == targetCell) return true;
        for (int d = 0; d < DIR_COUNT; ++d) {
            // The border is all wall, so only a hand-made board could lead
            // off the grid; such a step is simply not taken.
            const int n = neighbour(c, d);
            if (n == NO_CELL || visited[n] || tileAtCell(n) == CELL_WALL) continue;
            visited[n] = true;
            queue.push(n);
        }
    }
    return false;
}
