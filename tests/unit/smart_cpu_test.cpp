// The smart CPU level: the burn map against the flames as they really come,
// bombs laid only with a way out, and getting out of its own cross at every
// speed, with swapped keys and under autofire.
#include "test_env.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/input.h"
#include "core/random.h"
#include "entities/bomb.h"
#include "entities/bonus.h"
#include "match/hash.h"
#include "match/round.h"
#include "players/cpu.h"
#include "players/player.h"
#include "players/smart_cpu.h"

namespace {

class SmartCpuTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        emptyBoard();
        startPlayers();
        settings.playerCount = 2;
        settings.cpuLevel = CPU_LEVEL_SMART;
        for (Player& p : players) p.setKeys(0, 0, 0, 0, 0);
        // A second living player out of the way keeps the round going; it
        // plays as a human without keys and stands still.
        players[1].setPosition(32 * 18, 32 * 13 - 7);
    }

    static Player& smartAt(int column, int row) {
        Player& p = players[0];
        p.setPosition(TILE_SIZE * column, TILE_SIZE * row + FIGURE_STAND_DY);
        p.becomeCpu();
        return p;
    }

    static int cell(int column, int row) { return cellIndex(column, row); }
    static int centreCell(const Player& p) {
        return cell((p.x + FIGURE_CENTRE_DX) / TILE_SIZE, (p.y + FIGURE_CENTRE_DY) / TILE_SIZE);
    }

    static void layBomb(Player& owner, int column, int row) {
        Bomb tmp(&owner, column * TILE_SIZE, row * TILE_SIZE, owner.power, owner.fuse, owner.flameTicks);
        bombList.push_back(tmp);
        owner.bombsOut += 1;
    }

    static void placeBonus(int column, int row, int kind) {
        bonusList.push_back(Bonus(column * TILE_SIZE, row * TILE_SIZE));
        bonusList.back().kind = kind;
    }

    // Walls all round the cells listed, on an otherwise walled board.
    static void carve(std::initializer_list<std::pair<int, int>> cells) {
        for (int r = 0; r < BOARD_ROWS; ++r)
            for (int c = 0; c < BOARD_COLS; ++c) tileMap[r][c] = CELL_WALL;
        for (auto [c, r] : cells) tileMap[r][c] = CELL_EMPTY;
    }
};

TEST_F(SmartCpuTest, ClassicStaysTheDefaultAndEachPlayerCanBeSetApart) {
    EXPECT_EQ(defaultSettings().cpuLevel, CPU_LEVEL_CLASSIC);
    EXPECT_EQ(cpuLevelOf(players[2]), CPU_LEVEL_SMART);
    cpuLevelOverride[2] = CPU_LEVEL_CLASSIC;
    EXPECT_EQ(cpuLevelOf(players[2]), CPU_LEVEL_CLASSIC);
    EXPECT_EQ(cpuLevelOf(players[3]), CPU_LEVEL_SMART);
}

// The burn map's ticks are those in which a player standing in the cell is
// really hurt: a player left standing there is first hit at burnFrom, and a
// player who walks in after burnUntil is not hit at all.
TEST_F(SmartCpuTest, BurnMapMatchesTheFlames) {
    struct Case {
        int fuse;
        int flameTicks;
        int ticksGone;  // ticks the bomb has counted before the map is made
    };
    const Case cases[] = {{80, 26, 0}, {80, 26, 50}, {10, 0, 0}, {40, 31, 45}, {0, 7, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fuse " << c.fuse << " flameTicks " << c.flameTicks << " gone "
                                        << c.ticksGone);
        emptyBoard();
        while (!bombList.empty()) bombList.pop_front();
        Player& owner = players[1];
        owner.power = 2;
        owner.fuse = c.fuse;
        owner.flameTicks = c.flameTicks;
        layBomb(owner, 5, 5);
        Bomb& bomb = bombList.back();
        bomb.ticks = c.ticksGone > c.fuse ? c.fuse : c.ticksGone;
        // Past the fuse: let it go off for real first.
        for (int t = bomb.ticks; t < c.ticksGone; ++t) bomb.update();

        static BurnMap map;
        computeBurnMap(map, nullptr);
        const int from = map.burnFrom[cell(7, 5)];
        const int until = map.burnUntil[cell(7, 5)];
        ASSERT_LE(from, until);
        EXPECT_EQ(map.burnFrom[cell(5, 5)], from);
        EXPECT_EQ(map.burnUntil[cell(5, 3)], until);
        EXPECT_EQ(map.burnUntil[cell(8, 5)], -1);  // beyond the power
        EXPECT_EQ(map.burnFrom[cell(6, 6)], NEVER_BURNS);

        // A player parked in the arm from now on.
        Player& probe = players[0];
        probe.setPosition(32 * 7, 32 * 5 - 7);
        probe.isCpu = false;
        probe.lives = 5;
        probe.invulnerable = false;
        probe.hitTicks = 0;
        int firstHit = -1;
        for (int t = 0; t <= until + 2 && !bombList.empty(); ++t) {
            gameTick();
            if (firstHit < 0 && probe.lives < 5) firstHit = t;
        }
        EXPECT_EQ(firstHit, from > 0 ? from : 0);
    }
}

