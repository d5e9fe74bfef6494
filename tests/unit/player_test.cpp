// The player object: construction, reset, hit box, damage and update order.
#include "test_env.h"

#include "entities/bomb.h"
#include "players/player.h"

namespace {

class PlayerTest : public GameTest {
protected:
    // The board is emptied before the players are set up, so walls and crates cannot get in the
    // way of the movement tests.
    void SetUp() override {
        GameTest::SetUp();
        emptyBoard();
        startPlayers();
    }
};

struct OverlapCase {
    int ox, oy;
    bool expected;
};

// A 32-pixel box at x 75 reaches pixel 106 and touches, while one at 74 misses. On the other side
// 125 touches and 126 misses. The hit box thus covers 106 to 125, twenty pixels. Below, the last
// row hit is 134.
TEST_F(PlayerTest, HitBoxIsTheTwentyPixelSquare) {
    Player& p = players[0];
    p.setPosition(100, 100);
    const OverlapCase cases[] = {
        {125, 100, true}, {126, 100, false}, {74, 100, false},
        {75, 100, true},  {100, 134, true},  {100, 135, false},
    };
    for (const OverlapCase& c : cases)
        EXPECT_EQ(p.overlaps(c.ox, c.oy, 32, 32), c.expected) << c.ox << "," << c.oy;
}

TEST_F(PlayerTest, ConstructionWiresCompanionsAndRecordsThreePlaces) {
    clearChanges();
    {
        Player p(50, 60);
        // The constructor only stores the start place. The current position stays 0 until reset or
        // setPosition, which is why the three rectangles below lie at the origin.
        EXPECT_EQ(p.startX, 50);
        EXPECT_EQ(p.startY, 60);
        EXPECT_EQ(p.x, 0);
        EXPECT_EQ(p.lives, 0);
        EXPECT_FALSE(p.isCpu);
        EXPECT_EQ(p.surface, nullptr);
        std::vector<SDL_Rect> made = reported();
        ASSERT_EQ(made.size(), 3u);
        for (const SDL_Rect& r : made) {
            EXPECT_EQ(r.x, 0);
            EXPECT_EQ(r.y, 0);
            EXPECT_EQ(r.w, 32);
        }
    }
    // The inner block has ended, so the player is gone and its three parts have reported once
    // more: 3 + 3 = 6.
    EXPECT_EQ(reported().size(), 6u);  // warning, aura and the figure each report their place
}

TEST_F(PlayerTest, ACopyAndItsCompanionsFollowTheirOwnValues) {
    Player& p = players[0];
    p.setPosition(100, 200);
    p.lives = settings.lives;
    p.isCpu = true;
    Player copy(p);
    // The copy is moved and weakened after copying. If its aura still looked at the original, it
    // would be drawn at 107 and not at 300 + 7 = 307. The warning sits 25 to the right and 20
    // above.
    copy.setPosition(300, 100);
    copy.lives = 1;
    drawAura(copy);
    drawWarning(copy);
    EXPECT_EQ(copy.aura.screenX, 307);
    EXPECT_EQ(copy.aura.srcX, 32);  // the copy's one life
    EXPECT_EQ(copy.warning.screenX, 325);
    EXPECT_EQ(copy.warning.screenY, 80);
    drawAura(p);
    drawWarning(p);
    EXPECT_EQ(p.aura.screenX, 107);
    EXPECT_EQ(p.aura.srcX, 0);
    EXPECT_EQ(p.warning.screenX, 125);
}

TEST_F(PlayerTest, ResetTakesSettingsAndKeepsTheScore) {
    // The flame time matches a third of the fuse, rounded down: 80 gives 26, and 2 gives 0.
    struct { int fuse, flame; } cases[] = {{80, 26}, {2, 0}};
    for (auto c : cases) {
        Player& p = players[1];
        settings.fuseTicks = c.fuse;
        // Every field gets a value that reset must either clear or keep, so a forgotten one shows.
        // Wins and losses outlast a round, the damage count does not.
        p.wins = 3;
        p.losses = 2;
        p.damageDealt = 7;
        p.ghost = p.invulnerable = p.fireHeld = true;
        p.visible = false;
        p.bombsOut = 4;
        p.x = 5;
        p.reset(playerSheets[1]);
        EXPECT_EQ(p.fuse, c.fuse);
        EXPECT_EQ(p.flameTicks, c.flame);
        EXPECT_EQ(p.wins, 3);
        EXPECT_EQ(p.losses, 2);
        EXPECT_EQ(p.damageDealt, 0);
        EXPECT_EQ(p.bombsOut, 0);
        EXPECT_FALSE(p.ghost || p.invulnerable || p.fireHeld);
        EXPECT_TRUE(p.visible);
        EXPECT_EQ(p.x, 576);
        EXPECT_EQ(p.targetY, 32);
        EXPECT_EQ(p.lives, settings.lives);
        EXPECT_EQ(p.aura.surface, auraSheet);
        EXPECT_EQ(p.warning.surface, warningSheet);
    }
}

TEST_F(PlayerTest, DamageIsCutToLivesAndCredited) {
    struct {
        int lives, amount;
        bool self, invulnerable;
        int livesAfter, dealt, selfDamage;
    } cases[] = {
        {3, 5, false, false, 0, 3, 0},
        {10, 2, true, false, 8, 0, 2},
        {10, 2, false, true, 10, 0, 0},
        {0, 2, false, false, 0, 0, 0},
    };
    for (auto c : cases) {
        Player& victim = players[0];
        Player& other = players[1];
        // Both players are reset for each case, since the damage counts would otherwise add up.
        victim.reset(playerSheets[0]);
        other.reset(playerSheets[1]);
        victim.lives = c.lives;
        victim.invulnerable = c.invulnerable;
        victim.takeDamage(c.amount, c.self ? &victim : &other);
        EXPECT_EQ(victim.lives, c.livesAfter);
        EXPECT_EQ(other.damageDealt, c.dealt);
        EXPECT_EQ(victim.selfDamage, c.selfDamage);
        if (c.lives > 0 && !c.invulnerable) {
            EXPECT_TRUE(victim.invulnerable);
            EXPECT_EQ(victim.hitTicks, 0);
        }
    }
}

TEST_F(PlayerTest, PositionAndCpuHandOver) {
    Player& p = players[2];
    p.setPosition(200, 150);
    int px = 0, py = 0;
    p.getPosition(px, py);
    EXPECT_EQ(px, 200);
    EXPECT_EQ(py, 150);
    EXPECT_EQ(p.screenX, 200);
    EXPECT_EQ(p.targetY, 150);
    // Writing x directly leaves the target at 200. The hand-over moves it to 210, so the computer
    // starts from where the player stands and does not walk back.
    p.x = 210;
    p.becomeCpu();
    EXPECT_TRUE(p.isCpu);
    EXPECT_EQ(p.targetX, 210);
    p.setKeys(1, 2, 3, 4, 5);
    EXPECT_EQ(p.keys[0], 1);
    EXPECT_EQ(p.keys[4], 5);
    p.bombsOut = 2;
    p.bombGone();
    EXPECT_EQ(p.bombsOut, 1);
}

TEST_F(PlayerTest, HumanReadsKeysAndFollowsItsOwnPosition) {
    Player& p = players[0];
    p.setKeys(SDLK_LEFT, SDLK_RIGHT, SDLK_UP, SDLK_DOWN, SDLK_RCTRL);
    p.setPosition(100, 25);
    testKeys[SDLK_RIGHT] = 1;
    EXPECT_TRUE(keyedUpdate(p));
    EXPECT_TRUE(p.inputRight);
    EXPECT_FALSE(p.inputLeft);
    EXPECT_EQ(p.x, 101);
    // The target is taken before the move, so after a step from 100 to 101 it still holds 100.
    EXPECT_EQ(p.targetX, 100);  // the start-of-tick position
    EXPECT_TRUE(p.moving);
    testKeys[SDLK_RIGHT] = 0;
    keyedUpdate(p);
    EXPECT_FALSE(p.inputRight);
    EXPECT_FALSE(p.moving);
}

TEST_F(PlayerTest, DeadPlayerShowsTheDeadFigureAndIgnoresKeys) {
    Player& p = players[0];
    p.setKeys(SDLK_LEFT, SDLK_RIGHT, SDLK_UP, SDLK_DOWN, SDLK_RCTRL);
    p.setPosition(100, 25);
    p.lives = 0;
    p.animTicks = 0;
    // Walking and firing are both held, so the unchanged position and the empty bomb list show
    // that a dead player obeys neither.
    testKeys[SDLK_RIGHT] = testKeys[SDLK_RCTRL] = 1;
    // Ten updates from zero are just enough for one change of picture, which moves srcX from the
    // first frame to the second at 32.
    for (int i = 0; i < 10; ++i) keyedUpdate(p);
    EXPECT_EQ(p.x, 100);
    EXPECT_EQ(p.srcY, 128);
    EXPECT_EQ(p.srcX, 32);  // the dead figure cycles, a frame every 10 ticks
    EXPECT_TRUE(bombList.empty());
}

}  // namespace
