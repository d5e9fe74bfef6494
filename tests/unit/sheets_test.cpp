/*
 * Checks how buildPlayerSheets composes the four player sheets from a player set and kurapSheet.
 * Each test points those globals at small painted surfaces, runs the build and reads single pixels
 * of the result. The strips lie side by side, 128 pixels apart: the recoloured set, the set with
 * its greens kept, then kurapSheet, with magenta wherever nothing was copied.
 */
#include <SDL/SDL.h>

#include <cstring>
#include <vector>

#include "render/sheets.h"
#include "test_env.h"

namespace {

void writePixel(SDL_Surface* s, int x, int y, Uint8 r, Uint8 g, Uint8 b) {
    // Assumes 4 bytes per pixel and coordinates inside the surface. The pitch is in bytes and may
    // exceed the width, hence the division.
    static_cast<Uint32*>(s->pixels)[y * (s->pitch / 4) + x] = SDL_MapRGB(s->format, r, g, b);
}

struct Rgb {
    Uint8 r, g, b;
};

void expectPixel(SDL_Surface* s, int x, int y, Rgb want) {
    Rgb got;
    readPixel(s, x, y, got.r, got.g, got.b);
    EXPECT_EQ(got.r, want.r) << "at " << x << "," << y;
    EXPECT_EQ(got.g, want.g) << "at " << x << "," << y;
    EXPECT_EQ(got.b, want.b) << "at " << x << "," << y;
}

// Compares row by row over the visible width, because padding at the end of a row may differ. The
// size is taken from a, so b must be at least as large.
bool sameSheet(SDL_Surface* a, SDL_Surface* b) {
    for (int y = 0; y < a->h; ++y)
        if (std::memcmp(static_cast<Uint8*>(a->pixels) + y * a->pitch,
                        static_cast<Uint8*>(b->pixels) + y * b->pitch, a->w * 4) != 0)
            return false;
    return true;
}

// The source globals are shared with other tests, so they are saved here and restored before the
// test's own set is freed.
class SheetsTest : public GameTest {
protected:
    std::vector<SDL_Surface*> savedSets;
    SDL_Surface* savedKurap = nullptr;
    SDL_Surface* set = nullptr;
    void SetUp() override {
        GameTest::SetUp();
        savedSets = playerSetSheets;
        savedKurap = kurapSheet;
        set = makeSheet(128, 160, 60, 60, 60);
        playerSetSheets = {set};
    }
    void TearDown() override {
        playerSetSheets = savedSets;
        kurapSheet = savedKurap;
        SDL_FreeSurface(set);
        GameTest::TearDown();
    }
};

TEST_F(SheetsTest, RecoloursExactlyTheBodyGreensOfTheFirstStrip) {
    struct Case {
        Rgb source;
        int sheet;
        Rgb strip1;
    };
    // Sheets 0 to 3 are red, green, blue and yellow, and each of three body greens maps to its own
    // shade: 179,247,207 becomes 255,0,0 on sheet 0 but 250,250,0 on sheet 3. Matching is exact in
    // all channels.
    const std::vector<Case> cases = {
        {{179, 247, 207}, 0, {255, 0, 0}},
        {{179, 247, 207}, 3, {250, 250, 0}},
        {{159, 235, 199}, 1, {0, 235, 0}},
        {{139, 227, 191}, 2, {0, 0, 215}},
        {{139, 227, 191}, 3, {210, 210, 0}},
        {{179, 247, 206}, 0, {179, 247, 206}},  // one step off: not a body green
        {{180, 247, 207}, 2, {180, 247, 207}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sheet);
        SDL_FillRect(set, nullptr, SDL_MapRGB(set->format, 60, 60, 60));
        writePixel(set, 5, 17, c.source.r, c.source.g, c.source.b);
        buildPlayerSheets();
        expectPixel(playerSheets[c.sheet], 5, 17, c.strip1);
        // 133 is 128 + 5, the same source pixel in the second strip.
        expectPixel(playerSheets[c.sheet], 133, 17, c.source);  // strip 2 keeps the greens
        expectPixel(playerSheets[c.sheet], 6, 17, {60, 60, 60});
    }
}

TEST_F(SheetsTest, LaysOutStripsOverMagentaWithTheColourKey) {
    SDL_Surface* small = makeSheet(64, 80, 60, 60, 60);  // leaves transparent margins
    SDL_Surface* kurap = makeSheet(128, 160, 200, 10, 10);
    playerSetSheets = {small};
    kurapSheet = kurap;
    buildPlayerSheets();
    for (int i = 0; i < 4; ++i) {
        SDL_Surface* s = playerSheets[i];
        EXPECT_TRUE(s->flags & SDL_SRCCOLORKEY);
        EXPECT_EQ(s->format->colorkey, SDL_MapRGB(s->format, 255, 0, 255));
        expectPixel(s, 10, 10, {60, 60, 60});
        expectPixel(s, 138, 10, {60, 60, 60});
        // Column 100 and row 100 are inside the first strip but beyond the 64 by 80 set, so the
        // background must show. Column 300 is 44 pixels into the third strip.
        expectPixel(s, 100, 10, {255, 0, 255});
        expectPixel(s, 10, 100, {255, 0, 255});
        expectPixel(s, 300, 150, {200, 10, 10});
    }
    // No greens at all: the four sheets come out the same.
    EXPECT_TRUE(sameSheet(playerSheets[0], playerSheets[1]));
    EXPECT_TRUE(sameSheet(playerSheets[0], playerSheets[3]));
    playerSetSheets = {set};
    SDL_FreeSurface(small);
    SDL_FreeSurface(kurap);
}

TEST_F(SheetsTest, SetIndexOutOfRangeUsesTheOnlySetAndNullSheetsAreSkipped) {
    writePixel(set, 5, 5, 179, 247, 207);
    SDL_Surface* sheet2 = playerSheets[2];
    playerSheets[2] = nullptr;
    kurapSheet = nullptr;
    // With a single set only index 0 is valid, so 1 is the nearest value past the end.
    for (int index : {1, -1, 99}) {
        settings.playerSet = index;
        buildPlayerSheets();
        expectPixel(playerSheets[1], 5, 5, {0, 255, 0});
        // Without kurapSheet the third strip stays background.
        expectPixel(playerSheets[1], 300, 5, {255, 0, 255});
    }
    // Put back because the array is shared and the later build should fill this sheet again.
    playerSheets[2] = sheet2;
    playerSetSheets.clear();
    buildPlayerSheets();  // nothing to copy: all magenta, no crash
    expectPixel(playerSheets[0], 5, 5, {255, 0, 255});
}

}  // namespace
