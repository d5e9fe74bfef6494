/*
 * Checks drawText by drawing with a made-up font whose cells each have their own red value, then
 * reading the target's pixels back to see which cell landed where. The fixture remembers the
 * global fontSheet and gives each test a black target; tests put their own sheets in fontSheet,
 * and the teardown frees the last one and restores the original. Counting the non-black pixels as
 * well catches anything drawn outside the expected places.
 */
#include <SDL/SDL.h>

#include <string>
#include <vector>

#include "render/text.h"
#include "test_env.h"

namespace {

// A font whose every cell is a solid colour that names the cell, so the
// pixels drawn on a target tell which glyph was blitted where.
SDL_Surface* codedFont(int columns, int rows, int width = -1) {
    SDL_Surface* s = makeSheet(width < 0 ? columns * GLYPH_W : width, rows * GLYPH_H, 0, 0, 0);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            SDL_Rect cell = {Sint16(c * GLYPH_W), Sint16(r * GLYPH_H), GLYPH_W, GLYPH_H};
            // Red is 10 plus the cell number, so even cell 0 differs from black; a 16 x 6 sheet
            // ends at 10 + 95 = 105, well within a byte.
            SDL_FillRect(s, &cell, SDL_MapRGB(s->format, Uint8(10 + r * columns + c), 200, 7));
        }
    return s;
}

// Top left corner on the target, and the sheet cell counted row by row from 0: 'A' is 65 - 32 =
// 33.
struct Glyph {
    int x, y, cell;
};

struct TextCase {
    const char* name;
    std::string text;
    int x, y;
    int columns, rows;
    std::vector<Glyph> expected;
};

class TextTest : public GameTest {
protected:
    SDL_Surface* savedFont = nullptr;
    SDL_Surface* target = nullptr;
    void SetUp() override {
        GameTest::SetUp();
        savedFont = fontSheet;
        target = makeSheet(200, 120, 0, 0, 0);
    }
    void TearDown() override {
        // A test must free its earlier sheets itself but never the saved one. Leaving fontSheet
        // null is fine, as SDL_FreeSurface ignores null.
        if (fontSheet != savedFont) SDL_FreeSurface(fontSheet);
        fontSheet = savedFont;
        SDL_FreeSurface(target);
        GameTest::TearDown();
    }
    int drawnPixels() {
        int n = 0;
        for (int y = 0; y < target->h; ++y)
            for (int x = 0; x < target->w; ++x) {
                Uint8 r, g, b;
                readPixel(target, x, y, r, g, b);
                if (r || g || b) ++n;
            }
        return n;
    }
    // Every pixel of the 18 x 26 cell at (x, y) shows glyph cell `cell`.
    void expectGlyph(const Glyph& gl) {
        for (int dy = 0; dy < GLYPH_H; ++dy)
            for (int dx = 0; dx < GLYPH_W; ++dx) {
                Uint8 r, g, b;
                readPixel(target, gl.x + dx, gl.y + dy, r, g, b);
                // A failed ASSERT leaves only this helper, so the caller still goes on to the next
                // glyph.
                ASSERT_EQ(r, 10 + gl.cell) << "at " << gl.x + dx << "," << gl.y + dy;
                ASSERT_EQ(g, 200);
            }
    }
};

TEST_F(TextTest, PlacesGlyphsFromTheSheetGrid) {
    // In the last case 4 x 2 cells end at cell 7 and '(' is 40 - 32 = 8, yet it still takes up 18
    // pixels, so the second '!' lands at x = 36.
    const std::vector<TextCase> cases = {
        {"empty", "", 10, 36, 16, 6, {}},
        {"newline returns to x", "A\nB", 10, 36, 16, 6, {{10, 36, 33}, {10, 62, 34}}},
        {"trailing newline draws nothing more", "AB\n", 10, 36, 16, 6, {{10, 36, 33}, {28, 36, 34}}},
        {"space is the first cell", " A", 0, 0, 16, 6, {{0, 0, 0}, {18, 0, 33}}},
        {"32+k starts the second row", "$", 5, 5, 4, 6, {{5, 5, 4}}},
        {"control byte leaves a blank cell", "\x01" "A", 0, 0, 16, 6, {{18, 0, 33}}},
        {"negative byte leaves a blank cell", "\xC8" "A", 0, 0, 16, 6, {{18, 0, 33}}},
        {"byte past the last cell leaves a blank", "!(!", 0, 0, 4, 2, {{0, 0, 1}, {36, 0, 1}}},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (fontSheet != savedFont) SDL_FreeSurface(fontSheet);
        fontSheet = codedFont(c.columns, c.rows);
        SDL_FillRect(target, nullptr, 0);
        clearDirtyRects();
        drawText(c.text.c_str(), c.x, c.y, target);
        for (const Glyph& g : c.expected) expectGlyph(g);
        // Holds because the expected glyphs never overlap and every font pixel has green 200.
        EXPECT_EQ(drawnPixels(), int(c.expected.size()) * GLYPH_W * GLYPH_H);
        EXPECT_EQ(dirtyRects.count, 0);  // drawing text records nothing
    }
}

TEST_F(TextTest, APartlyFilledLastRowIsDrawnAsFarAsItGoes) {
    // 16 glyphs a row, five whole rows and 20 of the sixth's 26 pixel rows
    // (a 288 x 150 sheet): codes 112 to 127 come from that last row, cut.
    SDL_Surface* whole = codedFont(16, 6);
    fontSheet = makeSheet(16 * GLYPH_W, 150, 0, 0, 0);
    SDL_BlitSurface(whole, nullptr, fontSheet, nullptr);
    SDL_FreeSurface(whole);
    drawText("p~" "\x7f", 0, 0, target);
    for (int glyph = 0; glyph < 3; ++glyph) {
        // 'p', '~' and code 127 are cells 80, 94 and 95: columns 0, 14 and 15 of the sixth row.
        const int cell = 80 + (glyph == 0 ? 0 : glyph == 1 ? 14 : 15);
        for (int dy = 0; dy < 20; ++dy) {
            Uint8 r, g, b;
            readPixel(target, glyph * GLYPH_W + 5, dy, r, g, b);
            ASSERT_EQ(r, 10 + cell) << "glyph " << glyph << " row " << dy;
        }
    }
    EXPECT_EQ(drawnPixels(), 3 * GLYPH_W * 20);
    // A row wholly below the sheet draws nothing.
    SDL_FillRect(target, nullptr, 0);
    SDL_FreeSurface(fontSheet);
    // Five rows end at cell 79, one short of 'p'.
    fontSheet = codedFont(16, 5);
    drawText("p", 0, 0, target);
    EXPECT_EQ(drawnPixels(), 0);
}

TEST_F(TextTest, SheetWithoutAWholeGlyphOrNoSheetDrawsNothing) {
    fontSheet = codedFont(1, 2, GLYPH_W - 1);  // narrower than one glyph
    drawText("A !", 0, 0, target);
    EXPECT_EQ(drawnPixels(), 0);
    SDL_FreeSurface(fontSheet);
    fontSheet = nullptr;
    drawText("A !", 0, 0, target);
    EXPECT_EQ(drawnPixels(), 0);
}

}  // namespace
