/*
 * Drives rounds through newRound and gameTick and checks the global state they leave: players,
 * bomb and bonus lists, roundActive, dirty rectangles and the results table. A test builds its
 * situation by writing lives, lists or inputFrame directly, runs a known number of ticks and
 * compares. Table text is checked through pixels: the fixture swaps in a colour-coded font, and
 * tableLine turns the colours back into characters. Because newRound resets the lives, a test sets
 * them after calling it.
 */
#include <SDL/SDL.h>

#include <string>
#include <vector>

#include "core/input.h"
#include "entities/bomb.h"
#include "entities/bonus.h"
#include "match/round.h"
#include "players/player.h"
#include "render/text.h"
#include "test_env.h"

namespace {

// A font whose cell for character code c is a solid colour with red = c, so
// the text written into the results table can be read back from its pixels.
SDL_Surface* codedFont() {
    // The 96 cells cover codes 32 to 127. 'A' is 65, so i = 33: column 1 of row 2, filled with red
    // 65.
    const int columns = 16, rows = 6;
    SDL_Surface* s = makeSheet(columns * GLYPH_W, rows * GLYPH_H, 0, 0, 0);
    for (int i = 0; i < columns * rows; ++i) {
        SDL_Rect cell = {Sint16(i % columns * GLYPH_W), Sint16(i / columns * GLYPH_H), GLYPH_W,
                         GLYPH_H};
        SDL_FillRect(s, &cell, SDL_MapRGB(s->format, Uint8(32 + i), 1, 2));
    }
    return s;
}

// Reads one line of the results table back; transparent cells read as '.'.
std::string tableLine(int line) {
    // One sample per cell is enough because each glyph is a solid colour. A written space reads
    // back as ' ' (red 32), so a gap the writer left transparent shows up as '.' and fails the
    // comparison; only trailing gaps are trimmed.
    std::string text;
    for (int col = 0; col < 31; ++col) {
        Uint8 r, g, b;
        readPixel(scoreSurface, col * GLYPH_W + 9, line * GLYPH_H + 13, r, g, b);
        text += (r == 255 && g == 0 && b == 255) ? '.' : char(r);
    }
    while (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

// The coded font has to be in place before anything writes the table. TearDown frees it and puts
// the saved sheet back before the base class cleans up.
class RoundTest : public GameTest {
protected:
    SDL_Surface* savedFont = nullptr;
    void SetUp() override {
        GameTest::SetUp();
        savedFont = fontSheet;
        fontSheet = codedFont();
        // Set before newRound, which decides from it who is a CPU player.
        settings.cpuPlayerCount = 0;  // humans with no keys held stand still
        newRound();
        emptyBoard();
    }
    void TearDown() override {
        SDL_FreeSurface(fontSheet);
        fontSheet = savedFont;
        GameTest::TearDown();
    }
    // Sets the first lives.size() players and leaves the rest alone; the list must not be longer
    // than the players array.
    void setLives(std::vector<int> lives) {
        for (size_t i = 0; i < lives.size(); ++i) players[i].lives = lives[i];
    }
    // Matches one exact rectangle, so a whole-screen redraw is not mistaken for a write to the
    // table.
    bool tableTouched() {
        for (const SDL_Rect& r : rects())
            if (r.x == 32 && r.y == 32 && r.w == 558 && r.h == 156) return true;
        return false;
    }
};

TEST_F(RoundTest, NewRoundSetsUpPlayersFlagsAndTable) {
    struct Case {
        int playerCount, cpuCount;
        std::vector<bool> cpu;
    };
    // CPU players take the last active places: with 2 players and 1 CPU, index 1 is the CPU, and
    // the inactive indices 2 and 3 stay false.
    const std::vector<Case> cases = {
        {4, 3, {false, true, true, true}},
        {4, 4, {true, true, true, true}},
        {3, 0, {false, false, false, false}},
        {2, 1, {false, true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playerCount * 10 + c.cpuCount);
        settings.playerCount = c.playerCount;
        settings.cpuPlayerCount = c.cpuCount;
        settings.keyBindings.keys[2][KEY_FIRE] = SDLK_q;
        // Zero pixels read back as NUL characters, not '.', so the empty line expected below
        // proves that newRound really cleared the table to magenta.
        SDL_FillRect(scoreSurface, nullptr, 0);
        players[1].wins = 3;
        players[1].losses = 2;
        // Everything here is left in the state a new round must undo, so a reset that newRound
        // skipped would show.
        lookSet2 = lookSet3 = true;
        roundActive = false;
        bonusList.push_back(Bonus(64, 64));
        clearDirtyRects();
        newRound();
        EXPECT_TRUE(roundActive);
        EXPECT_FALSE(lookSet2);
        EXPECT_FALSE(lookSet3);
        EXPECT_TRUE(bonusList.empty());
        EXPECT_TRUE(bombList.empty());
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(players[i].isCpu, c.cpu[i]) << i;
            EXPECT_EQ(players[i].lives, settings.lives);
            EXPECT_EQ(players[i].surface, playerSheets[i]);
            EXPECT_EQ(players[i].targetX, players[i].x);
            EXPECT_EQ(players[i].targetY, players[i].y);
        }
        EXPECT_EQ(players[2].keys[KEY_FIRE], SDLK_q);
        EXPECT_EQ(players[0].keys[KEY_LEFT], SDLK_LEFT);
        // Wins and losses are totals across rounds and must survive the reset.
        EXPECT_EQ(players[1].wins, 3);
        EXPECT_EQ(players[1].losses, 2);
        EXPECT_EQ(tableLine(0), "");  // cleared to transparent
        bool whole = false;
        for (const SDL_Rect& r : rects()) whole |= r.x == 0 && r.y == 0 && r.w == 640 && r.h == 480;
        EXPECT_TRUE(whole);
    }
}

TEST_F(RoundTest, RoundEndCountsOnceAndWritesTheTable) {
    struct Case {
        const char* name;
        int playerCount;
        std::vector<int> lives;
        std::vector<int> wins, losses;
        std::vector<std::string> rows;
    };
    // The '!' marks the winner's row. A draw changes no counter, and inactive players neither
    // block the end nor get a row: in the last case players 3 and 4 have 9 lives, yet player 1
    // wins.
    const std::vector<Case> cases = {
        {"draw", 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
         {"1         0     0       0     0", "2         0     0       0     0",
          "3         0     0       0     0", "4         0     0       0     0"}},
        {"player 3 wins", 4, {0, 0, 5, 0}, {0, 0, 1, 0}, {1, 1, 0, 1},
         {"1         0     1       0     0", "2         0     1       0     0",
          "3!        1     0       0     0", "4         0     1       0     0"}},
        {"two players, the inactive ones are alive", 2, {4, 0, 9, 9}, {1, 0, 0, 0},
         {0, 1, 0, 0},
         {"1!        1     0       0     0", "2         0     1       0     0", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.playerCount = c.playerCount;
        // The previous case ended its round, so a new one has to be active before the tick can end
        // it.
        newRound();
        emptyBoard();
        // newRound keeps these totals, so they would otherwise carry over from the previous case.
        for (Player& p : players) p.wins = p.losses = 0;
        setLives(c.lives);
        clearDirtyRects();
        gameTick();
        EXPECT_FALSE(roundActive);
        EXPECT_TRUE(tableTouched());
        EXPECT_EQ(tableLine(0), "Nacisnij F2!");
        EXPECT_EQ(tableLine(1), "Player  Win  Lose  Damage  Self");
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(players[i].wins, c.wins[i]) << i;
            EXPECT_EQ(players[i].losses, c.losses[i]) << i;
            EXPECT_EQ(tableLine(2 + i), c.rows[i]) << i;
        }
        // Later ticks leave the counters and the table alone.
        clearDirtyRects();
        gameTick();
        gameTick();
        EXPECT_FALSE(tableTouched());
        for (int i = 0; i < 4; ++i) EXPECT_EQ(players[i].wins, c.wins[i]) << i;
    }
}

TEST_F(RoundTest, TableRowsLineUpUnderTheHeadings) {
    players[0].wins = 2;
    players[0].losses = 0;
    players[0].damageDealt = 5;
    players[0].selfDamage = 1;
    players[3].wins = 12;
    players[3].losses = 345;
    players[3].damageDealt = 6789;
    players[3].selfDamage = 10;
    // The argument is the index of the row to mark. Numbers are right-aligned to the last letter
    // of their heading: 2 and 12 both end in column 10, under the 'n' of "Win", and wider values
    // grow to the left.
    writeScoreTable(0);
    EXPECT_EQ(tableLine(2), "1!        2     0       5     1");
    EXPECT_EQ(tableLine(5), "4        12   345    6789    10");
}

TEST_F(RoundTest, NoEndWhileTwoLiveOrABombIsListed) {
    setLives({3, 3, 0, 0});
    gameTick();
    EXPECT_TRUE(roundActive);
    players[1].lives = 0;
    bombList.push_back(Bomb(&players[1], 160, 160, 1, 1000, 26));
    // Pushing straight into the list bypasses the player's own bomb laying, so the owner's count
    // is raised by hand to match.
    ++players[1].bombsOut;
    // One player is left alive, but the listed bomb holds the result back through all five ticks.
    for (int i = 0; i < 5; ++i) gameTick();
    EXPECT_TRUE(roundActive);
    EXPECT_EQ(players[0].wins, 0);
    bombList.pop_front();
    gameTick();
    EXPECT_FALSE(roundActive);
    EXPECT_EQ(players[0].wins, 1);
    EXPECT_EQ(players[1].losses, 1);
}

TEST_F(RoundTest, FinishedBombLeavesTheListAndThenTheRoundEnds) {
    setLives({3, 0, 0, 0});
    bombList.push_back(Bomb(&players[1], 320, 224, 1, 0, 8));
    ++players[1].bombsOut;
    int ticks = 0;
    // The limit turns a bomb that never finishes into a failed check instead of an endless loop.
    // No tick runs after the loop, so the checks below see the state left by the tick that removed
    // the bomb.
    while (!bombList.empty() && ticks < 500) {
        EXPECT_TRUE(roundActive);
        gameTick();
        ++ticks;
    }
    EXPECT_TRUE(bombList.empty());
    EXPECT_FALSE(roundActive);  // in the very tick the bomb went
    EXPECT_EQ(players[0].wins, 1);
}

TEST_F(RoundTest, F2StartsExactlyOneRoundAndOnlyWhenTheRoundIsOver) {
    // Stays set for the whole test. lookSet2 serves as a marker: it survives a tick unless
    // newRound ran in it.
    inputFrame.nextRound = true;
    lookSet2 = true;  // newRound would clear it
    gameTick();
    EXPECT_TRUE(lookSet2);
    setLives({3, 0, 0, 0});
    // Ending and starting take separate ticks, even with the flag already set.
    gameTick();  // ends the round
    EXPECT_FALSE(roundActive);
    gameTick();  // F2 still held: a new round
    EXPECT_TRUE(roundActive);
    EXPECT_FALSE(lookSet2);
    EXPECT_EQ(players[1].lives, settings.lives);
    lookSet2 = true;
    gameTick();
    gameTick();
    EXPECT_TRUE(lookSet2);  // held F2 started no second round
}

TEST_F(RoundTest, AFireHeldAsTheRoundStartsLaysNoBombUntilPressedAgain) {
    // The press that started the round (F2 with a Fire key, a pad's A) is still held.
    setLives({3, 0, 0, 0});
    gameTick();
    ASSERT_FALSE(roundActive);
    inputFrame.nextRound = true;
    // Player 0 also holds a direction, to show that the start of a round blocks Fire alone and not
    // movement.
    inputFrame.intents[0] = INTENT_FIRE | INTENT_RIGHT;
    inputFrame.intents[1] = INTENT_FIRE;
    gameTick();  // the new round's first tick
    ASSERT_TRUE(roundActive);
    inputFrame.nextRound = false;
    gameTick();
    EXPECT_TRUE(bombList.empty());
    EXPECT_GT(players[0].x, players[0].startX);  // a held direction walks at once
    // A tick with Fire released is what makes the next press count.
    inputFrame.intents[0] = 0;
    gameTick();
    EXPECT_TRUE(bombList.empty());
    inputFrame.intents[0] = INTENT_FIRE;  // pressed again: a bomb
    gameTick();
    ASSERT_EQ(bombList.size(), 1u);
    EXPECT_EQ(bombList.front().owner, &players[0]);
}

TEST_F(RoundTest, TickUpdatesPlayersThenBonusesThenBombs) {
    // Player 0 lays a bomb (a press after the round's start): it gets its first
    // update in the same tick.
    gameTick();
    inputFrame.intents[0] = INTENT_FIRE;
    gameTick();
    ASSERT_EQ(bombList.size(), 1u);
    // A count of 1 shows that players run before bombs; in the other order it would still be 0.
    EXPECT_EQ(bombList.front().ticks, 1);
    inputFrame.intents[0] = 0;
    while (!bombList.empty()) bombList.pop_front();

    // A bonus under a player goes; the ones around it are still updated.
    bonusList.push_back(Bonus(160, 96));
    // Placed in the middle of the list so that its removal happens during the walk: a count of 1
    // on both neighbours shows that neither was skipped nor updated twice.
    bonusList.push_back(Bonus(32, 32));  // under player 0
    bonusList.push_back(Bonus(224, 96));
    gameTick();
    ASSERT_EQ(bonusList.size(), 2u);
    EXPECT_EQ(bonusList.front().posX, 160);
    EXPECT_EQ(bonusList.front().ticks, 1);
    EXPECT_EQ(bonusList.back().posX, 224);
    EXPECT_EQ(bonusList.back().ticks, 1);
    while (!bonusList.empty()) bonusList.pop_front();

    // A bonus a bomb drops during its update is first updated in the next tick.
    settings.bonusChance = 100;
    // At 32 pixels a cell the bomb at 320,224 stands in row 7, column 10, so this block is right
    // beside it and is hit by the blast.
    tileMap[7][11] = CELL_BLOCK;
    bombList.push_back(Bomb(&players[1], 320, 224, 1, 0, 8));
    ++players[1].bombsOut;
    gameTick();
    ASSERT_EQ(bonusList.size(), 1u);
    // Still 0 because the bonuses had been updated before the bomb dropped this one.
    EXPECT_EQ(bonusList.front().ticks, 0);
    gameTick();
    EXPECT_EQ(bonusList.front().ticks, 1);
}

}  // namespace
