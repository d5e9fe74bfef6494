// CPU control: escaping a bomb, wandering, random bombs and the route search.
#include "core/facts.h"
#include "core/random.h"
#include "test_env.h"

#include <cstdlib>
#include <string>

#include "entities/bomb.h"
#include "match/round.h"
#include "players/cpu.h"
#include "players/player.h"

namespace {

class CpuTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        emptyBoard();
        startPlayers();
        settings.playerCount = 2;
        for (Player& p : players) p.setKeys(0, 0, 0, 0, 0);
        // A second living player far away keeps the round going.
        players[1].setPosition(32 * 15, 32 * 10 - 7);
    }

    // Puts the CPU player on the standing position of cell (column, row).
    static Player& cpuAt(int column, int row) {
        Player& p = players[0];
        p.setPosition(TILE_SIZE * column, TILE_SIZE * row + FIGURE_STAND_DY);
        p.becomeCpu();
        return p;
    }

    static int cell(int column, int row) { return cellIndex(column, row); }

    // First seed whose first gameRandom() % 100 is (below 3) == wantLow.
    static unsigned seedWithFirstDraw(bool wantLow) {
        for (unsigned s = 1;; ++s) {
            seedGameRandom(s);
            if ((gameRandom() % 100 < 3) == wantLow) return s;
        }
    }
};

TEST_F(CpuTest, LeavesItsOwnBombByAShortestRouteAndSurvives) {
    Player& p = cpuAt(5, 5);
    p.inputFire = true;
    p.actOnFire();  // a bomb right under itself
    ASSERT_EQ(bombList.size(), 1u);
    ASSERT_TRUE(inDanger(p.x, p.y));

    gameTick();
    EXPECT_TRUE(p.cpuEscaping);
    EXPECT_EQ(p.targetX, 32 * 4);  // left first: (3, 5) is the nearest safe cell
    EXPECT_EQ(p.targetY, 32 * 5 - 7);

    int safeAt = -1;
    for (int t = 2; t <= 200 && !bombList.empty(); ++t) {
        gameTick();
        if (safeAt < 0 && p.x == 96 && p.y == 153) safeAt = t;
        EXPECT_FALSE(p.invulnerable) << "hit at tick " << t;
    }
    EXPECT_EQ(safeAt, 64);  // 64 pixels, one a tick, straight left without a pause
    EXPECT_TRUE(bombList.empty());
    EXPECT_EQ(p.lives, settings.lives);
}

TEST_F(CpuTest, WalledInStaysPut) {
    for (int threatened = 0; threatened < 2; ++threatened) {
        SCOPED_TRACE(threatened ? "neighbours threatened" : "neighbours blocked");
        emptyBoard();
        int around[4][2] = {{4, 5}, {6, 5}, {5, 4}, {5, 6}};
        for (auto& a : around) {
            if (threatened)
                dangerMap[a[1]][a[0]] = 1;
            else
                tileMap[a[1]][a[0]] = CELL_BLOCK;
        }
        Player& p = cpuAt(5, 5);
        for (int t = 0; t < 20; ++t) p.update();
        EXPECT_EQ(p.x, 160);
        EXPECT_EQ(p.y, 153);
        EXPECT_EQ(p.targetX, 160);
        EXPECT_EQ(p.targetY, 153);
        EXPECT_FALSE(p.inputLeft || p.inputRight || p.inputUp || p.inputDown || p.inputFire);
    }
}

TEST_F(CpuTest, CentreSafeButEdgeThreatenedTakesTheFirstEmptyNeighbour) {
    struct { bool leftBlocked; int targetX; } cases[] = {{false, 128}, {true, 192}};
    for (auto c : cases) {
        emptyBoard();
        dangerMap[5][6] = 1;  // the right test points touch it
        if (c.leftBlocked) tileMap[5][4] = CELL_BLOCK;
        Player& p = cpuAt(5, 5);
        p.setPosition(170, 153);
        p.cpuEscaping = false;
        p.inputLeft = p.inputRight = false;
        testing::internal::CaptureStdout();
        cpuControl(p);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, "BLAD!\n");
        EXPECT_TRUE(p.cpuEscaping);
        EXPECT_EQ(p.targetX, c.targetX);
        EXPECT_EQ(p.targetY, 153);
        EXPECT_EQ(p.inputLeft, c.targetX < 170);
        EXPECT_EQ(p.inputRight, c.targetX > 170);
    }
}

