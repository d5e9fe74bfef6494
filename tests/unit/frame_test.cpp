/*
 * Draws whole frames into the screen surface and judges them by single pixels. Sheets are filled
 * with plain colours of their own, so the colour read at a point tells which layer ended on top
 * there. A test changes the game's globals (players, bomb and bonus lists, the tile and danger
 * maps, settings), calls renderFrame() and then reads the screen or the count in dirtyRects. The
 * set-up has already drawn one frame of an empty board and cleared the rectangles, so what a test
 * finds comes from its own changes.
 */
#include <SDL/SDL.h>

#include <vector>

#include "entities/bomb.h"
#include "entities/bonus.h"
#include "match/round.h"
#include "players/player.h"
#include "render/frame.h"
#include "render/sheets.h"
#include "test_env.h"

namespace {

struct Rgb {
    Uint8 r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    // The int casts make a failed comparison print numbers; a Uint8 would go out as a character.
    return os << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")";
}

Rgb at(int x, int y) {
    Rgb c;
    readPixel(screen, x, y, c.r, c.g, c.b);
    return c;
}

// The first three are painted into the tile sheet by SetUp(). The rest have to equal what the
// fixture's sheets and the player colours produce, so a change on either side must be made on
// both.
const Rgb FLOOR = {10, 10, 10};
const Rgb BLOCK = {100, 50, 0};
const Rgb WALL = {120, 120, 120};
const Rgb RED = {255, 0, 0};     // player 0
const Rgb GREEN = {0, 255, 0};   // player 1, and the aura sheet
const Rgb BLUE = {0, 0, 255};    // player 2
const Rgb BONUS = {0, 200, 0};   // bonus set 0
const Rgb BOMB = {20, 20, 20};   // bomb sheet 0
const Rgb FLAME = {250, 200, 0};

class FrameTest : public GameTest {
protected:
    // Copies of the lists of pointers, not of the surfaces, kept so that TearDown() can put the
    // loaded sheets back.
    std::vector<SDL_Surface*> savedTiles, savedSets;
    SDL_Surface* tiles = nullptr;
    SDL_Surface* set = nullptr;
    void SetUp() override {
        GameTest::SetUp();
        savedTiles = tileSetSheets;
        savedSets = playerSetSheets;
        // Three tiles side by side: floor at x 0, block at 32, wall at 64.
        tiles = makeSheet(96, 32, FLOOR.r, FLOOR.g, FLOOR.b);
        SDL_Rect block = {32, 0, 32, 32}, wall = {64, 0, 32, 32};
        SDL_FillRect(tiles, &block, SDL_MapRGB(tiles->format, BLOCK.r, BLOCK.g, BLOCK.b));
        SDL_FillRect(tiles, &wall, SDL_MapRGB(tiles->format, WALL.r, WALL.g, WALL.b));
        tileSetSheets = {tiles};  // the default tileSet 2 is out of range: sheet 0 is used
        set = makeSheet(128, 160, 179, 247, 207);  // all body green: players show their colour
        playerSetSheets = {set};
        settings.cpuPlayerCount = 0;
        newRound();
        emptyBoard();
        // The first frame brings the whole board to the screen; its rectangles are dropped so that
        // later counts start from zero.
        renderFrame();
        clearDirtyRects();
    }
    void TearDown() override {
        GameTest::TearDown();
        // The globals get their old lists back before the two surfaces are freed, so they are not
        // left pointing at freed memory.
        tileSetSheets = savedTiles;
        playerSetSheets = savedSets;
        SDL_FreeSurface(tiles);
        SDL_FreeSurface(set);
    }
};

TEST_F(FrameTest, LayersGoBombBonusPlayerFlame) {
    bombList.push_back(Bomb(&players[3], 160, 160, 1, 0, 8));
    // Raised by hand, because the bomb went into the list without a player laying it, and removing
    // a bomb lowers its owner's count.
    ++players[3].bombsOut;
    renderFrame();
    EXPECT_EQ(at(176, 176), BOMB);
    bonusList.push_back(Bonus(160, 160));
    renderFrame();
    EXPECT_EQ(at(176, 176), BONUS);  // a bonus covers a bomb
    players[0].setPosition(160, 160);
    renderFrame();
    EXPECT_EQ(at(176, 176), RED);  // a player covers both
    bombList.front().update();     // goes off: flames on its cell and around it
    renderFrame();
    EXPECT_EQ(at(176, 176), FLAME);  // flames cover everything
    // x 144 is the middle of the cell to the left, reached by a bomb of power 1.
    EXPECT_EQ(at(144, 176), FLAME);
}

TEST_F(FrameTest, BlocksAndWallsCoverTheAuraReachingBelow) {
    players[1].setPosition(320, 320);
    struct Case {
        int below;
        Rgb seen;
    };
    for (const Case& c : std::vector<Case>{{CELL_EMPTY, GREEN}, {CELL_BLOCK, BLOCK}, {CELL_WALL, WALL}}) {
        // The player stands in row 10, so this is the cell right below, starting at y 352. The
        // aura colours its top line when the cell is empty but no longer reaches y 355; a block or
        // wall shows its own colour at both points.
        tileMap[11][10] = c.below;
        renderFrame();
        EXPECT_EQ(at(330, 352), c.seen) << c.below;
        EXPECT_EQ(at(330, 355), c.below == CELL_EMPTY ? FLOOR : c.seen);
    }
}

TEST_F(FrameTest, LowerPlayersCoverHigherOnesAndEqualHeightsKeepIndexOrder) {
    struct Case {
        int y0, y1, y2;
        Rgb top;
    };
    // The point (110, 110) lies inside each figure placed at x 100 with y 100 to 103. The one with
    // the greatest y is drawn last and wins; on a tie the higher index does, so three at 102 show
    // player 2.
    const std::vector<Case> cases = {
        {100, 100, 300, GREEN},
        {101, 100, 300, RED},
        {100, 101, 300, GREEN},
        {102, 102, 102, BLUE},
        {103, 102, 101, RED},
    };
    for (const Case& c : cases) {
        // Packs the three heights into one readable number: 100, 100, 300 becomes 100100300.
        SCOPED_TRACE(c.y0 * 1000000 + c.y1 * 1000 + c.y2);
        players[0].setPosition(100, c.y0);
        players[1].setPosition(100, c.y1);
        players[2].setPosition(100, c.y2);
        renderFrame();
        EXPECT_EQ(at(110, 110), c.top);
    }
    // The key is the logical y, not where the sprite is blitted.
    players[0].setPosition(100, 101);
    // Sorting by screenY would put player 0 at 99, under player 1 at 100, and show green. Its
    // logical y of 101 puts it on top.
    players[0].screenY = 99;
    players[1].setPosition(100, 100);
    players[2].setPosition(300, 300);
    renderFrame();
    EXPECT_EQ(at(110, 110), RED);

    // Danger signs go in index order between the sorted figures: player 0's
    // sign comes before player 0 itself when player 0 is drawn second, so the
    // figure covers the corner where the two meet.
    players[0].setPosition(100, 200);
    players[0].isCpu = true;
    // Row 200 / 32 = 6 and column 100 / 32 = 3, the cell of player 0's top left corner.
    dangerMap[6][3] = 1;
    players[1].setPosition(300, 100);
    renderFrame();
    EXPECT_EQ(at(128, 201), RED);
    // Above the figure's top edge at 200 and right of its last column, so the sign shows
    // uncovered.
    EXPECT_EQ(at(140, 190), (Rgb{255, 255, 0}));
}

TEST_F(FrameTest, AnUnchangedFrameAddsNoRectangle) {
    bombList.push_back(Bomb(&players[3], 256, 256, 1, 0, 40));
    ++players[3].bombsOut;
    bombList.front().update();  // burning flames
    bombList.push_back(Bomb(&players[3], 96, 192, 1, 500, 8));
    ++players[3].bombsOut;
    bonusList.push_back(Bonus(416, 288));
    players[1].isCpu = true;  // shows its danger sign
    players[1].setPosition(192, 192);
    dangerMap[6][6] = 1;
    renderFrame();
    // Shows that the scene did reach the screen as changes; without this, a zero from the second
    // frame would prove little.
    EXPECT_GT(dirtyRects.count, 0);
    clearDirtyRects();
    renderFrame();
    EXPECT_EQ(dirtyRects.count, 0);
}

TEST_F(FrameTest, TableShowsAtItsPlaceWhileTheRoundIsOver) {
    SDL_FillRect(scoreSurface, nullptr, SDL_MapRGB(scoreSurface->format, 255, 0, 255));
    // The table is drawn 32 pixels in from the top left, so the mark at (100, 50) begins on screen
    // at (132, 82), and x 131 is the last magenta column before it.
    SDL_Rect mark = {100, 50, 18, 26};
    SDL_FillRect(scoreSurface, &mark, SDL_MapRGB(scoreSurface->format, 1, 2, 3));
    roundActive = false;
    for (int frame = 0; frame < 3; ++frame) {
        clearDirtyRects();
        renderFrame();
        EXPECT_EQ(at(132, 82), (Rgb{1, 2, 3}));
        EXPECT_EQ(at(131, 82), FLOOR);  // magenta shows the board
        EXPECT_EQ(dirtyRects.count, 0);  // the tick invalidated it when it was written
    }
    roundActive = true;
    renderFrame();
    EXPECT_EQ(at(132, 82), FLOOR);
}

TEST_F(FrameTest, OnlyTheActivePlayersAreDrawnSortedAndDressed) {
    settings.playerCount = 2;
    players[2].setPosition(200, 200);
    players[3].setPosition(300, 300);
    players[3].isCpu = true;
    dangerMap[9][9] = 1;
    // Values no drawing would give: if they are unchanged afterwards, renderFrame() did not even
    // place the aura or sign of a player outside playerCount.
    players[2].aura.screenX = -999;
    players[3].warning.screenX = -999;
    renderFrame();
    EXPECT_EQ(at(210, 210), FLOOR);
    EXPECT_EQ(at(310, 310), FLOOR);
    EXPECT_EQ(players[2].aura.screenX, -999);
    EXPECT_EQ(players[3].warning.screenX, -999);
    EXPECT_EQ(at(40, 40), RED);
    EXPECT_EQ(at(580, 40), GREEN);
}

TEST_F(FrameTest, MissingSheetsDrawNothingAndNeverCrash) {
    // One tile sheet is loaded, so 0 is the sole valid index; the others fall back to it instead
    // of reading outside the list.
    for (int index : {0, 2, -1, 50}) {
        settings.tileSet = index;
        renderFrame();
        EXPECT_EQ(at(100, 100), FLOOR) << index;
        EXPECT_EQ(at(5, 5), WALL) << index;
    }
    // With no tile sheets and no table while the round is over, the check is simply that
    // renderFrame() returns. The table is put back here because TearDown() in this class restores
    // the sheet lists only.
    tileSetSheets.clear();
    SDL_Surface* table = scoreSurface;
    scoreSurface = nullptr;
    roundActive = false;
    renderFrame();
    scoreSurface = table;
}

}  // namespace

namespace {

TEST_F(FrameTest, TheBoardFollowsDestroyedBlocksAndAnotherTileSet) {
    tileMap[5][5] = CELL_BLOCK;
    renderFrame();
    EXPECT_EQ(at(5 * 32 + 3, 5 * 32 + 3), BLOCK);
    tileMap[5][5] = CELL_EMPTY;  // as a flame leaves it
    renderFrame();
    EXPECT_EQ(at(5 * 32 + 3, 5 * 32 + 3), FLOOR);

    // One colour for floor, block and wall alike, so both the inner cell and the border cell at
    // (3, 3) must change when the whole board is redrawn from the new set.
    SDL_Surface* other = makeSheet(96, 32, 1, 2, 3);
    tileSetSheets.push_back(other);
    settings.tileSet = 1;
    renderFrame();
    EXPECT_EQ(at(5 * 32 + 3, 5 * 32 + 3), (Rgb{1, 2, 3}));
    EXPECT_EQ(at(3, 3), (Rgb{1, 2, 3}));
    // Taken out of the list before it is freed; TearDown() does not know this surface.
    tileSetSheets.pop_back();
    SDL_FreeSurface(other);
}

}  // namespace
