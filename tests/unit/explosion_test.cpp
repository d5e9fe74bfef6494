/*
 * Builds flame segments directly, without a bomb, and steps them by hand to see how long they
 * burn, which row of the sheet they show and whom they hurt. light() ties a segment to the global
 * explosionSheet and starts it at the top row; after that each update() ages it, may hurt players
 * standing on it, and returns false once it has burnt out. The number of rows in the sheet decides
 * when that is, so the tests that swap explosionSheet take assetFacts anew before making a
 * segment, and put the loaded sheet back at the end.
 */
#include "entities/explosion.h"

#include "players/player.h"
#include "test_env.h"

namespace {

class ExplosionTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        emptyBoard();
        parkPlayers();
    }

    // A segment as it lives in its bomb's list: lit once made.
    static Explosion segmentAt(int x, int y, int damage, int flameTicks, Player* owner) {
        Explosion segment(owner, x, y, FLAME_CENTRE, damage, flameTicks);
        segment.light();
        // Returned by value, which leaves the segment lit: a copy keeps its row, tick count and
        // owner and is not lit a second time.
        return segment;
    }
};

}  // namespace

TEST_F(ExplosionTest, ALitSegmentIsCutFromTheFlameSheetAndACopyIsPlain) {
    Explosion segment(&players[1], 64, 96, FLAME_END_UP, 2, 26);
    EXPECT_EQ(segment.surface, nullptr);
    EXPECT_EQ(segment.srcX, 192);
    // Row and tick count are set to values light() has to undo. The column stays, since it is the
    // shape of the flame: 192 / 32 is column 6, the upward end.
    segment.srcY = 64;
    segment.ticks = 3;
    clearChanges();
    segment.light();
    EXPECT_EQ(segment.surface, explosionSheet);
    EXPECT_EQ(segment.srcX, 192);
    EXPECT_EQ(segment.srcY, 0);
    EXPECT_EQ(segment.ticks, 0);
    EXPECT_EQ(segment.owner, &players[1]);
    EXPECT_EQ(segment.damage, 2);
    ASSERT_EQ(reported().size(), 1u);
    EXPECT_EQ(reported()[0].x, 64);

    // A saved match's flames go on where they were.
    segment.srcY = 64;
    segment.ticks = 5;
    clearChanges();
    Explosion copy(segment);
    EXPECT_EQ(copy.srcY, 64);
    EXPECT_EQ(copy.ticks, 5);
    EXPECT_EQ(copy.owner, &players[1]);
    EXPECT_TRUE(reported().empty());
}