TEST_F(CpuTest, KeySwapWalksAwayFromTheTarget) {
    Player& p = cpuAt(5, 5);
    p.bombLimit = 0;
    p.targetX = 192;
    p.keySwap = true;
    settings.keySwapTicks = 1000;
    for (int t = 0; t < 5; ++t) p.update();
    EXPECT_TRUE(p.inputRight);
    EXPECT_EQ(p.x, 155);
    EXPECT_EQ(p.srcY, 96);
}

TEST_F(CpuTest, SpontaneousBombs) {
    struct {
        const char* name;
        bool lowDraw, escaping;
        int ticksBefore;
        bool fire;
        int ticksAfter;
    } cases[] = {
        {"3 % chance", true, false, 17, true, 0},
        {"251st safe tick", false, false, 250, true, 0},
        {"250th safe tick", false, false, 249, false, 250},
        {"passing while escaping", false, true, 250, false, 251},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        Player& p = cpuAt(5, 5);
        p.targetX = 192;  // walking, not in danger
        p.cpuEscaping = c.escaping;
        p.cpuBombTicks = c.ticksBefore;
        p.inputFire = false;
        seedGameRandom(seedWithFirstDraw(c.lowDraw));
        cpuControl(p);
        EXPECT_EQ(p.inputFire, c.fire);
        EXPECT_EQ(p.cpuBombTicks, c.ticksAfter);
        EXPECT_TRUE(p.inputRight);
    }
}

TEST_F(CpuTest, ArrivingSnapsToTheStandingPositionThenWanders) {
    Player& p = cpuAt(5, 5);
    p.setPosition(165, 150);  // in cell (5, 5), not on its standing position
    p.cpuEscaping = true;
    cpuControl(p);
    EXPECT_FALSE(p.cpuEscaping);
    EXPECT_EQ(p.targetX, 160);
    EXPECT_EQ(p.targetY, 153);
    EXPECT_TRUE(p.inputLeft && p.inputDown);

    p.setPosition(160, 153);
    cpuControl(p);
    int dx = p.targetX - 160, dy = p.targetY - 153;
    EXPECT_EQ(std::abs(dx) + std::abs(dy), 32);  // one cell in some direction
}

TEST_F(CpuTest, AnEscapeThatCannotReachItsTargetEndsAfterASecond) {
    // Out of danger, still escaping, its target beyond a block: steering
    // right gets it nowhere. After a second it picks a cell as on arriving,
    // and laying bombs again it keeps the round going.
    tileMap[5][6] = CELL_BLOCK;
    Player& p = cpuAt(5, 5);
    p.setPosition(165, 153);  // against the block
    p.targetX = 224;
    p.cpuEscaping = true;
    for (int t = 1; t < CPU_STALL_TICKS; ++t) p.update();
    EXPECT_TRUE(p.cpuEscaping);
    EXPECT_EQ(p.targetX, 224);
    EXPECT_EQ(p.x, 165);
    p.update();
    EXPECT_FALSE(p.cpuEscaping);
    EXPECT_NE(p.targetX, 224);
    for (int t = 0; t < 400 && bombList.empty(); ++t) gameTick();
    EXPECT_FALSE(bombList.empty());

    // An escape that comes nearer its target every tick runs its course,
    // however long it takes.
    while (!bombList.empty()) bombList.pop_front();
    emptyBoard();
    Player& q = cpuAt(2, 5);
    q.targetX = 32 * 8;
    q.cpuEscaping = true;
    for (int t = 0; t < 32 * 6 - 1; ++t) {
        q.update();
        ASSERT_TRUE(q.cpuEscaping) << "tick " << t;
        ASSERT_EQ(q.targetX, 32 * 8);
    }
    q.update();
    EXPECT_EQ(q.x, 32 * 8);
    q.update();
    EXPECT_FALSE(q.cpuEscaping);

    // With its keys swapped it walks away from its target as before, and
    // keeps escaping however long that lasts.
    emptyBoard();
    Player& r = cpuAt(9, 5);
    r.targetX = 32 * 10;
    r.cpuEscaping = true;
    r.keySwap = true;
    r.keySwapTimer = 0;
    settings.keySwapTicks = 1000;
    for (int t = 0; t < 3 * CPU_STALL_TICKS; ++t) r.update();
    EXPECT_TRUE(r.cpuEscaping);
    EXPECT_EQ(r.targetX, 32 * 10);
    EXPECT_LT(r.x, 32 * 9);
}

