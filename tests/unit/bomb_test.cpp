
/*
 * Lays bombs on a prepared board, runs them through fuse, blast and flames, and checks what they
 * leave in the shared state: tileMap, dangerMap, bonusList, the owner's bombsOut and the mixer
 * channels. A bomb marks its cross in dangerMap once it is in bombList, update() or updateBombs()
 * counts its fuse and sets it off, and leaving the list takes back its marks and its place in the
 * owner's stock. Many tests pop bombs by hand to see that last step.
 */
#include <cstdlib>

#include "assets/audio.h"
#include "core/random.h"
#include "entities/bomb.h"
#include "entities/bonus.h"
#include "match/round.h"
#include "players/player.h"
#include "test_env.h"

namespace {

class BombTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        emptyBoard();
        // With no drops, a broken block leaves bonusList alone and the tests see the blast's own
        // effects. The test that needs drops raises the chance itself.
        settings.bonusChance = 0;
        parkPlayers();
    }

    // Lays a bomb the way a player does: a temporary, copied into bombList.
    static Bomb& place(int column, int row, int power, int fuse, int flameTicks = 26,
                       Player* owner = &players[0]) {
        // Column and row become pixels here. The temporary dies at the end of this function, and
        // that must not undo the marks of its listed copy.
        Bomb temporary(owner, column * TILE_SIZE, row * TILE_SIZE, power, fuse, flameTicks);
        bombList.push_back(temporary);
        // Laying a bomb does not count it, so it is done here; the bomb gives the count back when
        // it leaves the list. The returned reference is valid until then.
        owner->bombsOut += 1;
        return bombList.back();
    }

    // Adds up cell values, which equals a count of cells as long as a mark is exactly 1. A cell
    // shared by two crosses must therefore still hold 1.
    static int markedCount() {
        int n = 0;
        for (auto& row : dangerMap)
            for (uint8_t cell : row) n += cell;
        return n;
    }
};

}  // namespace

TEST_F(BombTest, PowerTwoBetweenBlockAndWall) {
    tileMap[5][4] = CELL_BLOCK;
    tileMap[5][7] = CELL_WALL;
    tileMap[4][5] = CELL_WALL;
    tileMap[6][5] = CELL_WALL;
    Bomb& b = place(5, 5, 2, 0);
    // An arm includes the block that stops it but not a wall. To the left that is the block at
    // column 4, to the right column 6 before the wall at 7, and up and down nothing: three cells
    // with the centre.
    EXPECT_EQ(dangerMap[5][4], 1);
    EXPECT_EQ(dangerMap[5][5], 1);
    EXPECT_EQ(dangerMap[5][6], 1);
    EXPECT_EQ(markedCount(), 3);

    // A fuse of 0 goes off on the first update, and the result stays true because the flames still
    // have to burn.
    EXPECT_TRUE(b.update());
    EXPECT_EQ(tileMap[5][4], CELL_EMPTY);
    EXPECT_FALSE(b.visible);
    // The flame limits are the pixel positions of the outermost burning cells, both ends included.
    // With no vertical arm, top and bottom are the bomb's own row.
    EXPECT_EQ(b.flameLeft, 4 * 32);
    EXPECT_EQ(b.flameRight, 6 * 32);
    EXPECT_EQ(b.flameTop, 5 * 32);
    EXPECT_EQ(b.flameBottom, 5 * 32);
    ASSERT_EQ(b.flames.size(), 3u);
    auto it = b.flames.begin();
    EXPECT_EQ(it->srcX, FLAME_CENTRE * 32);
    EXPECT_EQ((++it)->srcX, FLAME_END_LEFT * 32);
    EXPECT_EQ(it->posX, 4 * 32);
    EXPECT_EQ((++it)->srcX, FLAME_END_RIGHT * 32);
    EXPECT_EQ(it->surface, explosionSheet);

    // Drops the changes reported by laying and blasting, so that what follows counts the removal
    // alone.
    clearChanges();
    bombList.pop_front();
    EXPECT_EQ(reported().size(), 4u);  // three segments and the bomb
    EXPECT_TRUE(rects().empty());
    EXPECT_EQ(markedCount(), 0);
    EXPECT_EQ(players[0].bombsOut, 0);
}

TEST_F(BombTest, WalledInOnFourSides) {
    tileMap[5][4] = tileMap[5][6] = tileMap[4][5] = tileMap[6][5] = CELL_WALL;
    Bomb& b = place(5, 5, 3, 0);
    EXPECT_EQ(markedCount(), 1);
    EXPECT_EQ(dangerMap[5][5], 1);
    b.update();
    ASSERT_EQ(b.flames.size(), 1u);
    EXPECT_EQ(b.flames.front().srcX, FLAME_CENTRE * 32);
}

