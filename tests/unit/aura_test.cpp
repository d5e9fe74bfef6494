/*
 * Draws the lives picture and the danger sign of a player and checks the sprite fields and the
 * screen rectangles reported for redrawing. The tests set lives, position or dangerMap cells by
 * hand, call drawAura or drawWarning, then read the player's aura or warning and rects(). Sprites
 * remember what was drawn last and rectangles pile up between calls, so a test that counts them
 * calls clearDirtyRects() first.
 */
#include "entities/aura.h"

#include "players/player.h"
#include "test_env.h"

namespace {

class AuraTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        emptyBoard();
        for (Player& p : players) p.reset(nullptr);
    }
};

}  // namespace

TEST_F(AuraTest, PictureFollowsTheLivesLeft) {
    // The picture does not follow the plain share of lives left: 5 of 10 moves on to srcX 16, yet
    // 1 of 2 stays at 0. The -1 is a filler, as srcX is not compared for a hidden aura.
    struct Case {
        int setting;
        int lives;
        bool visible;
        int srcX;
    } cases[] = {
        {10, 10, true, 0}, {10, 6, true, 0}, {10, 5, true, 16}, {10, 3, true, 16},
        {10, 2, true, 32}, {10, 0, false, -1}, {2, 1, true, 0}, {1, 1, true, 0},
    };
    Player& p = players[0];
    p.setPosition(100, 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.setting << " / " << c.lives);
        settings.lives = c.setting;
        p.lives = c.lives;
        drawAura(p);
        EXPECT_EQ(p.aura.visible, c.visible);
        if (!c.visible) continue;
        EXPECT_EQ(p.aura.srcX, c.srcX);
        // The aura sits 7 right of and 26 below the player's position.
        EXPECT_EQ(p.aura.screenX, 107);
        EXPECT_EQ(p.aura.screenY, 226);
        EXPECT_EQ(p.aura.width, 16);
        EXPECT_EQ(p.aura.height, 8);
    }
}

TEST_F(AuraTest, LosingTheLastLifeRefreshesTheLastPlaceOnce) {
    Player& p = players[0];
    p.setPosition(100, 200);
    // Puts the aura on screen first; without that there would be no last place to refresh.
    drawAura(p);
    clearDirtyRects();
    p.lives = 0;
    drawAura(p);
    auto r = rects();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].x, 107);
    EXPECT_EQ(r[0].y, 226);
    EXPECT_EQ(r[0].w, 32);
    // The list was not cleared, so a size still at one means that this second draw added nothing.
    drawAura(p);
    EXPECT_EQ(rects().size(), 1u);
}

TEST_F(AuraTest, WarningForCpuPlayersOnMarkedCells) {
    dangerMap[2][5] = 1;  // column 5 is x 160 to 191, row 2 is y 64 to 95
    // The first two cases pin the right-hand sample to x + 26: 134 + 26 = 160 is the first pixel
    // of column 5, while 133 + 26 = 159 still belongs to column 4.
    struct Case {
        const char* name;
        bool cpu;
        int x;
        int lives;
        bool shown;
    } cases[] = {
        {"right edge inside the marked column", true, 134, 10, true},
        {"one pixel short of it", true, 133, 10, false},
        {"human on the cell", false, 150, 10, false},
        {"cpu without lives", true, 150, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player& p = players[1];
        p.reset(nullptr);
        p.isCpu = c.cpu;
        p.lives = c.lives;
        p.setPosition(c.x, 64);
        clearDirtyRects();
        drawWarning(p);
        EXPECT_EQ(p.warning.active, c.shown);
        EXPECT_EQ(p.warning.visible, c.shown);
        if (c.shown) {
            // The sign goes 25 right of the player and 20 above, so y 64 gives 44.
            EXPECT_EQ(p.warning.screenX, c.x + 25);
            EXPECT_EQ(p.warning.screenY, 44);
            EXPECT_EQ(p.warning.width, 24);
        }
        if (!c.cpu) {
            EXPECT_TRUE(rects().empty());  // not even looked at
        }
        // The cases share players[1], so a sign shown in one must not be carried into the next.
        p.warning.visible = false;
        p.warning.drawnVisible = false;
        p.warning.active = false;
    }
}

TEST_F(AuraTest, WarningChecksTheLowerSamplePoints) {
    Player& p = players[1];
    p.isCpu = true;
    p.setPosition(64, 64);
    // Here x + 6 is 70, in column 2, and y + 35 is 99, in row 3. The player's own row 2 stays
    // unmarked, so just the lower points can raise the sign.
    dangerMap[3][2] = 1;  // under (x + 6, y + 35)
    drawWarning(p);
    EXPECT_TRUE(p.warning.visible);
    dangerMap[3][2] = 0;
    clearDirtyRects();
    drawWarning(p);
    EXPECT_FALSE(p.warning.visible);
    ASSERT_EQ(rects().size(), 1u);  // the sign's last place
    EXPECT_EQ(rects()[0].x, 89);
    EXPECT_EQ(rects()[0].y, 44);
}
