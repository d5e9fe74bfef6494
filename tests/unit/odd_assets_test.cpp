// Odd but loadable pictures: sheets smaller than the layouts the game draws
// from must not crash it. Each case swaps some sheets for tiny ones, plays a
// few rounds of four CPU players and a few frames of every menu page, and
// checks that every recorded rectangle stays inside the window.
#include <SDL/SDL.h>

#include <ostream>
#include <string>
#include <vector>

#include "entities/bomb.h"
#include "match/round.h"
#include "menu/menu.h"
#include "players/player.h"
#include "render/frame.h"
#include "test_env.h"

namespace {

// The surface tables as the fixture filled them, put back after each case.
struct Tables {
    std::vector<SDL_Surface*> tiles, playerSets, bombs, bonusSets;
    SDL_Surface* singles[8];
    SDL_Surface* made[PLAYER_COUNT_MAX + 1];

    static SDL_Surface** single(int i) {
        static SDL_Surface** const all[8] = {&explosionSheet, &kurapSheet, &kurabSheet,
                                             &auraSheet,      &warningSheet, &logoSheet,
                                             &fontSheet,      &selectSheet};
        return all[i];
    }
    static SDL_Surface** created(int i) {
        return i < PLAYER_COUNT_MAX ? &playerSheets[i] : &scoreSurface;
    }
    void save() {
        tiles = tileSetSheets, playerSets = playerSetSheets, bombs = bombSheets,
        bonusSets = bonusSetSheets;
        for (int i = 0; i < 8; ++i) singles[i] = *single(i);
        for (int i = 0; i <= PLAYER_COUNT_MAX; ++i) made[i] = *created(i);
    }
    void restore() const {
        tileSetSheets = tiles, playerSetSheets = playerSets, bombSheets = bombs,
        bonusSetSheets = bonusSets;
        for (int i = 0; i < 8; ++i) *single(i) = singles[i];
        for (int i = 0; i <= PLAYER_COUNT_MAX; ++i) *created(i) = made[i];
    }
};

// Every sheet a case makes, freed when the case ends.
std::vector<SDL_Surface*> madeSheets;

SDL_Surface* sheet(int w, int h) {
    // Magenta corners and a plain rest, like a real converted picture.
    SDL_Surface* s = makeSheet(w, h, 90, 140, 60);
    SDL_Rect corner = {0, 0, 1, 1};
    SDL_FillRect(s, &corner, SDL_MapRGB(s->format, 255, 0, 255));
    madeSheets.push_back(s);
    return s;
}

void allSheetsOnePixel() {
    for (std::vector<SDL_Surface*>* list :
         {&tileSetSheets, &playerSetSheets, &bombSheets, &bonusSetSheets})
        for (SDL_Surface*& s : *list) s = sheet(1, 1);
    for (int i = 0; i < 8; ++i) *Tables::single(i) = sheet(1, 1);
}
void fontNarrowerThanAGlyph() { fontSheet = sheet(10, 26 * 6); }
void fontLowerThanAGlyph() { fontSheet = sheet(18 * 16, 10); }
void flameSheetOneRowHigh() { explosionSheet = sheet(224, 32); }
void flameSheetNarrow() { explosionSheet = sheet(40, 100); }
void bonusAndBombSheetsNarrowerThanAFrame() {
    for (SDL_Surface*& s : bonusSetSheets) s = sheet(16, 288);
    for (SDL_Surface*& s : bombSheets) s = sheet(16, 32);
    kurabSheet = sheet(16, 32);
}
void bonusSheetOneRowHigh() {
    for (SDL_Surface*& s : bonusSetSheets) s = sheet(128, 32);
}
void tileSheetNarrowerThanThreeTiles() {
    for (SDL_Surface*& s : tileSetSheets) s = sheet(64, 32);
    tileSetSheets[0] = sheet(20, 10);
}
void logoSmall() { logoSheet = sheet(100, 60); }
void selectOnePixel() { selectSheet = sheet(1, 1); }
void playerSetsOnePixel() {
    for (SDL_Surface*& s : playerSetSheets) s = sheet(1, 1);
    kurapSheet = sheet(1, 1);
}
void auraAndWarningOnePixel() {
    auraSheet = sheet(1, 1);
    warningSheet = sheet(1, 1);
}

struct OddCase {
    const char* name;
    void (*apply)();
};

const OddCase oddCases[] = {
    {"every_sheet_1x1", allSheetsOnePixel},
    {"font_narrower_than_a_glyph", fontNarrowerThanAGlyph},
    {"font_lower_than_a_glyph", fontLowerThanAGlyph},
    {"flame_sheet_one_row", flameSheetOneRowHigh},
    {"flame_sheet_narrow", flameSheetNarrow},
    {"bonus_and_bomb_sheets_narrower_than_a_frame", bonusAndBombSheetsNarrowerThanAFrame},
    {"bonus_sheet_one_row", bonusSheetOneRowHigh},
    {"tile_sheet_narrower_than_three_tiles", tileSheetNarrowerThanThreeTiles},
    {"logo_smaller_than_288x448", logoSmall},
    {"select_1x1", selectOnePixel},
    {"player_sets_1x1", playerSetsOnePixel},
    {"aura_and_warning_1x1", auraAndWarningOnePixel},
};

void PrintTo(const OddCase& c, std::ostream* os) { *os << c.name; }

class OddSheets : public GameTest, public ::testing::WithParamInterface<OddCase> {
protected:
    void SetUp() override {
        GameTest::SetUp();
        saved.save();
        // The created surfaces get fresh copies too, so the fixture's stay as they were.
        for (int i = 0; i < PLAYER_COUNT_MAX; ++i) playerSheets[i] = sheet(384, 160);
        scoreSurface = sheet(SCORE_W, SCORE_H);
        GetParam().apply();
    }
    void TearDown() override {
        GameTest::TearDown();
        saved.restore();
        for (SDL_Surface* s : madeSheets) SDL_FreeSurface(s);
        madeSheets.clear();
    }