TEST_F(SmartCpuTest, BlastedBlockLetsALaterFlameThrough) {
    // (6, 5) is a block; the first bomb blasts it, the second's arm then reaches (7, 5).
    tileMap[5][6] = CELL_BLOCK;
    Player& owner = players[1];
    owner.power = 3;
    owner.fuse = 30;
    owner.flameTicks = 26;
    layBomb(owner, 6, 4);  // goes off first, its down arm takes the block
    owner.fuse = 60;
    layBomb(owner, 4, 5);
    static BurnMap map;
    computeBurnMap(map, nullptr);
    EXPECT_EQ(map.burnFrom[cell(6, 5)], 31);
    EXPECT_EQ(map.burnFrom[cell(7, 5)], 61);
    // The other way round the block still stops the later bomb.
    while (!bombList.empty()) bombList.pop_front();
    owner.fuse = 60;
    layBomb(owner, 6, 4);
    owner.fuse = 30;
    layBomb(owner, 4, 5);
    computeBurnMap(map, nullptr);
    EXPECT_EQ(map.burnFrom[cell(6, 5)], 31);
    EXPECT_EQ(map.burnUntil[cell(7, 5)], -1);
}

TEST_F(SmartCpuTest, LaysBesideABlockAndWalksOutOfItsCross) {
    struct Case {
        int speed;
        bool keySwap;
    };
    const Case cases[] = {{1, false}, {2, false}, {3, false}, {1, true}, {5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << (c.keySwap ? ", keys swapped" : ""));
        while (!bombList.empty()) bombList.pop_front();
        // A corridor along row 5 from column 2 to 9, a block at its end.
        carve({{2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5}, {8, 5}, {9, 5}, {18, 13}});
        tileMap[5][10] = CELL_BLOCK;
        settings.bonusChance = 0;
        settings.keySwapTicks = 100000;
        smartCpuForget();
        Player& p = smartAt(3, 5);
        p.speed = c.speed;
        p.power = 1;
        p.keySwap = c.keySwap;
        bool laid = false;
        for (int t = 0; t < 600; ++t) {
            gameTick();
            if (!bombList.empty()) laid = true;
            ASSERT_EQ(p.lives, settings.lives) << "hit at tick " << t;
        }
        EXPECT_TRUE(laid) << p.x << "," << p.y << " target " << p.targetX << "," << p.targetY << " roundActive " << roundActive;
        EXPECT_EQ(tileMap[5][10], CELL_EMPTY) << "the block is still there";
    }
}

// On a short fuse the margins must not eat the way out: a slow player still
// lays beside a block and gets round the corner in time. On a fuse that no
// way out can beat it pays a life for the block rather than never lay.
TEST_F(SmartCpuTest, ShortFusesStillBlastBlocks) {
    struct Case {
        int fuse;
        bool unhurt;
    };
    for (const Case& c : {Case{60, true}, Case{57, true}, Case{40, false}, Case{0, false}}) {
        SCOPED_TRACE(testing::Message() << "fuse " << c.fuse);
        emptyBoard();
        while (!bombList.empty()) bombList.pop_front();
        settings.bonusChance = 0;
        tileMap[5][10] = CELL_BLOCK;
        smartCpuForget();
        Player& p = smartAt(8, 5);
        p.lives = settings.lives;
        p.invulnerable = false;
        p.speed = 1;
        p.power = 1;
        p.fuse = c.fuse;
        p.flameTicks = c.fuse / 3;
        for (int t = 0; t < 1000 && tileMap[5][10] == CELL_BLOCK; ++t) gameTick();
        EXPECT_EQ(tileMap[5][10], CELL_EMPTY);
        if (c.unhurt) EXPECT_EQ(p.lives, settings.lives);
        else EXPECT_GE(p.lives, settings.lives - 1);
    }
}

