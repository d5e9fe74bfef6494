// Walking against walls, blocks and bombs, and the walking frames.
#include "test_env.h"

#include "entities/bomb.h"
#include "players/player.h"

namespace {

// gtest runs SetUp once before each TEST_F, not once per table row, so a test that loops over
// cases has to put the shared board, bombs and player back itself.
class MovementTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        emptyBoard();
        startPlayers();
        // The frame tests below count updates from here, so the animation must start from a known
        // tick.
        players[0].animTicks = 0;
    }
};

// One bit per direction, so a case can hold several keys at once: R | U is 6, and masking with U
// still finds the up key.
enum Intent { L = 1, R = 2, U = 4, D = 8 };
enum BombOwner { NO_BOMB, OWN_BOMB, OTHER_BOMB };

// Start and end are in pixels, block and bomb places in cells of 32 pixels; ticks is the number of
// move calls made before the end is checked.
struct MoveCase {
    const char* name;
    int x, y, speed, intents, ticks;
    bool keySwap, ghost;
    int blockCol, blockRow;  // -1: none
    BombOwner bomb;
    int bombCol, bombRow;
    // srcY gives the facing: 0 up, 32 right, 64 down, 96 left.
    int endX, endY, srcY;  // srcY -1: not checked
};

// The stops follow from a test point 26 pixels right of x. At 581 it is 607, one short of the wall
// at 608; at 133 it is 159, just before the block in column 5. Another's bomb in that column stops
// the walker at 134, one pixel later than a block. A higher speed need not end nearer the wall:
// from 580, speed 2 gains nothing but speed 3 gains the last pixel.
const MoveCase MOVE_CASES[] = {
    {"speed 1, one pixel from a wall", 580, 25, 1, R, 1, false, false, -1, -1, NO_BOMB, 0, 0, 581, 25, 32},
    {"speed 2, one pixel from a wall", 580, 25, 2, R, 1, false, false, -1, -1, NO_BOMB, 0, 0, 580, 25, 32},
    {"speed 3, one pixel from a wall", 580, 25, 3, R, 1, false, false, -1, -1, NO_BOMB, 0, 0, 581, 25, 32},
    {"left and right together", 100, 25, 1, L | R, 1, false, false, -1, -1, NO_BOMB, 0, 0, 100, 25, -1},
    {"key swap: left walks right", 100, 25, 1, L, 1, true, false, -1, -1, NO_BOMB, 0, 0, 101, 25, 32},
    {"key swap: up walks down", 128, 57, 1, U, 1, true, false, -1, -1, NO_BOMB, 0, 0, 128, 58, 64},
    {"a block stops a walker", 133, 25, 1, R, 5, false, false, 5, 1, NO_BOMB, 0, 0, 133, 25, 32},
    {"a ghost walks through a block", 133, 25, 1, R, 40, false, true, 5, 1, NO_BOMB, 0, 0, 173, 25, 32},
    {"a wall stops a ghost", 580, 25, 1, R, 3, false, true, -1, -1, NO_BOMB, 0, 0, 581, 25, 32},
    {"walks off its own bomb", 128, 25, 1, R, 20, false, false, -1, -1, OWN_BOMB, 4, 1, 148, 25, 32},
    {"walks off another's bomb it stands on", 128, 25, 1, L, 20, false, false, -1, -1, OTHER_BOMB, 4, 1, 108, 25, 96},
    {"stopped by another's bomb", 128, 25, 1, R, 20, false, false, -1, -1, OTHER_BOMB, 5, 1, 134, 25, 32},
    {"player 0 walks up to y = 17", 32, 32, 1, U, 30, false, false, -1, -1, NO_BOMB, 0, 0, 32, 17, 0},
    {"slides along the top wall", 100, 17, 1, R | U, 4, false, false, -1, -1, NO_BOMB, 0, 0, 104, 17, -1},
    {"diagonal step", 128, 57, 1, R | D, 3, false, false, -1, -1, NO_BOMB, 0, 0, 131, 60, 64},
};