TEST_F(CpuTest, SafeCellSearch) {
    // Corridor in row 5 from column 1 to 8; everything else blocked.
    for (int r = 1; r < BOARD_ROWS - 1; ++r)
        for (int c = 1; c < BOARD_COLS - 1; ++c) tileMap[r][c] = (r == 5 && c <= 8) ? CELL_EMPTY : CELL_BLOCK;
    for (int c = 3; c <= 8; ++c) dangerMap[5][c] = 1;
    EXPECT_EQ(findSafeCell(cell(5, 5)), cell(2, 5));
    EXPECT_EQ(findSafeCell(cell(1, 5)), cell(1, 5));  // a safe start is its own goal

    // A pending bomb in (3, 5) cannot be passed.
    bombList.push_back(Bomb(&players[1], 96, 160, 1, 1000, 10));
    players[1].bombsOut += 1;
    EXPECT_EQ(findSafeCell(cell(5, 5)), NO_CELL);
    // ...but it is no obstacle when it stands on the start cell itself.
    EXPECT_EQ(findSafeCell(cell(3, 5)), cell(1, 5));  // (2, 5) is in its cross

    Player& p = players[0];
    p.targetX = p.targetY = 1;
    firstStep(p, cell(5, 5), cell(2, 5));  // the route search ignores bombs
    EXPECT_EQ(p.targetX, 128);
    EXPECT_EQ(p.targetY, 153);
    p.targetX = p.targetY = 1;
    firstStep(p, cell(5, 5), cell(5, 9));  // unreachable goal: target unchanged
    EXPECT_EQ(p.targetX, 1);
}

// At the top speed a player crosses a cell in one tick and stands at its
// target at every decision; it must still lay bombs, break blocks and take
// lives, on the real boards of a few seeds.
TEST_F(CpuTest, ACellATickStillBreaksBlocksAndTakesLives) {
    settings.playerCount = settings.cpuPlayerCount = 4;
    settings.moveSpeed = 32;
    menuActive = false;
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        seedGameRandom(seed);
        newRound();
        auto blocks = [] {
            int n = 0;
            for (auto& row : tileMap)
                for (int32_t t : row) n += t == CELL_BLOCK;
            return n;
        };
        const int blocksBefore = blocks();
        int livesLost = 0;
        for (int t = 0; t < 1500 && roundActive; ++t) gameTick();
        for (int i = 0; i < 4; ++i) livesLost += settings.lives - players[i].lives;
        EXPECT_LT(blocks(), blocksBefore - 10);
        EXPECT_GT(livesLost, 0);
    }
}

}  // namespace

// A round that has gone on for eight minutes has stalled: the player goes
// for an opponent (here one that stands still far off) and bombs it, over
// open floor and through a wall of blocks across the whole board. Wandering
// at random as before it had taken no life by then.
TEST_F(CpuTest, InAStalledRoundItGoesForTheOthers) {
    for (bool blocked : {false, true}) {
        SCOPED_TRACE(blocked ? "a wall of blocks between" : "open floor");
        while (!bombList.empty()) bombList.pop_front();
        emptyBoard();
        startPlayers();
        settings.playerCount = 2;
        for (Player& q : players) q.setKeys(0, 0, 0, 0, 0);
        if (blocked)
            for (int r = 1; r < BOARD_ROWS - 1; ++r) tileMap[r][9] = CELL_BLOCK;
        players[1].setPosition(32 * 16, 32 * 11 - 7);
        seedGameRandom(5);
        Player& p = cpuAt(2, 3);
        p.cpuRoundTicks = CPU_STALL_AFTER_TICKS;
        int t = 0;
        while (t < 4000 && players[1].lives == settings.lives) {
            gameTick();
            ++t;
        }
        EXPECT_LT(players[1].lives, settings.lives) << "after " << t << " ticks";
    }
}