TEST_F(SmartCpuTest, NoBombWhereThereIsNoWayOut) {
    // A dead end two cells long: with power 2 its cross covers all of it.
    carve({{5, 5}, {6, 5}, {18, 13}});
    tileMap[5][7] = CELL_BLOCK;
    Player& p = smartAt(5, 5);
    p.power = 2;
    for (int t = 0; t < 400; ++t) {
        gameTick();
        ASSERT_TRUE(bombList.empty()) << "a bomb at tick " << t;
    }
    // With power 1 the far end is out of reach of a bomb beside the block: it lays one and lives.
    smartCpuForget();
    p.power = 1;
    carve({{4, 5}, {5, 5}, {6, 5}, {18, 13}});
    tileMap[5][7] = CELL_BLOCK;
    p.setPosition(32 * 4, 32 * 5 - 7);
    bool laid = false;
    for (int t = 0; t < 400; ++t) {
        gameTick();
        if (!bombList.empty()) laid = true;
        ASSERT_EQ(p.lives, settings.lives) << "hit at tick " << t;
    }
    EXPECT_TRUE(laid);
}

TEST_F(SmartCpuTest, UnderAutofireItKeepsClearOfItsOwnBombs) {
    settings.autofireTicks = 400;
    for (unsigned seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        seedGameRandom(seed);
        while (!bombList.empty()) bombList.pop_front();
        emptyBoard();
        smartCpuForget();
        Player& p = smartAt(9, 7);
        p.lives = settings.lives;
        p.autofire = true;
        p.autofireTimer = 0;
        p.power = 2;
        for (int t = 0; t < 500; ++t) {
            gameTick();
            ASSERT_EQ(p.lives, settings.lives) << "hit at tick " << t;
        }
    }
}

// A player half way out of a cell whose flames are coming gets out along
// the way it is going: its hit box leaves the cell long before it stands in
// the next one. A player moves before the flames of a tick are looked at, so
// one that needs n moves gets out of flames that come n - 1 ticks from now,
// and not of those a tick earlier: the search must agree with the game.
TEST_F(SmartCpuTest, HalfWayOutOfACrossItFinishesTheStep) {
    for (int speed : {1, 2, 3, 5}) {
        for (int dy : {18, 25}) {
            const int moves = (dy - 8 + speed - 1) / speed;  // until the hit box is below row 4
            for (int flamesIn : {moves - 1, moves - 2}) {
                if (flamesIn < 1) continue;
                SCOPED_TRACE(testing::Message() << "speed " << speed << ", " << dy << " px up, flames in "
                                                << flamesIn << " ticks");
                emptyBoard();
                while (!bombList.empty()) bombList.pop_front();
                smartCpuForget();
                Player& owner = players[1];
                owner.power = 1;
                layBomb(owner, 5, 4);
                Bomb& bomb = bombList.back();
                bomb.ticks = bomb.fuse - (flamesIn - 1);
                Player& p = smartAt(6, 5);
                p.lives = settings.lives;
                p.invulnerable = false;
                p.speed = speed;
                p.y -= dy;  // hit box in (6, 4), in the cross, and (6, 5), out of it
                const bool way = flamesIn >= moves - 1;
                EXPECT_EQ(smartCanEscape(p, false), way);
                for (int t = 0; t < 40; ++t) gameTick();
                EXPECT_EQ(p.lives == settings.lives, way);
            }
        }
    }
}

// A shorter fuse is left lying when the player is too slow to get out of
// its own cross on it; a bonus worth having in the same place is taken.
TEST_F(SmartCpuTest, SlowPlayerLeavesAShortFuseAlone) {
    const int kinds[] = {BONUS_FUSE, BONUS_EXTRA_BOMB};
    for (int kind : kinds) {
        SCOPED_TRACE(testing::Message() << "bonus kind " << kind);
        carve({{3, 5}, {4, 5}, {5, 5}, {6, 5}, {18, 13}});
        while (!bonusList.empty()) bonusList.pop_front();
        settings.bonusChance = 0;
        smartCpuForget();
        placeBonus(5, 5, kind);
        Player& p = smartAt(3, 5);
        p.speed = 1;
        p.fuse = 60;
        const int limit = p.bombLimit;
        for (int t = 0; t < 300; ++t) gameTick();
        if (kind == BONUS_FUSE)
            EXPECT_EQ(p.fuse, 60);
        else
            EXPECT_EQ(p.bombLimit, limit + 1);
    }
}

