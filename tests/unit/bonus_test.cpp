
/*
 * Applies bonuses to players and follows them from creation to pick-up: the effect of each kind,
 * the kind drawn at construction, drops from broken blocks, position swaps, sounds and animation.
 * Random results are predicted by seeding the generator, reading ahead with nthRand and seeding
 * again before the real call. Comparing the next value afterwards shows exactly how many draws the
 * code took, which matters because one shared sequence feeds them all.
 */
#include <cstdlib>
#include <functional>

#include "assets/audio.h"
#include "core/random.h"
#include "entities/bonus.h"
#include "players/player.h"
#include "test_env.h"

namespace {

class BonusTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        emptyBoard();
        parkPlayers();
    }

    // The n-th value (from 1) of the rand sequence after seedGameRandom(seed).
    static int nthRand(unsigned seed, int n) {
        // Reseeds the shared generator and leaves it n draws in, so callers must seed again before
        // running the code whose draws they predict.
        seedGameRandom(seed);
        int v = 0;
        for (int i = 0; i < n; ++i) v = gameRandom();
        return v;
    }

    static bool soundPlaying(const SoundClip& clip) {
        // Compares buffer pointers, so it recognises the very clip and not merely one with equal
        // contents.
        for (const MixerChannel& ch : mixerChannels)
            if (ch.data == clip.buf && ch.position < ch.length) return true;
        return false;
    }
};

}  // namespace