// In a stalled round a player that stands on a bomb of its own stays there
// until its flames have taken a life, also one that crosses a cell in a
// tick (it stepped out of the flames before they touched it).
TEST_F(CpuTest, InAStalledRoundItStaysOnItsOwnBomb) {
    for (int speed : {1, 32}) {
        SCOPED_TRACE(testing::Message() << "speed " << speed);
        while (!bombList.empty()) bombList.pop_front();
        Player& p = cpuAt(5, 5);
        p.speed = speed;
        p.bombsOut = 0;
        p.invulnerable = false;
        p.cpuRoundTicks = CPU_STALL_AFTER_TICKS;
        p.inputFire = true;
        p.actOnFire();
        ASSERT_EQ(bombList.size(), 1u);
        const int lives = p.lives;
        for (int t = 0; t < p.fuse; ++t) {
            gameTick();
            EXPECT_EQ(p.x, 32 * 5) << "tick " << t;
            EXPECT_EQ(p.y, 32 * 5 - 7) << "tick " << t;
        }
        for (int t = 0; t < 10 && p.lives == lives; ++t) gameTick();
        EXPECT_EQ(p.lives, lives - 1);
    }
}

// The watch on a round: with nobody losing a life and no block going, a
// player finds its round stalled after some 8,400 quiet decisions at the
// start, after fewer later on, at once at eight minutes; a life lost starts
// the quiet again. (Decisions only: nothing moves on the board.)
TEST_F(CpuTest, AQuietRoundIsFoundStalledSoonerTheLongerItHasGoneOn) {
    Player& p = cpuAt(5, 5);
    const auto decisionsToStall = [&](int roundTicks, int lifeLostAfter) {
        p.cpuRoundTicks = roundTicks;
        p.cpuLivesSeen = p.cpuBlocksSeen = -1;
        p.cpuQuietTicks = 0;
        p.cpuHunting = false;
        int n = 0;
        while (!p.cpuHunting && n < CPU_STALL_HORIZON_TICKS) {
            if (n == lifeLostAfter) players[1].lives -= 1;
            cpuControl(p);
            ++n;
        }
        if (lifeLostAfter >= 0) players[1].lives += 1;
        return n;
    };
    const int fresh = decisionsToStall(0, -1);
    EXPECT_GT(fresh, CPU_STALL_QUIET_TICKS * 3 / 4);
    EXPECT_LE(fresh, CPU_STALL_QUIET_TICKS + 1);
    const int halfway = decisionsToStall(CPU_STALL_HORIZON_TICKS / 2, -1);
    EXPECT_GT(halfway, CPU_STALL_QUIET_TICKS / 4);
    EXPECT_LE(halfway, CPU_STALL_QUIET_TICKS / 2 + 1);
    EXPECT_EQ(decisionsToStall(CPU_STALL_AFTER_TICKS - 1, -1), 1);
    // A life lost halfway through the quiet: the quiet that follows is
    // nearly as long again.
    EXPECT_GT(decisionsToStall(0, fresh / 2), fresh / 2 + fresh * 3 / 4 * 3 / 4);
}

// Alone on the board a player has won; after half a minute of it it lays
// no more bombs, so that the round can end (on a fuse longer than the
// 250 ticks within which a bomb comes, there was always one on the board).
TEST_F(CpuTest, AloneOnTheBoardItStopsLayingBombs) {
    Player& p = cpuAt(5, 5);
    players[1].lives = 0;
    int laidAlone = 0, laidAfter = 0;
    for (int t = 0; t < CPU_ALONE_TICKS + 1000; ++t) {
        const int out = p.bombsOut;
        roundActive = true;  // in play its own bombs keep the round going
        gameTick();
        if (p.bombsOut > out) ++(t < CPU_ALONE_TICKS ? laidAlone : laidAfter);
    }
    EXPECT_GT(laidAlone, 0);
    EXPECT_EQ(laidAfter, 0);
}