TEST_F(MovementTest, StepsAndCollisions) {
    for (const MoveCase& c : MOVE_CASES) {
        SCOPED_TRACE(c.name);
        while (!bombList.empty()) bombList.pop_front();
        emptyBoard();
        Player& p = players[0];
        // The reset comes before the case's own values, so that those are the ones in force during
        // the walk.
        p.reset(playerSheets[0]);
        p.setPosition(c.x, c.y);
        p.speed = c.speed;
        p.keySwap = c.keySwap;
        p.ghost = c.ghost;
        // Both lengths are far above the 40 ticks of the longest case, so no case reaches them.
        settings.ghostModeTicks = 1000;
        settings.keySwapTicks = 1000;
        if (c.blockCol >= 0) tileMap[c.blockRow][c.blockCol] = CELL_BLOCK;
        if (c.bomb != NO_BOMB) {
            Player* owner = c.bomb == OWN_BOMB ? &players[0] : &players[1];
            bombList.push_back(Bomb(owner, c.bombCol * 32, c.bombRow * 32, 1, 1000, 10));
            // The bomb goes straight into the list instead of being laid by its owner, so the
            // owner's count is raised by hand to match.
            owner->bombsOut += 1;
        }
        for (int t = 0; t < c.ticks; ++t) {
            p.inputLeft = c.intents & L;
            p.inputRight = c.intents & R;
            p.inputUp = c.intents & U;
            p.inputDown = c.intents & D;
            int x0 = p.x, y0 = p.y;
            p.move(x0, y0);
            // A walker held by a wall or by opposite keys counts as not moving, because only a
            // changed position sets this.
            p.moving = p.x != x0 || p.y != y0;
        }
        EXPECT_EQ(p.x, c.endX);
        EXPECT_EQ(p.y, c.endY);
        if (c.srcY >= 0) {
            EXPECT_EQ(p.srcY, c.srcY);
        }
    }
}

TEST_F(MovementTest, NothingMovesBetweenRounds) {
    Player& p = players[0];
    p.setPosition(100, 25);
    p.inputRight = true;
    roundActive = false;
    p.move(100, 25);
    EXPECT_EQ(p.x, 100);
}

TEST_F(MovementTest, CpuDoesNotPassItsTarget) {
    Player& p = players[0];
    p.setPosition(100, 25);
    p.isCpu = true;
    p.targetX = 102;
    // A full step would go from 100 to 105; the walk has to be cut at the target, 102.
    p.speed = 5;
    p.inputRight = true;
    p.move(100, 25);
    EXPECT_EQ(p.x, 102);
}

TEST_F(MovementTest, OddPositionsStayOnTheGrid) {
    // Far outside the board every cell look-up lands on the border. Marking the
    // border as threatened also sends the CPU control into its searches there.
    for (int c = 0; c < BOARD_COLS; ++c) dangerMap[0][c] = dangerMap[BOARD_ROWS - 1][c] = 1;
    for (int r = 0; r < BOARD_ROWS; ++r) dangerMap[r][0] = dangerMap[r][BOARD_COLS - 1] = 1;
    const int spots[][2] = {{-500, -500}, {5000, 5000}, {-40, 470}, {630, -31}};
    for (const auto& s : spots) {
        Player& p = players[0];
        p.reset(playerSheets[0]);
        p.setPosition(s[0], s[1]);
        // Even a ghost must stay put here, since that mode passes blocks but not walls.
        p.ghost = true;
        p.inputLeft = p.inputUp = p.inputFire = true;
        p.move(s[0], s[1]);
        p.actOnFire();
        p.runEffects();
        EXPECT_EQ(p.x, s[0]);
        EXPECT_EQ(p.y, s[1]);
        EXPECT_TRUE(bombList.empty());
        p.becomeCpu();
        // No expectation follows these updates; the test only needs them to run to the end.
        for (int t = 0; t < 3; ++t) keyedUpdate(p);
    }
}

