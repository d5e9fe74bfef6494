// Bomb laying, the timed effects and the blink after a hit.
#include "test_env.h"

#include "entities/bomb.h"
#include "players/player.h"

namespace {

// Every player's keys are cleared first and then two sets are given out, so entries of testKeys
// move players 0 and 1 alone. The fifth code of each set is Fire: right Ctrl for player 0, F for
// player 1.
class EffectsTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        emptyBoard();
        startPlayers();
        for (Player& p : players) p.setKeys(0, 0, 0, 0, 0);
        players[0].setKeys(SDLK_LEFT, SDLK_RIGHT, SDLK_UP, SDLK_DOWN, SDLK_RCTRL);
        players[1].setKeys(SDLK_a, SDLK_d, SDLK_w, SDLK_s, SDLK_f);
    }
    // Taking a bomb out of the list also gives it back to its owner: LimitAndHeldFire sees
    // bombsOut fall to 0 after this call. The list must not be empty.
    static void removeFirstBomb() { bombList.pop_front(); }
};

TEST_F(EffectsTest, BombCellIsUnderTheMiddleOfTheHitBox) {
    // Player position, then the bomb cell expected for it. The cases sit around the edges between
    // cells: x 48 still counts as the column at 32 while 49 falls in the one at 64, and y 39 is
    // already in the row at 64.
    struct { int x, y, bombX, bombY; } cases[] = {
        {32, 32, 32, 32},  // player 0's start: row 1
        {48, 32, 32, 32},
        {49, 25, 64, 32},
        {32, 39, 32, 64},
    };
    for (auto c : cases) {
        while (!bombList.empty()) removeFirstBomb();
        Player& p = players[0];
        p.setPosition(c.x, c.y);
        // A press already acted on would block this one, as no update with the key up runs between
        // the cases. The last case's bomb is removed above for a like reason: it would use up the
        // limit of one.
        p.fireHeld = false;
        p.inputFire = true;
        p.actOnFire();
        ASSERT_EQ(bombList.size(), 1u);
        EXPECT_EQ(bombList.back().posX, c.bombX) << c.x << "," << c.y;
        EXPECT_EQ(bombList.back().posY, c.bombY) << c.x << "," << c.y;
        EXPECT_EQ(bombList.back().owner, &p);
        EXPECT_EQ(bombList.back().power, p.power);
        EXPECT_EQ(bombList.back().fuse, p.fuse);
        EXPECT_EQ(bombList.back().flameTicks, p.flameTicks);
        EXPECT_EQ(p.bombsOut, 1);
    }
}

TEST_F(EffectsTest, LimitAndHeldFire) {
    Player& p = players[0];
    p.setPosition(96, 25);
    testKeys[SDLK_RCTRL] = 1;
    keyedUpdate(p);
    EXPECT_EQ(bombList.size(), 1u);
    p.setPosition(160, 25);  // a free cell, but the one bomb allowed is out
    // The update with the key up clears fireHeld, so the refusal that follows can come from the
    // limit alone.
    testKeys[SDLK_RCTRL] = 0;
    keyedUpdate(p);
    testKeys[SDLK_RCTRL] = 1;
    keyedUpdate(p);
    EXPECT_EQ(bombList.size(), 1u);
    EXPECT_FALSE(p.fireHeld);  // refused by the limit: the press is kept
    removeFirstBomb();
    EXPECT_EQ(p.bombsOut, 0);
    keyedUpdate(p);  // still held: laid as soon as a bomb is back
    EXPECT_EQ(bombList.size(), 1u);
    EXPECT_EQ(bombList.back().posX, 160);

    // Holding Fire lays one bomb even with stock to spare.
    p.bombLimit = 3;
    p.setPosition(256, 25);
    // The bomb laid at 160 set fireHeld, so these five updates lay nothing although the cell is
    // free and one bomb of three is out. An update with the key up has to come before the next
    // press counts.
    for (int t = 0; t < 5; ++t) keyedUpdate(p);
    EXPECT_EQ(bombList.size(), 1u);
    testKeys[SDLK_RCTRL] = 0;
    keyedUpdate(p);
    testKeys[SDLK_RCTRL] = 1;
    keyedUpdate(p);
    EXPECT_EQ(bombList.size(), 2u);
    EXPECT_EQ(p.bombsOut, 2);
}

// x 96 and x 100 both belong to the column at 96, so the order of the two updates decides who gets
// the cell.
TEST_F(EffectsTest, SecondPlayerInTheSameCellIsRefused) {
    players[0].setPosition(96, 25);
    players[1].setPosition(100, 25);
    testKeys[SDLK_RCTRL] = testKeys[SDLK_f] = 1;
    keyedUpdate(players[0]);
    keyedUpdate(players[1]);
    EXPECT_EQ(bombList.size(), 1u);
    EXPECT_EQ(players[1].bombsOut, 0);
    EXPECT_TRUE(players[1].fireHeld);  // a refused cell counts as a press
}