TEST_F(BombTest, LongArmsUseMiddlePieces) {
    Bomb& b = place(5, 5, 2, 0);
    b.update();
    ASSERT_EQ(b.flames.size(), 9u);
    // The centre comes first, then the arms left, right, up and down, each from the inside out.
    // Power 2 on open ground gives 1 + 4 * 2 = 9 pieces, with an end piece last in each arm.
    const int expectShapes[] = {FLAME_CENTRE,   FLAME_HORIZONTAL, FLAME_END_LEFT,
                                FLAME_HORIZONTAL, FLAME_END_RIGHT, FLAME_VERTICAL,
                                FLAME_END_UP,   FLAME_VERTICAL,   FLAME_END_DOWN};
    int i = 0;
    for (const Explosion& e : b.flames) EXPECT_EQ(e.srcX, expectShapes[i++] * 32) << i;
}

TEST_F(BombTest, FlamesBurnBonusesInTheirPathOnly) {
    settings.bonusChance = 100;
    tileMap[5][6] = CELL_BLOCK;
    bonusList.push_back(Bonus(5 * 32, 3 * 32));  // two cells up, open corridor
    bonusList.push_back(Bonus(7 * 32, 5 * 32));  // behind the block
    Bomb& b = place(5, 5, 3, 0);
    b.update();
    // Three bonuses existed during the blast: the one up the corridor burned, the one behind the
    // block survived, and the one the block dropped was appended last. A flame must not burn what
    // its own blast has just uncovered.
    ASSERT_EQ(bonusList.size(), 2u);
    EXPECT_EQ(bonusList.front().posX, 7 * 32);  // behind the block: kept
    EXPECT_EQ(bonusList.back().posX, 6 * 32);   // dropped by the block: kept
    EXPECT_EQ(bonusList.back().posY, 5 * 32);
}

TEST_F(BombTest, AnotherBombInTheCrossIsNotSetOff) {
    place(5, 5, 3, 0);
    // Lies in the right arm of the first bomb, which covers columns 6 to 8.
    Bomb& second = place(7, 5, 1, 10);
    updateBombs();
    const Bomb& first = bombList.front();
    EXPECT_EQ(first.flameRight, 8 * 32);  // passes over the second bomb
    EXPECT_TRUE(second.visible);
    int x, y;
    second.getPosition(x, y);
    EXPECT_EQ(x, 7 * 32);
    // The first pass was update 1 for the second bomb too, so these bring it to 10, its fuse. A
    // bomb with fuse n goes off on update n + 1.
    for (int i = 0; i < 9; ++i) updateBombs();
    EXPECT_TRUE(second.visible);
    updateBombs();  // its own eleventh update
    EXPECT_FALSE(second.visible);
}

// The cells of a bomb's cross stay marked while the bomb is in the list,
// whatever happens to the bombs around it.
TEST_F(BombTest, SharedCellsStayMarkedWhenOneBombGoes) {
    for (bool firstExplodes : {false, true}) {
        SCOPED_TRACE(firstExplodes ? "first exploded" : "first never went off");
        emptyBoard();
        while (!bombList.empty()) bombList.pop_front();
        // The first cross spans columns 1 to 5 and the second 3 to 7, so both hold cells 3 to 5 of
        // row 3. In the exploded run the flames last 4 ticks and update() returns false once they
        // are spent.
        Bomb& first = place(3, 3, 2, firstExplodes ? 0 : 1000, 4);
        place(5, 3, 2, 1000);
        if (firstExplodes)
            while (first.update()) {
            }
        bombList.pop_front();
        // Shared cells must survive the removal, while (2, 3) and (3, 2), which just the first
        // bomb covered, must clear. Nine is the full cross of power 2: 1 + 4 * 2.
        EXPECT_EQ(dangerMap[3][4], 1);
        EXPECT_EQ(dangerMap[3][3], 1);
        EXPECT_EQ(dangerMap[3][2], 0);
        EXPECT_EQ(dangerMap[2][3], 0);
        EXPECT_EQ(markedCount(), 9);
        // Exactly the second bomb's cross is left.
        uint8_t left[BOARD_ROWS][BOARD_COLS];
        std::memcpy(left, dangerMap, sizeof left);
        std::memset(dangerMap, 0, sizeof dangerMap);
        markBombCross(5, 3, 2);
        EXPECT_EQ(std::memcmp(left, dangerMap, sizeof left), 0);
    }
}