// A one-cell pocket whose one way out holds an autofire bonus (too close to
// be blasted from inside) is left in the end: the bonus is walked over after
// a long quiet spell rather than kept clear of until the round is given up.
TEST_F(SmartCpuTest, AnAutofireBonusIsNoWallForEver) {
    std::vector<std::pair<int, int>> cells;
    for (int c = 4; c <= 17; ++c) cells.push_back({c, 5});
    for (int r = 6; r <= 13; ++r) cells.push_back({17, r});
    cells.push_back({18, 13});
    for (int r = 0; r < BOARD_ROWS; ++r)
        for (int c = 0; c < BOARD_COLS; ++c) tileMap[r][c] = CELL_WALL;
    for (auto [c, r] : cells) tileMap[r][c] = CELL_EMPTY;
    settings.bonusChance = 0;
    placeBonus(5, 5, BONUS_AUTOFIRE);
    Player& p = smartAt(4, 5);
    bool out = false;
    for (int t = 0; t < 5000 && !out; ++t) {
        gameTick();
        out = centreCell(p) != cell(4, 5) && centreCell(p) != cell(5, 5);
    }
    EXPECT_TRUE(out);
}

// A player that has not yet taken in another smart player's new bomb (tired
// after a quiet spell) still sees it lying in its way: it makes no route
// through the bomb to the bonus beyond and does not stand pressing into it.
TEST_F(SmartCpuTest, ABombNotYetHeededIsStillInTheWay) {
    carve({{3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5}, {8, 5}, {18, 13}});
    settings.bonusChance = 0;
    placeBonus(8, 5, BONUS_EXTRA_BOMB);
    players[1].becomeCpu();
    layBomb(players[1], 6, 5);
    Player& p = smartAt(5, 5);
    smartCpuForget();
    cpuMemory.livesSeen = p.lives + players[1].lives;
    cpuMemory.quietTicks = 1000;
    for (int t = 0; t < 20; ++t) {
        gameTick();
        ASSERT_FALSE(p.targetX == 6 * TILE_SIZE && p.targetY == 5 * TILE_SIZE + FIGURE_STAND_DY)
            << "a route through the bomb at tick " << t;
    }
}

// A player waits at the mouth of a dead end with a bonus at its far end and
// lays a bomb that fills the whole of it as soon as the smart player is in
// there, after a human's reaction of 200 ms. From several starts the smart
// player is caught at most once in five tries.
TEST_F(SmartCpuTest, ADeadEndWithAnOpponentAtItsMouthIsNoPlaceToGo) {
    constexpr int REACTION_TICKS = 10;
    int tries = 0, caught = 0;
    for (int startRow : {4, 5, 6, 7, 8}) {
        for (unsigned seed : {1u, 2u}) {
            SCOPED_TRACE(testing::Message() << "start row " << startRow << ", seed " << seed);
            seedGameRandom(seed);
            while (!bombList.empty()) bombList.pop_front();
            while (!bonusList.empty()) bonusList.pop_front();
            // Open floor in columns 2 to 10, the dead end along row 6 east of it.
            std::vector<std::pair<int, int>> cells;
            for (int r = 3; r <= 9; ++r)
                for (int c = 2; c <= 10; ++c) cells.push_back({c, r});
            for (int c = 11; c <= 14; ++c) cells.push_back({c, 6});
            carve({});
            for (auto [c, r] : cells) tileMap[r][c] = CELL_EMPTY;
            settings.bonusChance = 0;
            placeBonus(14, 6, BONUS_EXTRA_BOMB);
            smartCpuForget();
            Player& p = smartAt(3, startRow);
            p.lives = settings.lives;
            p.invulnerable = false;
            Player& waiting = players[1];
            waiting.setPosition(TILE_SIZE * 10, TILE_SIZE * 6 + FIGURE_STAND_DY);
            waiting.isCpu = false;
            waiting.lives = settings.lives;
            waiting.power = 4;
            waiting.bombsOut = 0;
            waiting.damageDealt = 0;
            int seenInside = -1;
            bool laid = false;
            for (int t = 0; t < 1500; ++t) {
                const int c = centreCell(p);
                if (seenInside < 0 && cellRow(c) == 6 && cellColumn(c) >= 11) seenInside = t;
                inputFrame = InputFrame{};
                if (!laid && seenInside >= 0 && t >= seenInside + REACTION_TICKS) {
                    inputFrame.intents[1] = INTENT_FIRE;
                    laid = true;
                }
                gameTick();
            }
            ++tries;
            if (waiting.damageDealt > 0) ++caught;
        }
    }
    EXPECT_LE(caught * 5, tries) << caught << " caught in " << tries << " tries";
}

