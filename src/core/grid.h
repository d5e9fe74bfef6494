// The board's geometry in one place: cell indices, bounds, the four
// directions with their steps, pixel-to-cell conversion kept on the grid,
// and the breadth-first queue the searches over the board share.
#pragma once

#include "core/settings.h"

constexpr int CELL_COUNT = BOARD_COLS * BOARD_ROWS;
constexpr int NO_CELL = -1;  // "no such cell" from searches and neighbour()

// A cell's index is row x 20 + column.
inline int cellIndex(int column, int row) { return row * BOARD_COLS + column; }
inline int cellColumn(int i) { return i % BOARD_COLS; }
inline int cellRow(int i) { return i / BOARD_COLS; }
inline bool onBoard(int column, int row) {
    return column >= 0 && column < BOARD_COLS && row >= 0 && row < BOARD_ROWS;
}
inline int tileAtCell(int i) { return tileMap[cellRow(i)][cellColumn(i)]; }
inline int dangerAtCell(int i) { return dangerMap[cellRow(i)][cellColumn(i)]; }

// The four directions, in the order every walk over them uses.
enum Direction { DIR_LEFT = 0, DIR_RIGHT, DIR_UP, DIR_DOWN, DIR_COUNT };
constexpr int DIR_STEP_X[DIR_COUNT] = {-1, 1, 0, 0};
constexpr int DIR_STEP_Y[DIR_COUNT] = {0, 0, -1, 1};

// The neighbour of cell i in direction d, or NO_CELL off the board.
inline int neighbour(int i, int d) {
    const int column = cellColumn(i) + DIR_STEP_X[d];
    const int row = cellRow(i) + DIR_STEP_Y[d];
    return onBoard(column, row) ? cellIndex(column, row) : NO_CELL;
}

inline int clampColumn(int c) { return c < 0 ? 0 : (c >= BOARD_COLS ? BOARD_COLS - 1 : c); }
inline int clampRow(int r) { return r < 0 ? 0 : (r >= BOARD_ROWS ? BOARD_ROWS - 1 : r); }

// Cell column / row under a pixel coordinate (integer division, then kept on the board).
inline int columnOf(int px) { return clampColumn(px / TILE_SIZE); }
inline int rowOf(int py) { return clampRow(py / TILE_SIZE); }

// A first-in, first-out ring of cell indices, kept on the stack by its user.
// A search that queues every cell at most once (and its start at most twice)
// never needs more than one place per cell; a push beyond that is dropped.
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
        const int c = cells[head];
        head = (head + 1) % CELL_COUNT;
        count -= 1;
        return c;
    }
};