TEST_F(BombTest, ADestroyedBlockLengthensAPendingCross) {
    tileMap[3][5] = CELL_BLOCK;
    place(5, 5, 3, 1000);
    // Power 3 reaches up to row 2, but the block at row 3 ends the arm. Once it is gone the bomb
    // could burn row 2, so destroyBlock has to extend the marks of bombs still waiting.
    EXPECT_EQ(dangerMap[3][5], 1);
    EXPECT_EQ(dangerMap[2][5], 0);
    destroyBlock(5, 3);
    EXPECT_EQ(dangerMap[2][5], 1);
}

TEST_F(BombTest, SheetFollowsPowerAndLook) {
    // Two powers share a sheet: 1 and 2 the first, 3 and 4 the second, and 5 starts the third. The
    // special look replaces the sheet at power 5.
    struct Case {
        int power;
        bool look3;
        SDL_Surface* expect;
    } cases[] = {
        {1, false, bombSheets[0]}, {2, false, bombSheets[0]}, {3, false, bombSheets[1]},
        {4, false, bombSheets[1]}, {5, false, bombSheets[2]}, {5, true, kurabSheet},
    };
    for (const Case& c : cases) {
        lookSet3 = c.look3;
        Bomb& b = place(5, 5, c.power, 1000);
        players[0].power = 9;  // a later change of the owner's power plays no part
        b.update();
        EXPECT_EQ(b.surface, c.expect) << c.power;
        bombList.pop_back();
    }
}

TEST_F(BombTest, MissingSheetsFallBackToTheStrongestLoaded) {
    const std::vector<SDL_Surface*> loaded = bombSheets;
    // With one sheet left, powers 3 and 6 both want a later one and get the last there is. The
    // same rule gives power 6 the second of two sheets below.
    bombSheets.resize(1);
    EXPECT_EQ(bombSheetFor(3), loaded[0]);
    EXPECT_EQ(bombSheetFor(6), loaded[0]);
    bombSheets.assign(loaded.begin(), loaded.begin() + 2);
    EXPECT_EQ(bombSheetFor(6), loaded[1]);
    bombSheets.clear();
    // The facts are a snapshot of the loaded assets, so emptying the vector has no effect on them
    // until they are taken again.
    assetFacts = loadedAssetFacts();  // as a round takes them
    EXPECT_EQ(bombSheetFor(3), nullptr);
    Bomb& b = place(5, 5, 3, 30);
    // Thirty updates equal the fuse, so the bomb has passed its first frame change at 25 but has
    // not gone off. Without a sheet srcX must stay 0.
    for (int i = 0; i < 30; ++i) b.update();  // animates without a sheet
    b.draw();
    EXPECT_EQ(b.srcX, 0);
    bombSheets = loaded;
}