// A ghost does not go for a bonus in a pocket of blocks that it could reach
// only just before the ghost is over: it would be shut in there.
TEST_F(SmartCpuTest, GhostKeepsOutOfPockets) {
    settings.bonusChance = 0;
    settings.ghostModeTicks = 110;
    for (int c = 7; c <= 9; ++c)
        for (int r = 4; r <= 6; ++r) tileMap[r][c] = CELL_BLOCK;
    tileMap[5][8] = CELL_EMPTY;
    placeBonus(8, 5, BONUS_EXTRA_BOMB);
    Player& p = smartAt(5, 5);
    p.speed = 1;
    p.ghost = true;
    p.ghostTimer = 0;
    for (int t = 0; t < 400; ++t) gameTick();
    EXPECT_NE(centreCell(p), cell(8, 5));
}

// Shut in by blocks on all sides with nobody to blast them, a player pays a
// life to get out after a long quiet spell rather than stand there for ever.
TEST_F(SmartCpuTest, ShutInItBlastsItsWayOutInTheEnd) {
    carve({{5, 5}, {18, 13}});
    tileMap[5][4] = tileMap[5][6] = tileMap[4][5] = tileMap[6][5] = CELL_BLOCK;
    settings.bonusChance = 0;
    Player& p = smartAt(5, 5);
    for (int t = 0; t < 2500 && tileMap[5][6] == CELL_BLOCK; ++t) gameTick();
    EXPECT_EQ(tileMap[5][6], CELL_EMPTY);
    EXPECT_GE(p.lives, settings.lives - 1);
}


// A smart player plays the same on either side of the board: on a board
// that is its own mirror image, left to right, it walks and lays from a place
// on the right as it does from the mirror place on the left. (Taken in board
// order, routes as fast as each other and goals worth the same went up and
// to the left, which from one corner is towards the middle and from another
// away from it.)
TEST_F(SmartCpuTest, EitherSideOfTheBoardPlaysAlike) {
    constexpr int MIRROR_X = (BOARD_COLS - 1) * TILE_SIZE;  // a figure at x stands mirrored at MIRROR_X - x
    struct Step {
        int x, y, lives;
        std::vector<std::pair<int, int>> bombs;
        bool operator==(const Step& o) const { return x == o.x && y == o.y && lives == o.lives && bombs == o.bombs; }
    };
    // Plays from column `column` (or its mirror) until the blocks are nearly
    // all gone: then it goes hunting and draws lots for the cells it looks at.
    auto play = [](int speed, bool mirrored) {
        auto col = [mirrored](int c) { return mirrored ? BOARD_COLS - 1 - c : c; };
        while (!bombList.empty()) bombList.pop_front();
        while (!bonusList.empty()) bonusList.pop_front();
        carve({});
        for (int r = 4; r <= 10; ++r)
            for (int c = 1; c <= 18; ++c) tileMap[r][c] = CELL_EMPTY;
        for (auto [c, r] : {std::pair{8, 4}, {7, 6}, {8, 7}, {6, 8}, {8, 10}, {7, 9}, {5, 5}, {13, 5}, {11, 9}})
            tileMap[r][col(c)] = CELL_BLOCK;
        // The other player stands walled off in a corner of its own.
        tileMap[12][col(16)] = CELL_EMPTY;
        players[1].setPosition(TILE_SIZE * col(16), TILE_SIZE * 12 + FIGURE_STAND_DY);
        settings.bonusChance = 0;
        seedGameRandom(5);
        smartCpuForget();
        Player& p = smartAt(col(6), 6);
        p.lives = settings.lives;
        p.invulnerable = false;
        p.speed = speed;
        p.power = 2;
        p.bombsOut = 0;
        std::vector<Step> steps;
        for (int t = 0; t < 1500 && std::count(&tileMap[0][0], &tileMap[0][0] + CELL_COUNT, CELL_BLOCK) > 2; ++t) {
            gameTick();
            Step s{mirrored ? MIRROR_X - p.x : p.x, p.y, p.lives, {}};
            for (const Bomb& b : bombList) s.bombs.push_back({mirrored ? MIRROR_X - b.posX : b.posX, b.posY});
            std::sort(s.bombs.begin(), s.bombs.end());
            steps.push_back(s);
        }
        return steps;
    };
    for (int speed : {32, 4, 2, 1}) {
        SCOPED_TRACE(testing::Message() << "speed " << speed);
        const std::vector<Step> left = play(speed, false), right = play(speed, true);
        size_t same = 0;
        while (same < left.size() && same < right.size() && left[same] == right[same]) ++same;
        EXPECT_EQ(same, left.size()) << "apart from tick " << same << " of " << left.size() << " and " << right.size();
        EXPECT_EQ(left.size(), right.size());
        int laid = 0;
        for (const Step& s : left) laid += !s.bombs.empty();
        EXPECT_GT(laid, 0);
    }
}

