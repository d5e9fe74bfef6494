/*
 * Generates boards from fixed seeds and checks their walls, free corners and connectedness, then
 * tests isReachable on boards built by hand. Everything works on the global tileMap, which is
 * indexed row first, while isReachable takes the column first and searches from cell (1, 1).
 */
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/random.h"
#include "match/board.h"
#include "test_env.h"

namespace {

class BoardTest : public GameTest {};

// Column first, then row: the four corner cells inside the border, each with its two inner
// neighbours.
const int CORNERS[12][2] = {{1, 1},   {2, 1},   {1, 2},   {17, 1},  {18, 1},  {18, 2},
                            {1, 12},  {1, 13},  {2, 13},  {17, 13}, {18, 12}, {18, 13}};

TEST_F(BoardTest, GeneratedBoardsAreWalledClearAtTheCornersAndConnected) {
    for (unsigned seed : {1u, 2u, 7u, 42u, 1234u, 99999u}) {
        SCOPED_TRACE(seed);
        // Filled with ones so that the zeros checked below can come from nowhere but
        // generateBoard.
        std::memset(dangerMap, 1, sizeof dangerMap);
        seedGameRandom(seed);
        generateBoard();
        for (int r = 0; r < BOARD_ROWS; ++r)
            for (int c = 0; c < BOARD_COLS; ++c) {
                ASSERT_EQ(dangerMap[r][c], 0);
                ASSERT_GE(tileMap[r][c], CELL_EMPTY);
                ASSERT_LE(tileMap[r][c], CELL_WALL);
                const bool border = r == 0 || c == 0 || r == BOARD_ROWS - 1 || c == BOARD_COLS - 1;
                if (border) {
                    ASSERT_EQ(tileMap[r][c], CELL_WALL) << c << "," << r;
                }
            }
        for (const auto& cell : CORNERS) EXPECT_EQ(tileMap[cell[1]][cell[0]], CELL_EMPTY);
        EXPECT_TRUE(isReachable(18, 1));
        EXPECT_TRUE(isReachable(1, 13));
        EXPECT_TRUE(isReachable(18, 13));
    }
}

TEST_F(BoardTest, SameSeedGivesTheSameBoard) {
    seedGameRandom(77);
    generateBoard();
    // A copy is needed because the second generateBoard writes over the same tileMap.
    std::vector<int32_t> first(&tileMap[0][0], &tileMap[0][0] + BOARD_ROWS * BOARD_COLS);
    const int after = gameRandom();
    seedGameRandom(77);
    generateBoard();
    std::vector<int32_t> second(&tileMap[0][0], &tileMap[0][0] + BOARD_ROWS * BOARD_COLS);
    EXPECT_EQ(first, second);
    EXPECT_EQ(gameRandom(), after);  // the same number of draws was taken
}

TEST_F(BoardTest, ReachabilityCrossesBlocksButNotWalls) {
    struct Case {
        const char* name;
        // A value of -1 leaves out the wall column altogether, so the board stays open.
        int block;  // row of the one block in the wall at column 10, or 0 for none
        int tx, ty;
        bool reachable;
    };
    const std::vector<Case> cases = {
        {"open board", -1, 18, 13, true},
        {"wall column cuts the right side", 0, 18, 1, false},
        {"left side stays reachable", 0, 1, 13, true},
        {"a block in the wall is a way through", 7, 18, 13, true},
        {"the start itself", 0, 1, 1, true},
        {"a wall target is never reached", -1, 0, 5, false},
        {"a wall cell inside the cut", 0, 10, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        emptyBoard();
        if (c.block >= 0) {
            // Runs from the top border to the bottom one, so no gap is left to walk around. With
            // block 7, the cell at row 7 becomes the one way across.
            for (int r = 1; r < BOARD_ROWS - 1; ++r) tileMap[r][10] = CELL_WALL;
            if (c.block > 0) tileMap[c.block][10] = CELL_BLOCK;
        }
        EXPECT_EQ(isReachable(c.tx, c.ty), c.reachable);
    }
    // Walled in completely, the start still reaches itself.
    emptyBoard();
    // These are the two inner neighbours of (1, 1); the other two are border. A search that tested
    // its target only on stepping into a cell would miss the start here.
    tileMap[1][2] = tileMap[2][1] = CELL_WALL;
    EXPECT_TRUE(isReachable(1, 1));
    EXPECT_FALSE(isReachable(3, 3));
}

}  // namespace