TEST_F(ExplosionTest, DamageIsCutToLivesAndCredited) {
    struct Case {
        const char* name;
        int lives;
        bool invulnerable;
        int attacker;  // index into players
        int damage;
        int expectLives;
        int expectDealt;  // attacker's damageDealt
        int expectSelf;   // victim's selfDamage
    } cases[] = {
        {"cut to the lives left", 3, false, 1, 5, 0, 3, 0},
        {"plain hit", 10, false, 1, 2, 8, 2, 0},
        {"own bomb", 10, false, 0, 2, 8, 0, 2},
        {"immune", 10, true, 1, 2, 10, 0, 0},
        {"already out", 0, false, 1, 2, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counters are expected per case, so they must start afresh: the 2 in selfDamage from
        // "own bomb" has to be gone before "immune" expects 0.
        parkPlayers();
        Player& victim = players[0];
        victim.setPosition(96, 96);
        victim.lives = c.lives;
        victim.invulnerable = c.invulnerable;
        // In the first case 5 damage meets 3 lives, so the victim drops to 0 and the attacker is
        // credited with 3, not 5.
        Explosion e = segmentAt(96, 96, c.damage, 26, &players[c.attacker]);
        EXPECT_TRUE(e.update());
        EXPECT_EQ(victim.lives, c.expectLives);
        EXPECT_EQ(victim.selfDamage, c.expectSelf);
        // When the owner is also the victim, the hit is judged by selfDamage.
        if (c.attacker != 0) {
            EXPECT_EQ(players[c.attacker].damageDealt, c.expectDealt);
        }
    }
}

TEST_F(ExplosionTest, FramesAdvanceEveryQuarterOfFlameTicksAndBurnOnlyOnThreeRows) {
    Player& victim = players[0];
    victim.setPosition(96, 96);
    Explosion e = segmentAt(96, 96, 1, 26, &players[1]);  // 26 / 4 = 6 updates a frame
    int hurtUpdates = 0;
    int updates = 0;
    while (true) {
        // A hit makes the player immune, and lives would run out over the thirty updates. Undoing
        // both each time lets every update that burns be counted.
        victim.invulnerable = false;
        const int before = victim.lives;
        const bool alive = e.update();
        ++updates;
        if (!alive) break;
        if (victim.lives < before) ++hurtUpdates;
        victim.lives = 10;
        if (updates == 5) {
            EXPECT_EQ(e.srcY, 0);
        }
        if (updates == 6) {
            EXPECT_EQ(e.srcY, 32);
        }
    }
    EXPECT_EQ(updates, 30);       // five rows of six updates
    // Updates 6 and 12 move to rows 1 and 2 and still burn; update 18 moves to row 3 and does not,
    // which leaves 6 + 6 + 5 = 17.
    EXPECT_EQ(hurtUpdates, 17);   // rows 0 to 2; the move to row 3 checks nothing
}

TEST_F(ExplosionTest, ThreeRowSheetEndsWhereRowThreeWouldBegin) {
    SDL_Surface* fiveRows = explosionSheet;
    // 96 / 32 gives three rows. At two updates a frame, rows 1 and 2 begin at updates 2 and 4, and
    // update 6 finds no row 3 and ends the flame.
    explosionSheet = makeSheet(224, 96);
    assetFacts = loadedAssetFacts();  // as a round takes them
    Player& victim = players[0];
    victim.setPosition(96, 96);
    Explosion e = segmentAt(96, 96, 1, 8, &players[1]);  // a frame every 2 updates
    for (int i = 1; i <= 5; ++i) {
        victim.invulnerable = false;
        victim.lives = 10;
        EXPECT_TRUE(e.update()) << i;
        EXPECT_EQ(victim.lives, 9) << i;  // hurts all its life
    }
    EXPECT_FALSE(e.update());
    // Frees the sheet made here; the loaded one is put back untouched.
    SDL_FreeSurface(explosionSheet);
    explosionSheet = fiveRows;
}

TEST_F(ExplosionTest, WithoutASheetAFlameEndsAtItsFirstFrameChange) {
    SDL_Surface* loaded = explosionSheet;
    explosionSheet = nullptr;
    assetFacts = loadedAssetFacts();
    // Lit while the global is null, so the segment has no surface either. 8 / 4 gives two updates
    // a frame: the first passes, the second wants a new row and ends it. draw() must then cope
    // with the null surface.
    Explosion e = segmentAt(96, 96, 1, 8, &players[1]);
    EXPECT_TRUE(e.update());
    EXPECT_FALSE(e.update());
    e.draw();
    explosionSheet = loaded;
}

TEST_F(ExplosionTest, OnlyActivePlayersAreHurt) {
    settings.playerCount = 2;
    // All four stand on the flame, so playerCount alone separates the hurt from the unhurt. Player
    // 0 owns it: its own loss goes to selfDamage and player 1's to damageDealt, 1 each.
    for (Player& p : players) p.setPosition(96, 96);
    Explosion e = segmentAt(96, 96, 1, 26, &players[0]);
    e.update();
    EXPECT_EQ(players[0].lives, 9);
    EXPECT_EQ(players[1].lives, 9);
    EXPECT_EQ(players[2].lives, 10);
    EXPECT_EQ(players[3].lives, 10);
    EXPECT_EQ(players[0].damageDealt, 1);
    EXPECT_EQ(players[0].selfDamage, 1);
}