TEST_F(BonusTest, EachKindHasItsEffect) {
    // The setup puts in place what the kind must undo: timers start at 33 so that a restart shows
    // as 0, and kinds 8 and 9 begin with the opposite effect on. Kind 5 has two rows because 12
    // becomes 7, a cut of 5, while 9 drops straight to 0 and not to 4.
    struct Case {
        int kind;
        std::function<void(Player&)> before;
        std::function<void(const Player&)> check;
    } cases[] = {
        {2, [](Player& p) { p.noBombs = true; },
         [](const Player& p) { EXPECT_EQ(p.bombLimit, 2); EXPECT_FALSE(p.noBombs); }},
        {3, [](Player& p) { p.noBombs = true; },
         [](const Player& p) { EXPECT_EQ(p.bombLimit, 2); EXPECT_FALSE(p.noBombs); }},
        {4, [](Player&) {}, [](const Player& p) { EXPECT_EQ(p.power, 2); }},
        {5, [](Player& p) { p.fuse = 12; }, [](const Player& p) { EXPECT_EQ(p.fuse, 7); }},
        {5, [](Player& p) { p.fuse = 9; }, [](const Player& p) { EXPECT_EQ(p.fuse, 0); }},
        {6, [](Player&) {}, [](const Player& p) { EXPECT_EQ(p.speed, 2); }},
        {8, [](Player& p) { p.autofire = true; p.noBombsTimer = 33; },
         [](const Player& p) {
             EXPECT_TRUE(p.noBombs); EXPECT_EQ(p.noBombsTimer, 0); EXPECT_FALSE(p.autofire);
         }},
        {9, [](Player& p) { p.noBombs = true; p.autofireTimer = 33; },
         [](const Player& p) {
             EXPECT_TRUE(p.autofire); EXPECT_EQ(p.autofireTimer, 0); EXPECT_FALSE(p.noBombs);
         }},
        {10, [](Player&) {}, [](const Player& p) { EXPECT_EQ(p.flameTicks, 26 + 5); }},
        {11, [](Player& p) { p.ghostTimer = 33; },
         [](const Player& p) { EXPECT_TRUE(p.ghost); EXPECT_EQ(p.ghostTimer, 0); }},
        {12, [](Player&) {}, [](const Player&) { EXPECT_TRUE(lookSet2); EXPECT_FALSE(lookSet3); }},
        {13, [](Player& p) { p.keySwapTimer = 33; },
         [](const Player& p) { EXPECT_TRUE(p.keySwap); EXPECT_EQ(p.keySwapTimer, 0); }},
        {14, [](Player&) {}, [](const Player&) { EXPECT_TRUE(lookSet3); EXPECT_FALSE(lookSet2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The look flags are global and survive the player's reset, so they are cleared for each
        // kind.
        lookSet2 = lookSet3 = false;
        Player& p = players[1];
        p.reset(nullptr);
        c.before(p);
        applyBonus(c.kind, p);
        c.check(p);
    }
}

TEST_F(BonusTest, MysteryDrawsAgainUntilARealKind) {
    // Find a seed whose first draw mod 15 is 0 or 1 and whose second is 4 (power).
    unsigned seed = 1;
    for (;; ++seed) {
        seedGameRandom(seed);
        // The left side of && is evaluated first, so the two draws are tested in sequence order.
        if (gameRandom() % 15 < 2 && gameRandom() % 15 == 4) break;
    }
    const int third = nthRand(seed, 3);
    seedGameRandom(seed);
    applyBonus(1, players[0]);
    EXPECT_EQ(players[0].power, 2);
    // Getting the third value next proves that two draws were used: the rejected one and the
    // accepted one.
    EXPECT_EQ(gameRandom(), third);
}

TEST_F(BonusTest, ConstructionDrawsTheKind) {
    settings.bonusSet = 1;
    const int kindRoll = nthRand(4, 1) % 10;
    seedGameRandom(4);
    Bonus b(64, 96);
    // A roll of 0 is turned into kind 1, which is thus twice as likely as any other. The kind also
    // picks the row on the sheet, so kind 3 would start at 64.
    EXPECT_EQ(b.kind, kindRoll == 0 ? 1 : kindRoll);
    EXPECT_EQ(b.srcY, (b.kind - 1) * 32);
    EXPECT_EQ(b.surface, bonusSetSheets[1]);
    clearDirtyRects();
    b.draw();
    EXPECT_TRUE(rects().empty());  // the first draw shows what construction refreshed
}

TEST_F(BonusTest, DestroyBlockRollsOnceWhateverTheChance) {
    for (int chance : {0, 100}) {
        SCOPED_TRACE(chance);
        settings.bonusChance = chance;
        tileMap[4][4] = CELL_BLOCK;
        // The first draw decides on the drop and the second gives the kind. At chance 0 the second
        // must still be unused afterwards; at 100 it predicts the kind of the new bonus.
        const int second = nthRand(9, 2);
        seedGameRandom(9);
        clearChanges();
        destroyBlock(4, 4);
        EXPECT_EQ(tileMap[4][4], CELL_EMPTY);
        ASSERT_EQ(fixtureReport().cellCount, 1);
        EXPECT_EQ(fixtureReport().cells[0], cellIndex(4, 4));
        EXPECT_TRUE(rects().empty());
        if (chance == 0) {
            EXPECT_TRUE(bonusList.empty());
            EXPECT_EQ(gameRandom(), second);  // one call, nothing dropped
        } else {
            ASSERT_EQ(bonusList.size(), 1u);
            EXPECT_EQ(bonusList.back().posX, 128);
            const int roll = second % 10;
            EXPECT_EQ(bonusList.back().kind, roll == 0 ? 1 : roll);
        }
    }
}

TEST_F(BonusTest, LowestSlotTakesItAndSoundPlays) {
    const bool wasOpen = audioDeviceOpen;
    audioDeviceOpen = true;
    stopAllSounds();
    Bonus b(160, 160);
    // Overrides the drawn kind, so the effect is the known one of a power step from 1 to 2.
    b.kind = 4;
    players[2].setPosition(160, 160);
    // Slot 1 is 4 right and 10 above, slot 2 exactly on the bonus. Slot order decides, not
    // distance, so slot 1 gets the power.
    players[1].setPosition(164, 150);
    players[1].lives = 0;  // the pick-up does not look at lives
    EXPECT_FALSE(heard([&] { return b.update(); }));
    EXPECT_EQ(players[1].power, 2);
    EXPECT_EQ(players[2].power, 1);
    EXPECT_TRUE(soundPlaying(bonusSounds[0]));
    stopAllSounds();
    audioDeviceOpen = wasOpen;
}

TEST_F(BonusTest, SwapWithOneLivingPlayerStillSoundsAndEnds) {
    const bool wasOpen = audioDeviceOpen;
    audioDeviceOpen = true;
    stopAllSounds();
    for (int i = 1; i < 4; ++i) {
        players[i].lives = 0;
        players[i].setPosition(32 * (i + 2), 32);
    }
    players[0].setPosition(96, 160);
    Bonus b(96, 160);
    b.kind = 7;
    // The swap takes its three draws even when there is nobody to trade with, and the sound takes
    // the fourth, so the fifth comes next.
    const int fifth = nthRand(7, 5);  // n, a, b, then the sound
    seedGameRandom(7);
    EXPECT_FALSE(heard([&] { return b.update(); }));
    EXPECT_EQ(gameRandom(), fifth);
    EXPECT_EQ(players[0].x, 96);
    EXPECT_EQ(players[1].x, 96);
    EXPECT_TRUE(soundPlaying(bonusSounds[0]));
    stopAllSounds();
    audioDeviceOpen = wasOpen;
}

TEST_F(BonusTest, SwapBetweenTwoLivingPlayersFollowsTheFirstDraw) {
    settings.playerCount = 3;
    players[1].lives = 0;
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        players[0].setPosition(32, 32);
        players[1].setPosition(64, 64);
        players[2].setPosition(96, 96);
        // With two living players every swap trades the same pair, so 1 to 10 swaps come down to
        // odd or even: 3 leave them exchanged, 4 put them back. The number of draws stays three
        // whatever the count.
        const int swaps = nthRand(seed, 1) % 10 + 1;
        const int fourth = nthRand(seed, 4);
        seedGameRandom(seed);
        swapPositions();
        EXPECT_EQ(gameRandom(), fourth);  // exactly three draws
        const bool swapped = swaps % 2 == 1;
        EXPECT_EQ(players[0].x, swapped ? 96 : 32) << seed;
        EXPECT_EQ(players[2].y, swapped ? 32 : 96) << seed;
        // The walking target has to move along with the position, or the player would still be
        // heading for the old place.
        EXPECT_EQ(players[2].targetX, players[2].x);
        EXPECT_EQ(players[1].x, 64);  // the dead take no part
    }
}

TEST_F(BonusTest, ASwapIntoABlockMakesAGhostUntilItIsClear) {
    // A ghost inside a block trades places with a walker: the walker could
    // never move out of the block again, so it walks out as a ghost.
    settings.playerCount = 3;
    players[1].lives = 0;
    tileMap[5][5] = CELL_BLOCK;
    // Looks for a seed with an odd number of swaps, as an even number would leave the walker where
    // it was. nthRand moves the generator, hence the new seeding before swapPositions.
    unsigned seed = 1;
    while ((nthRand(seed, 1) % 10 + 1) % 2 == 0) ++seed;  // an odd number of swaps
    players[0].setPosition(32 * 5, 32 * 5 - 7);
    players[0].ghost = true;
    players[0].ghostTimer = 3;
    players[2].setPosition(32 * 8, 32 * 8 - 7);
    seedGameRandom(seed);
    swapPositions();
    Player& walker = players[2];
    ASSERT_EQ(walker.x, 32 * 5);
    EXPECT_TRUE(walker.ghost);
    // The timer starts at its full time, so the ghost state is due to end at once and lasts just
    // as long as the player stands in the block. The first runEffects below keeps it, the one in
    // the open ends it.
    EXPECT_EQ(walker.ghostTimer, settings.ghostModeTicks);
    EXPECT_EQ(players[0].ghostTimer, 3);  // the ghost in the open keeps its own time
    walker.runEffects();
    EXPECT_TRUE(walker.ghost);  // still inside
    walker.setPosition(32 * 7, 32 * 5 - 7);
    walker.runEffects();
    EXPECT_FALSE(walker.ghost);
}

TEST_F(BonusTest, AnimationWrapsAtItsOwnSheetAndSurvivesMissingSheets) {
    SDL_Surface* set1 = bonusSetSheets[1];
    // At 64 pixels the sheet has two frames of 32. Ten updates move on one frame, so the twentieth
    // must wrap to 0 by this sheet's width.
    bonusSetSheets[1] = makeSheet(64, 288);
    assetFacts = loadedAssetFacts();  // as a round takes them
    settings.bonusSet = 1;
    Bonus b(64, 64);
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(b.update());
    EXPECT_EQ(b.srcX, 32);
    for (int i = 0; i < 10; ++i) b.update();
    EXPECT_EQ(b.srcX, 0);  // set 0 is wider; this sheet has two frames
    // Freed after the bonus has had its last update from it, and the facts are taken again once
    // the old sheet is back.
    SDL_FreeSurface(bonusSetSheets[1]);
    bonusSetSheets[1] = set1;
    assetFacts = loadedAssetFacts();

    settings.bonusSet = 7;  // past the two sets: the last one, as fitSetIndices makes it
    EXPECT_EQ(Bonus(64, 64).surface, bonusSetSheets.back());
    // A negative set falls back to the first sheet, as one past the end falls back to the last.
    settings.bonusSet = -3;
    EXPECT_EQ(Bonus(64, 64).surface, bonusSetSheets[0]);
    const std::vector<SDL_Surface*> sheets = bonusSetSheets;
    const std::vector<SoundClip> clips = bonusSounds;
    bonusSetSheets.clear();
    bonusSounds.clear();
    assetFacts = loadedAssetFacts();
    Bonus bare(64, 64);
    EXPECT_EQ(bare.surface, nullptr);
    // Ten updates would reach the second frame if there were a sheet. Without one, srcX stays 0
    // and draw() has to cope with a null surface.
    for (int i = 0; i < 10; ++i) bare.update();
    bare.draw();
    EXPECT_EQ(bare.srcX, 0);
    players[0].setPosition(64, 64);
    EXPECT_FALSE(bare.update());  // taken, silently
    bonusSetSheets = sheets;
    bonusSounds = clips;
}