// Two players a corner of wall apart, the way between them forty cells
// round: in a worn-out round they go and find each other instead of standing
// there, each as near the other as the crow flies, until the round's cap.
TEST_F(SmartCpuTest, WornOutHuntersWalkRoundAWallCorner) {
    std::vector<std::pair<int, int>> cells = {{16, 2}};
    for (int c = 2; c <= 15; ++c) cells.push_back({c, 1});
    for (int r = 2; r <= 8; ++r) cells.push_back({2, r});
    for (int c = 3; c <= 17; ++c) cells.push_back({c, 8});
    for (int r = 2; r <= 7; ++r) cells.push_back({17, r});
    carve({});
    for (auto [c, r] : cells) tileMap[r][c] = CELL_EMPTY;
    settings.bonusChance = 0;
    smartCpuForget();
    cpuMemory.tick = 6000;  // two minutes into the round
    Player& a = smartAt(16, 2);
    Player& b = players[1];
    b.setPosition(TILE_SIZE * 15, TILE_SIZE * 1 + FIGURE_STAND_DY);
    b.becomeCpu();
    for (Player* p : {&a, &b}) {
        p->lives = settings.lives;
        p->invulnerable = false;
    }
    int t = 0;
    while (t < 5000 && a.lives + b.lives == 2 * settings.lives) {
        gameTick();
        ++t;
    }
    EXPECT_LT(a.lives + b.lives, 2 * settings.lives) << "nobody hit in " << t << " ticks";
}

// Whole rounds of four CPU players, two of them smart, from the settings as
// they are; returns a fingerprint of every tick.
class SmartRoundTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        settings.playerCount = 4;
        settings.cpuPlayerCount = 4;
        settings.cpuLevel = CPU_LEVEL_SMART;
        cpuLevelOverride[1] = cpuLevelOverride[3] = CPU_LEVEL_CLASSIC;
        menuActive = false;
    }

    static uint64_t playRound(unsigned seed, long ticks) {
        // The counters kept across rounds on purpose (the score, the picture's
        // walking frame, timers restarted whenever their effect comes) are
        // left out of the comparison.
        for (Player& p : players) {
            p.wins = p.losses = p.animTicks = 0;
            p.autofireTimer = p.noBombsTimer = p.ghostTimer = p.keySwapTimer = 0;
            p.inputFire = false;
            p.warning.active = false;
        }
        seedGameRandom(seed);
        newRound();
        uint64_t print = 0;
        for (long t = 0; t < ticks && roundActive; ++t) {
            gameTick();
            clearDirtyRects();
            print = print * 1099511628211ULL ^ matchStateHash();
        }
        return print;
    }
};