TEST_F(EffectsTest, RefusedWhenTheCellIsNotEmptyOrTheRoundIsOver) {
    Player& p = players[0];
    p.setPosition(96, 25);
    // The map is indexed row first: [1][3] is the cell at x 96, y 32, the one under the player.
    tileMap[1][3] = CELL_BLOCK;
    p.ghost = true;
    p.inputFire = true;
    p.actOnFire();
    EXPECT_TRUE(bombList.empty());
    tileMap[1][3] = CELL_EMPTY;
    // Cleared so that a held press cannot be what refuses the second try; with the cell empty
    // again, the ended round is the reason left.
    p.fireHeld = false;
    roundActive = false;
    p.actOnFire();
    EXPECT_TRUE(bombList.empty());
}

TEST_F(EffectsTest, NoBombsKeepsThePressUntilItEnds) {
    Player& p = players[0];
    p.setPosition(96, 25);
    settings.noBombsTicks = 10;
    p.noBombs = true;
    // The timer counts up to the setting: 8 and 9 after the first two updates, then 10, which ends
    // the effect and puts the timer back to 0.
    p.noBombsTimer = 7;
    testKeys[SDLK_RCTRL] = 1;
    keyedUpdate(p);
    keyedUpdate(p);
    EXPECT_TRUE(bombList.empty());
    EXPECT_FALSE(p.fireHeld);
    keyedUpdate(p);  // the effect ends before Fire is looked at
    EXPECT_FALSE(p.noBombs);
    EXPECT_EQ(p.noBombsTimer, 0);
    EXPECT_EQ(bombList.size(), 1u);
}

// No key is down, so each bomb comes from the effect. Removing it at once keeps the limit and the
// occupied cell from refusing the next one. Fifteen bombs fall on ticks 25 to 375; the loop runs
// on to 420 to show that none comes at 400, the effect being over by then.
TEST_F(EffectsTest, AutofireAttemptsEveryTwentyFiveTicks) {
    Player& p = players[0];
    p.setPosition(96, 25);
    p.autofire = true;
    p.autofireTimer = 0;
    std::vector<int> laidAt;
    for (int t = 1; t <= 420; ++t) {
        keyedUpdate(p);
        if (!bombList.empty()) {
            laidAt.push_back(t);
            removeFirstBomb();
        }
    }
    ASSERT_EQ(laidAt.size(), 15u);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(laidAt[i], 25 * (i + 1));
    EXPECT_FALSE(p.autofire);
}

TEST_F(EffectsTest, EffectsEndWhenTheirTimeIsUp) {
    Player& p = players[0];
    p.setPosition(96, 25);
    settings.autofireTicks = 5;
    settings.ghostModeTicks = 5;
    settings.keySwapTicks = 5;
    p.autofire = p.ghost = p.keySwap = true;
    // Two short of the limit of 5: the first run makes 4 and changes nothing, the second makes 5
    // and ends all three.
    p.autofireTimer = p.ghostTimer = p.keySwapTimer = 3;
    p.runEffects();
    EXPECT_TRUE(p.autofire && p.ghost && p.keySwap);
    p.runEffects();
    EXPECT_FALSE(p.autofire || p.ghost || p.keySwap);
    EXPECT_EQ(p.autofireTimer + p.ghostTimer + p.keySwapTimer, 0);
}

TEST_F(EffectsTest, GhostStaysWhileInsideABlock) {
    Player& p = players[0];
    tileMap[1][5] = CELL_BLOCK;
    p.setPosition(154, 25);  // right test points in the block
    settings.ghostModeTicks = 3;
    p.ghost = true;
    p.ghostTimer = 2;
    // The timer goes from 2 to 6, passing the limit of 3 on the first run. It keeps counting while
    // the block holds the player, so the first run after the move to a free cell ends the effect.
    for (int t = 0; t < 4; ++t) p.runEffects();
    EXPECT_TRUE(p.ghost);
    EXPECT_EQ(p.ghostTimer, 6);
    p.setPosition(96, 25);
    p.runEffects();
    EXPECT_FALSE(p.ghost);
    EXPECT_EQ(p.ghostTimer, 0);
}

TEST_F(EffectsTest, HitPlayerBlinksAndIsImmuneForFiftyTicks) {
    Player& p = players[0];
    p.setPosition(96, 25);
    p.takeDamage(1, &players[1]);
    const int livesAfterHit = p.lives;
    for (int t = 1; t <= 50; ++t) {
        keyedUpdate(p);
        if (t < 50) {
            // The sprite changes every five ticks: shown for ticks 1 to 4, hidden for 5 to 9,
            // shown for 10 to 14. The hit tried on each tick must neither cost a life nor start
            // the fifty ticks again. Tick 50 is left out because immunity ends there, and the hit
            // after the loop counts.
            EXPECT_EQ(p.visible, (t / 5) % 2 == 0) << "tick " << t;
            p.takeDamage(1, &players[1]);
            EXPECT_EQ(p.lives, livesAfterHit) << "tick " << t;
        }
    }
    EXPECT_TRUE(p.visible);
    EXPECT_FALSE(p.invulnerable);
    p.takeDamage(1, &players[1]);
    EXPECT_EQ(p.lives, livesAfterHit - 1);
}

}  // namespace