// Rounds of four classic players that went on past the 100,000-tick cap
// (on the top speed, the longest fuse, with no bonuses and with half the
// blocks dropping one; seeds as the statistics tool numbers them) now end.
TEST_F(CpuTest, StalledRoundsEnd) {
    struct Case {
        const char* setting;
        int32_t Settings::*field;
        int value;
        unsigned seed;
    };
    const Case cases[] = {{"speed", &Settings::moveSpeed, 32, 129},
                          {"fuse", &Settings::fuseTicks, 500, 237},
                          {"bonus chance", &Settings::bonusChance, 0, 13},
                          {"bonus chance", &Settings::bonusChance, 50, 430}};
    menuActive = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.setting << " " << c.value << ", seed " << c.seed);
        settings = defaultSettings();
        settings.playerCount = settings.cpuPlayerCount = 4;
        settings.*c.field = c.value;
        seedGameRandom(c.seed);
        assetFacts = DEFAULT_ASSET_FACTS;  // the statistics tool's, which found these seeds
        newRoundKeepingFacts();
        long t = 0;
        while (roundActive && t < 100000) {
            gameTick();
            clearDirtyRects();
            ++t;
        }
        EXPECT_FALSE(roundActive);
    }
}

namespace {

// Plays a round of four classic players from the statistics tool's seed;
// its length in ticks, and whether any player found it stalled.
long playClassicRound(int32_t Settings::*field, int value, unsigned seed, bool& stalled) {
    settings = defaultSettings();
    settings.playerCount = settings.cpuPlayerCount = 4;
    settings.*field = value;
    seedGameRandom(seed);
    assetFacts = DEFAULT_ASSET_FACTS;  // the statistics tool's, which numbers these seeds
    newRoundKeepingFacts();
    stalled = false;
    long t = 0;
    while (roundActive && t < 100000) {
        gameTick();
        clearDirtyRects();
        ++t;
        for (int i = 0; i < 4; ++i) stalled = stalled || players[i].cpuHunting;
    }
    return t;
}

}  // namespace

// Rounds of four classic players that went on past ten minutes (a 10- and a
// 5-second fuse, 30 lives, no bonuses) are found stalled and end sooner.
TEST_F(CpuTest, StalledRoundsEndWithinTenMinutes) {
    const struct {
        const char* setting;
        int32_t Settings::*field;
        int value;
        unsigned seed;
        long ticksBefore;
    } cases[] = {{"fuse", &Settings::fuseTicks, 500, 4, 60893},
                 {"fuse", &Settings::fuseTicks, 250, 56, 39516},
                 {"lives", &Settings::lives, 30, 40, 35080},
                 {"bonus chance", &Settings::bonusChance, 0, 13, 31430}};
    menuActive = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.setting << " " << c.value << ", seed " << c.seed << ", "
                                        << c.ticksBefore << " ticks before");
        bool stalled = false;
        EXPECT_LT(playClassicRound(c.field, c.value, c.seed, stalled), 10 * 60 * 50);
        EXPECT_TRUE(stalled);
    }
}

// At the default settings nothing of it comes into play: the longest round
// of the first 300 seeds and the one with the longest quiet (no life lost,
// no block gone: 3,710 ticks) play as they always have, to the tick.
TEST_F(CpuTest, NormalRoundsAreNeverFoundStalled) {
    const struct {
        unsigned seed;
        long ticks;
    } cases[] = {{185, 22710}, {190, 13708}};
    menuActive = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed);
        bool stalled = true;
        EXPECT_EQ(playClassicRound(&Settings::lives, 10, c.seed, stalled), c.ticks);
        EXPECT_FALSE(stalled);
    }
}