TEST_F(BombTest, FuseAnimationAndPositionAfterTheFuse) {
    Bomb& b = place(5, 5, 1, 110);
    int x, y;
    for (int i = 1; i <= 110; ++i) {
        b.update();
        // A frame lasts 25 updates of 32 pixels: 24 is still frame 0, 25 is frame 1, and 100 is
        // the fourth change, which wraps back to 0.
        if (i == 24) {
            EXPECT_EQ(b.srcX, 0);
        }
        if (i == 25) {
            EXPECT_EQ(b.srcX, 32);
        }
        if (i == 100) {
            EXPECT_EQ(b.srcX, 0);  // four frames on the sheet, then round again
        }
        if (i == 109) {
            b.getPosition(x, y);
            EXPECT_EQ(x, 5 * 32);
            EXPECT_EQ(y, 5 * 32);
        }
    }
    // From this update on the bomb no longer reports its cell but (0, 0), one update before it
    // goes off. Callers cannot use getPosition to find a bomb whose fuse has run out.
    b.getPosition(x, y);  // ticks has reached the fuse
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

TEST_F(BombTest, TemporaryTouchesNeitherStockNorDanger) {
    players[0].bombsOut = 1;
    { Bomb temporary(&players[0], 5 * 32, 5 * 32, 2, 80, 26); }
    // A destructor that gave back stock for an unlisted bomb would bring this down to 0.
    EXPECT_EQ(players[0].bombsOut, 1);
    EXPECT_EQ(markedCount(), 0);
}

TEST_F(BombTest, ExplosionPlaysOneBombSoundOrNoneWithoutClips) {
    const bool wasOpen = audioDeviceOpen;
    audioDeviceOpen = true;
    stopAllSounds();
    seedGameRandom(5);
    // Predicts the clip by taking the same draw the blast will take. Seeding again afterwards
    // rewinds the sequence, so this holds only while laying and exploding draw nothing before the
    // sound.
    const int pick = gameRandom() % bombSounds.size();
    seedGameRandom(5);
    heard([] { return place(5, 5, 1, 0).update(); });
    bool found = false;
    // A channel is matched by its buffer pointer and must still be playing; stopAllSounds()
    // beforehand rules out leftovers from earlier sounds.
    for (const MixerChannel& ch : mixerChannels)
        if (ch.data == bombSounds[pick].buf && ch.position < ch.length) found = true;
    EXPECT_TRUE(found);
    stopAllSounds();
    audioDeviceOpen = wasOpen;

    const std::vector<SoundClip> clips = bombSounds;
    // An empty clip list must not reach the modulo that picks a sound. The blast itself still has
    // to produce its flames.
    bombSounds.clear();
    assetFacts = loadedAssetFacts();
    Bomb& silent = place(8, 8, 1, 0);
    EXPECT_TRUE(silent.update());
    EXPECT_FALSE(silent.flames.empty());
    bombSounds = clips;
}

// Many bombs among blocks, going off together and in chains: after every pass
// the danger marks are exactly the crosses of the pending bombs and the flame
// cells of those that went off, as counted from scratch.
TEST_F(BombTest, DangerMarksMatchTheListedBombsThroughMassExplosions) {
    // Rebuilds the marks from bombList alone. Since markBombCross writes to the global dangerMap,
    // the real map is saved, used as scratch space and put back.
    auto expected = [](uint8_t out[BOARD_ROWS][BOARD_COLS]) {
        std::memset(out, 0, BOARD_ROWS * BOARD_COLS);
        uint8_t saved[BOARD_ROWS][BOARD_COLS];
        std::memcpy(saved, dangerMap, sizeof saved);
        std::memset(dangerMap, 0, sizeof dangerMap);
        for (const Bomb& b : bombList) {
            const int c = b.posX / TILE_SIZE, r = b.posY / TILE_SIZE;
            // At ticks equal to the fuse a bomb may be still waiting or just gone off, and visible
            // tells which. A burnt-out cross is taken from its flame limits, because the blocks
            // that stopped it are gone and markBombCross would now reach further.
            if (b.ticks > b.fuse || (b.ticks == b.fuse && !b.visible)) {
                for (int cc = b.flameLeft / TILE_SIZE; cc <= b.flameRight / TILE_SIZE; ++cc) dangerMap[r][cc] = 1;
                for (int rr = b.flameTop / TILE_SIZE; rr <= b.flameBottom / TILE_SIZE; ++rr) dangerMap[rr][c] = 1;
            } else {
                markBombCross(c, r, b.power);
            }
        }
        std::memcpy(out, dangerMap, BOARD_ROWS * BOARD_COLS);
        std::memcpy(dangerMap, saved, sizeof saved);
    };
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        seedGameRandom(seed);
        emptyBoard();
        for (int r = 1; r < BOARD_ROWS - 1; ++r)
            for (int c = 1; c < BOARD_COLS - 1; ++c)
                if (gameRandom() % 3 == 0) tileMap[r][c] = CELL_BLOCK;
        // Half the seeds: every bomb with the same fuse; the others spread out.
        const bool together = seed % 2 == 0;
        int laid = 0;
        for (int r = 1; r < BOARD_ROWS - 1; ++r)
            for (int c = 1; c < BOARD_COLS - 1; ++c)
                if (tileMap[r][c] == CELL_EMPTY && gameRandom() % 4 != 0 && laid < 200) {
                    // Powers run from 1 to 8 and spread fuses from 3 to 22. With the shared fuse
                    // of 5 the bombs go off in one pass, breaking blocks that bound each other's
                    // crosses.
                    place(c, r, 1 + gameRandom() % 8, together ? 5 : 3 + gameRandom() % 20, 4);
                    ++laid;
                }
        uint8_t want[BOARD_ROWS][BOARD_COLS];
        expected(want);
        ASSERT_EQ(std::memcmp(want, dangerMap, sizeof want), 0) << "after laying " << laid;
        // Sixty passes are ample for a fuse of 22 and flames of 4 ticks, so a bomb that never
        // leaves the list fails the check after the loop instead of hanging it.
        for (int pass = 0; pass < 60 && !bombList.empty(); ++pass) {
            updateBombs();
            expected(want);
            ASSERT_EQ(std::memcmp(want, dangerMap, sizeof want), 0) << "pass " << pass;
        }
        EXPECT_TRUE(bombList.empty());
        EXPECT_EQ(markedCount(), 0);
    }
}