// A round is a function of its settings and seed: played after other rounds
// (whole ones, which leave spots refused on a board without bombs or
// bonuses, as every round starts, and one cut off mid-way), it goes tick for
// tick as it does from a fresh start.
TEST_F(SmartRoundTest, ARoundDependsOnNothingButItsSeed) {
    for (int& level : cpuLevelOverride) level = CPU_LEVEL_SMART;
    const uint64_t fresh = playRound(7, 100000);
    for (unsigned seed : {3u, 4u}) playRound(seed, 100000);
    EXPECT_EQ(playRound(7, 100000), fresh);
    playRound(5, 1700);
    EXPECT_EQ(playRound(7, 100000), fresh);
}

// When every smart player wants a new plan in every tick (a bonus moves on
// along a row each tick), each makes as many plans as the others, whatever
// its slot.
TEST_F(SmartRoundTest, EverySlotGetsItsShareOfTheSearches) {
    for (int& level : cpuLevelOverride) level = CPU_LEVEL_SMART;
    settings.bonusChance = 0;
    seedGameRandom(1);
    newRound();
    for (int t = 0; t < 400; ++t) {
        while (!bonusList.empty()) bonusList.pop_front();
        bonusList.push_back(Bonus((2 + t % 16) * TILE_SIZE, 7 * TILE_SIZE));
        gameTick();
        clearDirtyRects();
    }
    int least = 1 << 30, most = 0;
    for (const SmartPlan& plan : cpuMemory.plans) {
        least = std::min(least, plan.plansMade);
        most = std::max(most, plan.plansMade);
    }
    EXPECT_GT(least, 0);
    EXPECT_EQ(least, most) << "plans made: " << cpuMemory.plans[0].plansMade << " "
                                    << cpuMemory.plans[1].plansMade << " " << cpuMemory.plans[2].plansMade << " "
                                    << cpuMemory.plans[3].plansMade;
}

// Rounds that once went on for ever end, as every round must: two players
// alone (hunters that swapped their goals at every step, a player fenced off
// by blocks it would not blast) and four on a board that never drops a bonus.
TEST_F(SmartRoundTest, RoundsThatNeverEndedNowEnd) {
    struct Case {
        const char* levels;
        int bonusChance;
        int fuse;
        unsigned seed;
    };
    const Case cases[] = {{"ss", 100, 80, 1379}, {"ss", 100, 80, 1982}, {"ss", 100, 80, 2830},
                          {"ssss", 0, 80, 1}, {"ssss", 0, 80, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.levels << ", bonus chance " << c.bonusChance << ", fuse " << c.fuse
                                        << ", seed " << c.seed);
        settings.playerCount = settings.cpuPlayerCount = static_cast<int>(std::strlen(c.levels));
        settings.bonusChance = c.bonusChance;
        settings.fuseTicks = c.fuse;
        for (int& level : cpuLevelOverride) level = CPU_LEVEL_SMART;
        playRound(c.seed, 100000);
        EXPECT_FALSE(roundActive);
    }
}

// Four smart players end their round within ten minutes of game time on the
// settings that make rounds long: no bonuses (power 1 and one bomb for
// ever) and thirty lives. These rounds went on past ten minutes before a
// long round wore the players out.
TEST_F(SmartRoundTest, LongRoundsEndWithinTenMinutes) {
    struct Case {
        int bonusChance;
        int lives;
        int fuse;
        unsigned seed;
    };
    const Case cases[] = {{0, 10, 80, 2}, {0, 10, 80, 3}, {100, 30, 80, 124}};
    constexpr long TEN_MINUTES = 10 * 60 * 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bonus chance " << c.bonusChance << ", lives " << c.lives << ", fuse "
                                        << c.fuse << ", seed " << c.seed);
        settings.bonusChance = c.bonusChance;
        settings.lives = c.lives;
        settings.fuseTicks = c.fuse;
        for (int& level : cpuLevelOverride) level = CPU_LEVEL_SMART;
        playRound(c.seed, TEN_MINUTES);
        EXPECT_FALSE(roundActive);
    }
}

// On a fuse no way out can beat (40 ticks at speed 1) every bomb costs its
// layer a life outside the blink after a hit. One smart player against three
// classic ones, which lose their lives to such bombs of their own, pays for
// blocks only after a long quiet spell and wins these rounds, all lost
// before.
TEST_F(SmartRoundTest, OnAFuseNobodyOutrunsTheSmartPlayerLetsTheOthersPay) {
    settings.fuseTicks = 40;
    cpuLevelOverride[0] = CPU_LEVEL_SMART;
    for (int i = 1; i < 4; ++i) cpuLevelOverride[i] = CPU_LEVEL_CLASSIC;
    for (unsigned seed : {13u, 16u, 22u, 27u, 35u}) {
        playRound(seed, 100000);
        EXPECT_GT(players[0].lives, 0) << "seed " << seed;
        for (int i = 1; i < 4; ++i) EXPECT_EQ(players[i].lives, 0) << "seed " << seed << ", player " << i + 1;
    }
}