    // Counts the recorded rectangles that leave the window, then forgets them.
    int strayRects() {
        int bad = 0;
        for (const SDL_Rect& r : rects())
            if (r.x < 0 || r.y < 0 || r.x + r.w > SCREEN_W || r.y + r.h > SCREEN_H) ++bad;
        clearDirtyRects();
        return bad;
    }

    Tables saved;
};

TEST_P(OddSheets, RoundsAndMenusRunWithoutFault) {
    settings.playerCount = 4;
    settings.cpuPlayerCount = 4;
    settings.lives = 1;
    settings.bombPower = 4;
    settings.bonusChance = 100;
    settings.fuseTicks = 30;
    menuActive = false;
    newRound();
    int stray = strayRects(), rounds = 1;
    for (int tick = 0; tick < 600; ++tick) {
        if (!roundActive && bombList.empty()) {
            renderFrame();  // the results table, drawn with the font
            newRound();
            ++rounds;
        }
        gameTick();
        renderFrame();
        stray += strayRects();
    }
    EXPECT_GT(rounds, 1);  // so rounds ended and the results table was drawn

    // The menus over the demonstration: awake pages with arrow presses on
    // every item (never Return, which would start a game or quit), then the
    // attract logo.
    menuActive = true;
    for (int page = 0; page < 3; ++page) {
        menuPage = page;
        idleFrames = 0;
        for (int frame = 0; frame < 40; ++frame) {
            menuPage = page;
            menuCursor = frame % (page == 1 ? 16 : page == 2 ? 7 : 3);
            anyKeyPressed = frame % 2 == 0;
            rightPressed = frame % 4 == 0;
            leftPressed = frame % 4 == 2;
            returnPressed = escapePressed = false;
            menuFrame();
            stray += strayRects();
            EXPECT_FALSE(quitRequested);
        }
        anyKeyPressed = leftPressed = rightPressed = false;
        idleFrames = 499;
        for (int frame = 0; frame < 40; ++frame) {
            menuFrame();
            stray += strayRects();
        }
    }
    EXPECT_EQ(stray, 0);
}

INSTANTIATE_TEST_SUITE_P(OddAssets, OddSheets, ::testing::ValuesIn(oddCases),
                         [](const ::testing::TestParamInfo<OddCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