// A fast figure walking both ways at once against a corner of walls never
// ends a tick with a test point inside one, from any start near it.
TEST_F(MovementTest, FastDiagonalsNeverEndInAWall) {
    // The walls fill x 32-63, y 320-351 and x 32-95, y 384-415, leaving a one-cell pocket between
    // them that is open to the right.
    tileMap[10][1] = CELL_WALL;
    tileMap[12][1] = tileMap[12][2] = CELL_WALL;
    Player& p = players[0];
    // A CPU player's walk is cut at its target, which would hide the full step under test.
    p.isCpu = false;
    for (int speed : {2, 8, 20, 32})
        for (int intents : {L | D, L | U, R | D, R | U})
            for (int x0 = 40; x0 <= 90; ++x0)
                for (int y0 = 300; y0 <= 340; ++y0) {
                    p.x = x0;
                    p.y = y0;
                    // A start already inside a wall proves nothing about the move, so it is
                    // skipped.
                    if (!clearOfBlocks(p)) continue;
                    p.speed = speed;
                    p.inputLeft = intents & L;
                    p.inputRight = intents & R;
                    p.inputUp = intents & U;
                    p.inputDown = intents & D;
                    p.move(x0, y0);
                    ASSERT_TRUE(clearOfBlocks(p)) << "speed " << speed << " from " << x0 << "," << y0 << " to "
                                                  << p.x << "," << p.y;
                }
}

TEST_F(MovementTest, WalkingFramesAndBob) {
    Player& p = players[0];
    p.setKeys(SDLK_LEFT, SDLK_RIGHT, SDLK_UP, SDLK_DOWN, SDLK_RCTRL);
    p.setPosition(100, 25);
    testKeys[SDLK_RIGHT] = 1;
    keyedUpdate(p);
    EXPECT_EQ(p.srcX, 32);  // starting to walk shows the next frame at once
    EXPECT_EQ(p.screenY, 25);
    // These are updates 2 to 9; the second frame stays up for nine updates in all and changes on
    // the tenth.
    for (int t = 2; t <= 9; ++t) keyedUpdate(p);
    EXPECT_EQ(p.srcX, 32);
    keyedUpdate(p);
    EXPECT_EQ(p.srcX, 64);
    EXPECT_EQ(p.screenY, 25);  // bob follows the frame shown during the steps
    // The eleventh update draws the figure one pixel higher, a tick after the new frame appeared.
    keyedUpdate(p);
    EXPECT_EQ(p.screenY, 24);
    EXPECT_EQ(p.screenX, p.x);
    testKeys[SDLK_RIGHT] = 0;
    keyedUpdate(p);
    EXPECT_EQ(p.srcX, 0);
    EXPECT_EQ(p.animTicks, 0);
    EXPECT_EQ(p.srcY, 32);  // still facing right
}

TEST_F(MovementTest, PressingAgainstAWallShowsFirstFrameFacingThatWay) {
    Player& p = players[0];
    p.setKeys(SDLK_LEFT, SDLK_RIGHT, SDLK_UP, SDLK_DOWN, SDLK_RCTRL);
    p.setPosition(26, 25);  // x + 6 = 32: the wall is one pixel to the left
    testKeys[SDLK_LEFT] = 1;
    keyedUpdate(p);
    keyedUpdate(p);
    EXPECT_EQ(p.x, 26);
    // The figure turns left although x never changes: facing follows the key, not the movement.
    EXPECT_EQ(p.srcY, 96);
    EXPECT_EQ(p.srcX, 0);
}

TEST_F(MovementTest, SecondLookCyclesItsOwnStrip) {
    Player& p = players[0];
    p.setKeys(SDLK_LEFT, SDLK_RIGHT, SDLK_UP, SDLK_DOWN, SDLK_RCTRL);
    p.setPosition(100, 25);
    lookSet2 = true;
    testKeys[SDLK_RIGHT] = 1;
    std::vector<int> frames;
    for (int t = 0; t < 41; ++t) {
        keyedUpdate(p);
        // Only changes are kept, so the list checks the order of the frames and the wrap back to
        // 128, not how long each one lasts.
        if (frames.empty() || frames.back() != p.srcX) frames.push_back(p.srcX);
    }
    EXPECT_EQ(frames, (std::vector<int>{128, 160, 192, 224, 128}));
    testKeys[SDLK_RIGHT] = 0;
    keyedUpdate(p);
    EXPECT_EQ(p.srcX, 128);
    // lookSet2 is still on, so this also checks that the third look wins over the second.
    lookSet3 = true;
    keyedUpdate(p);
    EXPECT_EQ(p.srcX, 256);
}

}  // namespace