// Players side by side in open floor, bombs in hand and nothing on the
// board, do not stand there waiting for half a minute.
TEST_F(SmartRoundTest, NoLongStandOffInOpenFloor) {
    for (int& level : cpuLevelOverride) level = CPU_LEVEL_SMART;
    settings.playerCount = settings.cpuPlayerCount = 2;
    settings.bonusChance = 0;
    seedGameRandom(1);
    newRound();
    for (int r = 1; r < BOARD_ROWS - 1; ++r)
        for (int c = 1; c < BOARD_COLS - 1; ++c) tileMap[r][c] = CELL_EMPTY;
    players[0].setPosition(TILE_SIZE * 8, TILE_SIZE * 7 + FIGURE_STAND_DY);
    players[1].setPosition(TILE_SIZE * 9, TILE_SIZE * 7 + FIGURE_STAND_DY);
    int firstBomb = -1;
    for (int t = 0; t < 1500 && firstBomb < 0; ++t) {
        gameTick();
        if (!bombList.empty()) firstBomb = t;
    }
    EXPECT_GE(firstBomb, 0);
    EXPECT_LT(firstBomb, 500);
}

// In whole rounds of four smart players at the defaults, two of them
// standing stacked or side by side with nothing on the board (bombs in hand)
// is a moment, not a wait: no such spell lasts 10 seconds, and the time past
// the first 5 seconds of them stays under 3 % of play. On these seeds,
// with players waiting for the half-minute bold spell, one lasted over 10
// seconds and their time past 5 seconds was 7 % of play.
TEST_F(SmartRoundTest, StandOffsInOpenFloorAreShort) {
    for (int& level : cpuLevelOverride) level = CPU_LEVEL_SMART;
    auto standing = [] {
        if (!bombList.empty()) return false;
        for (int i = 0; i < 4; ++i)
            for (int j = i + 1; j < 4; ++j) {
                const Player& a = players[i];
                const Player& b = players[j];
                if (a.lives <= 0 || b.lives <= 0) continue;
                const int dc = (a.x + FIGURE_CENTRE_DX) / TILE_SIZE - (b.x + FIGURE_CENTRE_DX) / TILE_SIZE;
                const int dr = (a.y + FIGURE_CENTRE_DY) / TILE_SIZE - (b.y + FIGURE_CENTRE_DY) / TILE_SIZE;
                if (std::abs(dc) + std::abs(dr) <= 1) return true;
            }
        return false;
    };
    long played = 0, beyondFive = 0;
    for (unsigned seed : {40u, 52u, 63u, 73u, 75u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        seedGameRandom(seed);
        newRound();
        long spell = 0, longest = 0;
        for (long t = 0; t < 100000 && roundActive; ++t) {
            gameTick();
            clearDirtyRects();
            ++played;
            spell = standing() ? spell + 1 : 0;
            longest = std::max(longest, spell);
            if (spell > 250) ++beyondFive;
        }
        EXPECT_LT(longest, 500) << "ticks";
    }
    EXPECT_LT(beyondFive * 100, played * 3) << beyondFive << " of " << played << " ticks";
}

// With long flames (power 10) four smart players lose few lives to their
// own bombs: at most one in five over thirty rounds.
TEST_F(SmartRoundTest, LongFlamesAreNoReasonToBombOneself) {
    for (int& level : cpuLevelOverride) level = CPU_LEVEL_SMART;
    settings.bombPower = 10;
    long own = 0, all = 0;
    for (unsigned seed = 1; seed <= 30; ++seed) {
        playRound(seed, 100000);
        for (int i = 0; i < 4; ++i) {
            own += players[i].selfDamage;
            all += players[i].selfDamage + players[i].damageDealt;
        }
    }
    ASSERT_GT(all, 0);
    EXPECT_LE(own * 5, all) << own << " of " << all << " lives to their own bombs";
}

}  // namespace
