#include "match/board.h"

#include <cstdlib>
#include <cstring>

#include "match/state.h"

namespace {

constexpr int CELL_COUNT = BOARD_ROWS * BOARD_COLS;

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
    const int steps = rand() % 300 + 80;
    const int wallCap = rand() % 30 + 10;
    int walls = 0;
    for (int i = 0; i < steps; ++i) {
        int cellCode = CELL_BLOCK;
        if (walls < wallCap) cellCode = rand() % 2 + 1;
        if (cellCode == CELL_WALL) ++walls;
        const int row = rand() % 13 + 1;
        const int col = rand() % 18 + 1;
        tileMap[row][col] = cellCode;
    }
}

}  // namespace

void generateBoard() {
    std::memset(tileMap, 0, sizeof tileMap);
    std::memset(dangerMap, 0, sizeof dangerMap);
    for (;;) {
        wallBorder();
        scatter();
        for (const auto& cell : CORNER_CELLS) tileMap[cell[1]][cell[0]] = CELL_EMPTY;
        // A rejected board is not cleared: the next batch lands on top of it.
        if (isReachable(18, 1) && isReachable(1, 13) && isReachable(18, 13)) return;
    }
}

bool isReachable(int x, int y) {
    const int targetCell = y * BOARD_COLS + x;
    bool visited[CELL_COUNT];
    std::memset(visited, 0, sizeof visited);
    int queue[CELL_COUNT];  // every cell enters at most once
    int head = 0;
    int tail = 0;
    const int start = 1 * BOARD_COLS + 1;
    visited[start] = true;
    queue[tail++] = start;
    const int32_t* cells = &tileMap[0][0];
    while (head < tail) {
        const int c = queue[head++];
        if (c == targetCell) return true;
        const int neighbours[4] = {c - 1, c + 1, c - BOARD_COLS, c + BOARD_COLS};
        for (int n : neighbours) {
            // The border is all wall, so only a hand-made board could lead
            // off the grid; such a step is simply not taken.
            if (n < 0 || n >= CELL_COUNT) continue;
            if (visited[n] || cells[n] == CELL_WALL) continue;
            visited[n] = true;
            queue[tail++] = n;
        }
    }
    return false;
}
