// The menu frame, the main menu, the options page and the keys-and-audio page.
#include <algorithm>
#include <cctype>
#include <climits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/limits.h"
#include "core/input.h"
#include "core/random.h"
#include "match/hash.h"
#include "match/match.h"
#include "match/round.h"
#include "menu/menu.h"
#include "players/player.h"
#include "render/sheets.h"
#include "shell/loop.h"
#include "test_env.h"

namespace {

// The tests here mostly set menuPage, menuCursor and the keys by hand, call one page function or
// menuFrame once for a pass of the loop, and read the result from the globals, the dirty
// rectangles or the screen.
class MenuTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        idleFrames = 0;  // awake, so the pages run
        // Black ground, so that a colour found by pixelIs was drawn by the test itself and not
        // left from an earlier one.
        SDL_FillRect(screen, nullptr, 0);
    }

    // A pass of the main loop in which `sym` went down: the one-pass flags are
    // cleared, then the key's event is handled as the loop does it.
    static void press(int32_t sym) {
        // The clearing has to come first: flags left from the previous pass would act again
        // together with the new key. Further keys of the same pass go through keyDown, which adds
        // to the flags.
        releaseFlags();
        keyDown(sym);
    }
    // One more key down in the same pass.
    static void keyDown(int32_t sym) { keyDownEvent(sym); }
    static void releaseFlags() { clearPassFlags(); }
    // The value column as one text, a line for each of the items 1 to 16; the CPU level is the
    // last line and has no newline after it.
    static std::string optionValues() {
        char buf[256];
        formatOptionValues(buf, sizeof buf);
        return buf;
    }
    // Compares the three channels exactly, with no tolerance, so test sheets need plain colours.
    static bool pixelIs(int x, int y, Uint8 r, Uint8 g, Uint8 b) {
        Uint8 pr, pg, pb;
        readPixel(screen, x, y, pr, pg, pb);
        return pr == r && pg == g && pb == b;
    }
    // The game's sequence seeded, then "Graj" selected on the options page.
    static void startFromOptions(uint64_t seed) {
        // Seeding comes before the selection because selecting "Graj" begins the round at once,
        // and the match has to follow from this seed.
        seedGameRandom(seed);
        menuPage = 1;
        menuCursor = 17;
        press(SDLK_RETURN);
        optionsPage();
        // Leaves no intents or next-round request behind for the ticks the caller runs next.
        inputFrame = InputFrame{};
    }
    // Looks for exactly this rectangle; a larger one that covers it does not count.
    static bool hasRect(int x, int y, int w, int h) {
        for (const SDL_Rect& r : rects())
            if (r.x == x && r.y == y && r.w == w && r.h == h) return true;
        return false;
    }
};

// ---------------------------------------------------------------- options page

using Field = int32_t Settings::*;
using Values = std::vector<std::pair<Field, int32_t>>;

// One pass over one options item. Settings not named in start keep the fixture's values, and just
// the fields named in expected are checked. Pointers to members let a single table cover different
// settings.
struct OptionCase {
    const char* name;
    int item;
    Values start;
    bool left;
    bool right;
    bool shift;
    Values expected;
};

const Field PLAYERS = &Settings::playerCount;
const Field CPU = &Settings::cpuPlayerCount;
const Field LIVES = &Settings::lives;

// Shift makes the step 10, cut off at the bounds: lives 5 - 10 gives 1 and fuse 3 - 10 gives 0.
// INT32_MAX + 10 does not fit an int32_t, so that row also holds the sum to the cap without
// overflow. With both arrows Left acts first: lives 1 stays 1, then becomes 2; the other order
// would end at 1. Set indexes jump to the far end and do not count round: of three sheets, 1 + 10
// gives 0 where a remainder would give 2. CPU players never exceed the players, so lowering one
// count or raising the other moves both.
const OptionCase OPTION_CASES[] = {
    {"players 4 cpu 4, Left", 1, {{PLAYERS, 4}, {CPU, 4}}, true, false, false, {{PLAYERS, 3}, {CPU, 3}}},
    {"players at 2, Left stays", 1, {{PLAYERS, 2}, {CPU, 1}}, true, false, false, {{PLAYERS, 2}, {CPU, 1}}},
    {"players at 4, Shift+Right stays", 1, {{PLAYERS, 4}}, false, true, true, {{PLAYERS, 4}}},
    {"cpu 2 players 2, Right", 2, {{PLAYERS, 2}, {CPU, 2}}, false, true, false, {{PLAYERS, 3}, {CPU, 3}}},
    {"cpu at 4, Right stays", 2, {{PLAYERS, 4}, {CPU, 4}}, false, true, false, {{PLAYERS, 4}, {CPU, 4}}},
    {"cpu at 0, Left stays", 2, {{CPU, 0}}, true, false, false, {{CPU, 0}}},
    {"lives 10, Shift+Right", 7, {{LIVES, 10}}, false, true, true, {{LIVES, 20}}},
    {"lives 5, Shift+Left", 7, {{LIVES, 5}}, true, false, true, {{LIVES, 1}}},
    {"lives 1, Left then Right", 7, {{LIVES, 1}}, true, true, false, {{LIVES, 2}}},
    {"lives near the cap", 7, {{LIVES, MAX_LIVES - 3}}, false, true, true, {{LIVES, MAX_LIVES}}},
    {"bonus 95, Shift+Right", 8, {{&Settings::bonusChance, 95}}, false, true, true, {{&Settings::bonusChance, 100}}},
    {"fuse 3, Shift+Left", 6, {{&Settings::fuseTicks, 3}}, true, false, true, {{&Settings::fuseTicks, 0}}},
    {"fuse from config at INT32_MAX", 6, {{&Settings::fuseTicks, INT32_MAX}}, false, true, true,
     {{&Settings::fuseTicks, MAX_DURATION_TICKS}}},
    {"speed at its cap", 3, {{&Settings::moveSpeed, MAX_MOVE_SPEED}}, false, true, false,
     {{&Settings::moveSpeed, MAX_MOVE_SPEED}}},
    {"bombs 1, Left stays", 4, {{&Settings::bombCount, 1}}, true, false, false, {{&Settings::bombCount, 1}}},
    {"power 1, Shift+Right", 5, {{&Settings::bombPower, 1}}, false, true, true, {{&Settings::bombPower, 11}}},
    {"swap 0, Left stays", 12, {{&Settings::keySwapTicks, 0}}, true, false, false, {{&Settings::keySwapTicks, 0}}},
    // Three tile sheets and two bonus sheets are loaded in the tests.
    {"tiles 2, Right wraps", 13, {{&Settings::tileSet, 2}}, false, true, false, {{&Settings::tileSet, 0}}},
    {"tiles 0, Left wraps", 13, {{&Settings::tileSet, 0}}, true, false, false, {{&Settings::tileSet, 2}}},
    {"tiles 1, Shift+Right wraps", 13, {{&Settings::tileSet, 1}}, false, true, true, {{&Settings::tileSet, 0}}},
    {"tiles 1, Shift+Left wraps", 13, {{&Settings::tileSet, 1}}, true, false, true, {{&Settings::tileSet, 2}}},
    {"tiles 7 from config, Left", 13, {{&Settings::tileSet, 7}}, true, false, false, {{&Settings::tileSet, 2}}},
    {"bonus set 1, Right wraps", 15, {{&Settings::bonusSet, 1}}, false, true, false, {{&Settings::bonusSet, 0}}},
};

// A failing case names itself instead of dumping the struct's bytes.
void PrintTo(const OptionCase& c, std::ostream* os) { *os << '"' << c.name << "\" at item " << c.item; }

class OptionEdges : public MenuTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(OptionEdges, ChangesWithinBounds) {
    const OptionCase& c = GetParam();
    for (const auto& [field, value] : c.start) settings.*field = value;
    // Shift is read as a held key from testKeys, while the arrows arrive as key-down events that
    // set flags for one pass.
    testKeys[SDLK_RSHIFT] = c.shift;
    menuCursor = c.item;
    releaseFlags();
    if (c.left) keyDown(SDLK_LEFT);
    if (c.right) keyDown(SDLK_RIGHT);
    // A single call, so a case with both arrows shows how they combine within one pass.
    optionsPage();
    for (const auto& [field, value] : c.expected) EXPECT_EQ(settings.*field, value);
}

INSTANTIATE_TEST_SUITE_P(Menu, OptionEdges, ::testing::ValuesIn(OPTION_CASES),
                         [](const ::testing::TestParamInfo<OptionCase>& info) {
                             std::string n;
                             // Googletest refuses names with spaces or punctuation, so "lives 10,
                             // Shift+Right" becomes lives_10__Shift_Right. Two case names that
                             // differ in punctuation alone would collide here. The cast matters
                             // because isalnum is undefined for a negative char.
                             for (const char* p = info.param.name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

// Sixteen lines for the items 1 to 16 in menu order. Durations are kept in ticks but shown with
// two decimals: the fuse, item 6, reads 1.60.
TEST_F(MenuTest, OptionValuesTextWithDefaults) {
    EXPECT_EQ(optionValues(),
              "4\n3\n1\n1\n1\n1.60\n10\n100%\n8.00\n3.00\n10.00\n4.00\n2\n0\n0\nklasyczny");
}

// With two levels a step past either end comes round to the other, so Left and Right do the same
// here.
TEST_F(MenuTest, CpuLevelItemSwitchesBetweenTheTwoLevels) {
    menuCursor = 16;  // "Poziom CPU", just before "Graj"
    const struct {
        bool left, shift;
        int32_t after;
        const char* shown;
    } steps[] = {
        {false, false, CPU_LEVEL_SMART, "sprytny"},
        {false, false, CPU_LEVEL_CLASSIC, "klasyczny"},
        {true, false, CPU_LEVEL_SMART, "sprytny"},
        {true, true, CPU_LEVEL_CLASSIC, "klasyczny"},  // Shift changes it by one all the same
    };
    for (const auto& step : steps) {
        // Both flags are written at each step, so no releaseFlags is needed between the passes.
        leftPressed = step.left;
        rightPressed = !step.left;
        testKeys[SDLK_LSHIFT] = step.shift;
        optionsPage();
        EXPECT_EQ(settings.cpuLevel, step.after);
        const std::string values = optionValues();
        // Takes the text after the last newline, which is the line of item 16.
        EXPECT_EQ(values.substr(values.rfind('\n') + 1), step.shown);
    }
    testKeys[SDLK_LSHIFT] = 0;
    // A level out of range (never from "config", which is checked) shows as classic.
    settings.cpuLevel = 7;
    const std::string values = optionValues();
    EXPECT_EQ(values.substr(values.rfind('\n') + 1), "klasyczny");
}

// Item 0 is "Powrot" and 17 is "Graj". They act on Return alone; an arrow on "Graj" must not start
// a match, hence the check that the menus are still active.
TEST_F(MenuTest, OptionItemsWithoutValueChangeNothing) {
    const std::string before = optionValues();
    for (int item : {0, 17}) {
        menuCursor = item;
        press(SDLK_LEFT);
        keyDown(SDLK_RIGHT);
        optionsPage();
    }
    EXPECT_EQ(optionValues(), before);
    EXPECT_TRUE(menuActive);
}

TEST_F(MenuTest, EmptySetListLeavesIndexZero) {
    std::vector<SDL_Surface*> saved;
    // The swap hides the loaded sheets from the page without freeing them. The second swap has to
    // follow, or later code would find no tile sheets and the surfaces would be lost.
    saved.swap(tileSetSheets);
    settings.tileSet = 2;
    menuCursor = 13;
    press(SDLK_RIGHT);
    optionsPage();
    saved.swap(tileSetSheets);
    // With nothing to choose from, neither the old index 2 nor the next one, 3, may survive.
    EXPECT_EQ(settings.tileSet, 0);
}

// The items run from 0 to 17. The page itself brings a cursor that is one step outside back to the
// other end, even in a pass with no key.
TEST_F(MenuTest, OptionCursorWraps) {
    menuCursor = 18;
    optionsPage();
    EXPECT_EQ(menuCursor, 0);
    menuCursor = -1;
    optionsPage();
    EXPECT_EQ(menuCursor, 17);
}

TEST_F(MenuTest, CursorOnPlayerCountMakesActivePlayersCpu) {
    settings.playerCount = 3;
    for (Player& p : players) p.isCpu = false;
    menuCursor = 1;
    optionsPage();  // no key at all
    EXPECT_TRUE(players[0].isCpu);
    EXPECT_TRUE(players[2].isCpu);
    // Slot 3 is beyond the three players and keeps its flag.
    EXPECT_FALSE(players[3].isCpu);
    // A raised count brings the joining player in as a CPU player.
    press(SDLK_RIGHT);
    // One call is enough: the pass that raises the count to 4 also marks the new slot.
    optionsPage();
    EXPECT_TRUE(players[3].isCpu);
}

TEST_F(MenuTest, PlayerSetChangeRebuildsSheets) {
    // The second test set is (90, 90, 10); strip 2 shows it unchanged.
    settings.playerSet = 0;
    menuCursor = 14;
    press(SDLK_RIGHT);
    optionsPage();
    EXPECT_EQ(settings.playerSet, 1);
    Uint8 r, g, b;
    // Reads the composed sheet and not the setting, so an index that changes without the sheets
    // being built again fails here.
    readPixel(playerSheets[3], 130, 2, r, g, b);
    EXPECT_EQ(b, 10);
}

TEST_F(MenuTest, BackReturnsToMainMenu) {
    menuPage = 1;
    menuCursor = 0;
    press(SDLK_RETURN);
    optionsPage();
    EXPECT_EQ(menuPage, 0);
    EXPECT_EQ(menuCursor, 0);
}

// Scores left from earlier play must not carry over into a match started from the menu. The lives
// are compared with the settings to show that a round was really begun.
TEST_F(MenuTest, PlayResetsScoresAndLeavesMenu) {
    for (Player& p : players) {
        p.wins = 3;
        p.losses = 2;
    }
    menuPage = 1;
    menuCursor = 17;
    press(SDLK_RETURN);
    optionsPage();
    for (Player& p : players) {
        EXPECT_EQ(p.wins, 0);
        EXPECT_EQ(p.losses, 0);
    }
    EXPECT_FALSE(menuActive);
    EXPECT_TRUE(roundActive);
    EXPECT_EQ(players[0].lives, settings.lives);
}

// A match started with "Graj" is a function of its seed and inputs alone: how
// long the demonstration ran before, and where it left the figures, changes
// nothing (the page tests hold a match against the native game's on this).
TEST_F(MenuTest, PlayStartsTheSameMatchWhateverTheDemonstrationDid) {
    std::vector<std::vector<uint64_t>> runs;
    // The lengths put the figures and the demonstration's progress in different places before the
    // match begins. Run 0 has no demonstration frames and is the one the others are compared with.
    for (int demoFrames : {0, 37, 211, 1003}) {
        menuPage = 0;
        for (int i = 0; i < demoFrames; ++i) menuFrame();
        startFromOptions(9);
        ASSERT_FALSE(menuActive);
        std::vector<uint64_t> hashes;
        for (int t = 0; t < 400; ++t) {
            gameTick();
            // A hash for each tick catches a difference that appears and then disappears again,
            // which a comparison of the final states would miss.
            hashes.push_back(matchStateHash());
        }
        runs.push_back(hashes);
        // Back to the menus for the next run, whose demonstration thus begins from what this match
        // left behind.
        menuActive = true;
    }
    for (size_t i = 1; i < runs.size(); ++i) EXPECT_EQ(runs[i], runs[0]) << "run " << i;
}

// The demonstration is part of the match value: a round left with Escape
// goes on behind the menus without moving the game's sequence, and a copy of
// the match taken there and put back plays the same demonstration again.
TEST_F(MenuTest, TheDemonstrationIsPartOfTheMatchValue) {
    startFromOptions(9);
    ASSERT_FALSE(menuActive);
    for (int t = 0; t < 100; ++t) gameTick();
    // The key event alone brings the menus back; neither a tick nor a page runs before the check
    // below.
    press(SDLK_ESCAPE);
    ASSERT_TRUE(menuActive);
    // Taken as the demonstration begins and compared after 750 of its frames: drawing from the
    // game's sequence there would make later play depend on the time spent in the menus.
    const RandomState game = gameRandomState;

    auto demonstration = [] {
        std::vector<uint64_t> hashes;
        for (int i = 0; i < 700; ++i) {
            menuFrame();
            hashes.push_back(matchStateHash());
        }
        return hashes;
    };
    // Moves the demonstration on first, so that the copy is taken in the middle of it and not at
    // its start.
    for (int i = 0; i < 50; ++i) menuFrame();
    const Match saved = liveMatch;
    const std::vector<uint64_t> first = demonstration();
    EXPECT_EQ(gameRandomState.state, game.state);
    liveMatch = saved;
    const std::vector<uint64_t> again = demonstration();
    // Both chains have 700 entries, so walking the second by the length of the first stays in
    // range. The position found is the first frame that differs, which says more than a failed
    // comparison of whole vectors.
    const auto differs = std::mismatch(first.begin(), first.end(), again.begin());
    EXPECT_EQ(differs.first, first.end()) << "frame " << differs.first - first.begin() << " differs";
}

// ------------------------------------------------------- keys-and-audio page

struct KeyWaitCase {
    const char* name;
    // Rows 3 to 7 stand for left, right, up, down and fire, so the index of the binding is row -
    // 3: row 7 is binding 4, KEY_FIRE.
    int row;
    int player;
    int32_t second;      // the key of the frame after Return
    int32_t boundAfter;  // expected binding of the row, 0 for "unchanged"
    bool stillWaiting;
};

// UpGetsDown gives row 5 a key that row 6 already has: a key may be bound twice, and the other row
// keeps it. Escape ends the wait without a change. Return is not accepted as a binding, and the
// wait goes on.
const KeyWaitCase KEY_WAIT_CASES[] = {
    {"FireGetsA", 7, 0, SDLK_a, SDLK_a, false},
    {"UpGetsDown", 5, 0, SDLK_DOWN, SDLK_DOWN, false},
    {"ThirdPlayerLeftGetsShift", 3, 2, SDLK_LSHIFT, SDLK_LSHIFT, false},
    {"EscapeCancels", 3, 0, SDLK_ESCAPE, 0, false},
    {"ReturnKeepsWaiting", 6, 0, SDLK_RETURN, 0, true},
};

void PrintTo(const KeyWaitCase& c, std::ostream* os) { *os << c.name << " (row " << c.row << ", player " << c.player + 1 << ")"; }

class KeyWait : public MenuTest, public ::testing::WithParamInterface<KeyWaitCase> {};

// Binding takes two passes: Return on a row starts the wait, and the key of a later pass ends it.
TEST_P(KeyWait, BindsTheKeyAfterReturn) {
    const KeyWaitCase& c = GetParam();
    menuPage = 2;
    menuCursor = c.row;
    keyMenuPlayer = c.player;
    const int32_t before = settings.keyBindings.keys[c.player][c.row - 3];

    press(SDLK_RETURN);
    keysPage();
    EXPECT_TRUE(awaitingKey);
    // The Return that starts the wait must not be taken as the new key in the same pass.
    EXPECT_EQ(settings.keyBindings.keys[c.player][c.row - 3], before);

    press(c.second);
    keysPage();
    EXPECT_EQ(awaitingKey, c.stillWaiting);
    EXPECT_EQ(settings.keyBindings.keys[c.player][c.row - 3], c.boundAfter ? c.boundAfter : before);
    // The cursor stays on the row even when the key was an arrow, as in UpGetsDown.
    EXPECT_EQ(menuCursor, c.row);
    // Only this one binding may change.
    int changed = 0;
    // Goes through the 20 bindings, four players with five keys, and counts those that differ from
    // the defaults the settings start with.
    for (int p = 0; p < 4; ++p)
        for (int k = 0; k < 5; ++k)
            changed += settings.keyBindings.keys[p][k] != DEFAULT_KEY_BINDINGS.keys[p][k];
    EXPECT_EQ(changed, c.boundAfter && c.boundAfter != before ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Menu, KeyWait, ::testing::ValuesIn(KEY_WAIT_CASES),
                         [](const ::testing::TestParamInfo<KeyWaitCase>& info) {
                             // These case names hold letters alone, so they can serve as test
                             // names unchanged.
                             return std::string(info.param.name);
                         });

// Escape cancels a wait that is already running. In the pass that starts the wait it neither
// cancels it nor gets bound, so row 4 keeps the right arrow and the page goes on waiting.
TEST_F(MenuTest, EscapeAndReturnInOneFrameBindNothing) {
    menuPage = 2;
    menuCursor = 4;
    press(SDLK_RETURN);
    keyDown(SDLK_ESCAPE);
    keysPage();
    EXPECT_EQ(settings.keyBindings.keys[0][KEY_RIGHT], SDLK_RIGHT);
    EXPECT_TRUE(awaitingKey);
}

TEST_F(MenuTest, PromptShownOnlyWhileWaiting) {
    menuPage = 2;
    menuCursor = 3;
    keysPage();
    EXPECT_FALSE(pixelIs(12, 220, 250, 250, 250));
    // The prompt has to appear in the same pass as the Return, without waiting for another frame.
    press(SDLK_RETURN);
    keysPage();
    EXPECT_TRUE(pixelIs(12, 220, 250, 250, 250));
}

TEST_F(MenuTest, AudioFlipsOncePerFrame) {
    menuPage = 2;
    menuCursor = 1;
    // The three keys count as one request: the last set presses them together and still has to
    // give one flip, where three separate flips could pass unnoticed only because three is odd.
    const bool flags[][3] = {{true, false, false}, {false, true, false}, {false, false, true},
                             {true, true, true}};
    for (const auto& f : flags) {
        const bool before = settings.audioEnabled;
        releaseFlags();
        if (f[0]) keyDown(SDLK_LEFT);
        if (f[1]) keyDown(SDLK_RIGHT);
        if (f[2]) keyDown(SDLK_RETURN);
        keysPage();
        EXPECT_NE(settings.audioEnabled, before);
    }
    // A pass without a key must not flip anything, so the even number of flips before it leaves
    // the setting where it began.
    releaseFlags();
    keysPage();
    EXPECT_TRUE(settings.audioEnabled);  // four flips
}

TEST_F(MenuTest, PlayerChoiceWraps) {
    menuPage = 2;
    menuCursor = 2;
    // From player 0 the choice goes 1, 2, 3 and back to 0; a step of 10 under Shift would break
    // this sequence.
    for (int expected : {1, 2, 3, 0}) {
        press(SDLK_RIGHT);
        testKeys[SDLK_LSHIFT] = 1;  // Shift plays no part here
        keysPage();
        EXPECT_EQ(keyMenuPlayer, expected);
    }
    press(SDLK_LEFT);
    keysPage();
    EXPECT_EQ(keyMenuPlayer, 3);
    // Left and Right in one pass cancel out: 3 goes to 2 and back to 3. Because the choice wraps,
    // no bound swallows one of the steps, unlike the lives at 1.
    press(SDLK_LEFT);
    keyDown(SDLK_RIGHT);
    keysPage();
    EXPECT_EQ(keyMenuPlayer, 3);
}

// The lines are the audio state, the player counted from 1, and the five keys in binding order.
// The expected names are asked from SDL, so the test does not depend on their spelling.
TEST_F(MenuTest, KeyValuesText) {
    char buf[256];
    formatKeyValues(buf, sizeof buf);
    std::string expected = std::string("On\n1\n") + SDL_GetKeyName(SDLK_LEFT) + "\n" +
                           SDL_GetKeyName(SDLK_RIGHT) + "\n" + SDL_GetKeyName(SDLK_UP) + "\n" +
                           SDL_GetKeyName(SDLK_DOWN) + "\n" + SDL_GetKeyName(SDLK_RCTRL);
    EXPECT_EQ(buf, expected);

    settings.audioEnabled = false;
    keyMenuPlayer = 3;
    // A code below SDL's key range and, in the next line, one above it: both must come out as
    // "unknown" and not be looked up as keys. The three bindings between them keep the fourth
    // player's defaults.
    settings.keyBindings.keys[3][KEY_LEFT] = -5;
    settings.keyBindings.keys[3][KEY_FIRE] = SDLK_LAST + 100;
    formatKeyValues(buf, sizeof buf);
    expected = std::string("Off\n4\nunknown\n") + SDL_GetKeyName(SDLK_KP6) + "\n" +
               SDL_GetKeyName(SDLK_KP8) + "\n" + SDL_GetKeyName(SDLK_KP5) + "\nunknown";
    EXPECT_EQ(buf, expected);
}

TEST_F(MenuTest, KeysBackSelectsOpcje) {
    menuPage = 2;
    // The wrap comes before the Return is handled, so one call takes the cursor from 8 to 0 and
    // then acts on row 0.
    menuCursor = 8;  // wraps to "Powrot"
    press(SDLK_RETURN);
    keysPage();
    EXPECT_EQ(menuPage, 0);
    // The cursor lands on item 1, the main menu entry that opens this page, and not on the first
    // entry.
    EXPECT_EQ(menuCursor, 1);
    menuPage = 2;
    menuCursor = -1;
    // Without this the Return from above would still be set, and would act on row 7, where the
    // cursor wraps to, by starting a wait for a key.
    releaseFlags();
    keysPage();
    EXPECT_EQ(menuCursor, 7);
}

// ------------------------------------------------------------------ main menu

TEST_F(MenuTest, MainMenuCursorWraps) {
    // The main menu has the items 0 to 4, so 5 is one past the end.
    menuCursor = 5;
    mainMenuPage();
    EXPECT_EQ(menuCursor, 0);
    menuCursor = -1;
    mainMenuPage();
    EXPECT_EQ(menuCursor, 4);
}

// Opening a page puts its cursor on 0. The last item asks to quit and leaves the page and the
// cursor as they were.
TEST_F(MenuTest, MainMenuReturnActions) {
    struct {
        int cursor;
        int page;
        int cursorAfter;
        bool quits;
    } cases[] = {{0, 1, 0, false}, {1, 2, 0, false}, {2, MENU_NETWORK, 0, false},
                 {3, MENU_REPLAYS, 0, false}, {4, 0, 4, true}};
    for (const auto& c : cases) {
        menuPage = 0;
        menuCursor = c.cursor;
        // Starts from another player, so that opening the keys page is seen to put the choice back
        // to the first.
        keyMenuPlayer = 3;
        quitRequested = false;
        press(SDLK_RETURN);
        mainMenuPage();
        EXPECT_EQ(menuPage, c.page) << c.cursor;
        EXPECT_EQ(menuCursor, c.cursorAfter) << c.cursor;
        EXPECT_EQ(quitRequested, c.quits) << c.cursor;
        if (c.cursor == 1) {
            EXPECT_EQ(keyMenuPlayer, 0);
        }
    }
    // Return alone acts in the main menu; in particular Escape does not quit from it.
    for (int32_t sym : {SDLK_LEFT, SDLK_RIGHT, SDLK_ESCAPE}) {
        menuPage = 0;
        menuCursor = 0;
        quitRequested = false;
        press(sym);
        mainMenuPage();
        EXPECT_EQ(menuPage, 0);
        EXPECT_EQ(menuCursor, 0);
        EXPECT_FALSE(quitRequested);
    }
}

TEST_F(MenuTest, LabelsDrawnOverCursorBar) {
    // A bar taller than a glyph shows below the text, one copy per character.
    SDL_Surface* saved = selectSheet;
    // One copy of the bar is 18 pixels wide, the step from one character to the next, and 30 high.
    // The loaded sheet is kept in saved and put back after the drawing.
    selectSheet = makeSheet(18, 30, 30, 30, 200);
    const char* const labels[] = {"Ab", " cd"};
    drawMenuLabels(labels, 2, 1);
    SDL_FreeSurface(selectSheet);
    selectSheet = saved;

    const int belowText = 36 + 27;
    // The label " cd" has three characters with its leading space, so copies are expected at x =
    // 8, 26 and 44, and none at 62.
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(pixelIs(8 + 18 * k, belowText, 30, 30, 200)) << k;
    EXPECT_FALSE(pixelIs(8 + 18 * 3, belowText, 30, 30, 200));
    EXPECT_FALSE(pixelIs(8, 12, 30, 30, 200));     // row 0 is not selected
    EXPECT_TRUE(pixelIs(8, 37, 30, 30, 200));      // the bar starts 3 pixels left of the text
    EXPECT_TRUE(pixelIs(11, 37, 250, 250, 250));   // the label is drawn over the bar
    EXPECT_TRUE(pixelIs(11, 12, 250, 250, 250));   // label 0 at (10, 10)
}

// ------------------------------------------------------------- attract mode

TEST_F(MenuTest, LogoFrameSourceAndInvalidation) {
    // Seven bands of distinct colour, one per logo frame.
    SDL_Surface* saved = logoSheet;
    // 448 is 7 times 64. The bands are told apart by their red value, 0 to 60 in steps of 10.
    logoSheet = makeSheet(288, 448);
    for (int f = 0; f < 7; ++f) {
        SDL_Rect band = {0, static_cast<Sint16>(64 * f), 288, 64};
        SDL_FillRect(logoSheet, &band, SDL_MapRGB(logoSheet->format, 10 * f, 0, 0));
    }
    struct {
        int logoFrame;
        int band;
        bool invalidates;
    } cases[] = {{0, 0, true}, {4, 0, false}, {5, 1, true}, {33, 6, false}, {35, 0, true}, {71, 0, false}};
    // A logo frame stays for five steps, so the band is logoFrame / 5, modulo 7: 33 gives 6, while
    // 35 gives 7 and so 0 again. The area is marked just where the band changes, at multiples of
    // 5: 35 marks it and 71 does not.
    for (const auto& c : cases) {
        clearDirtyRects();
        // Well past the 500 passes without a key after which attract mode begins.
        idleFrames = 700;
        logoFrame = c.logoFrame;
        menuFrame();  // the demonstration's frame, the logo laid over it
        EXPECT_TRUE(pixelIs(5, 5, 10 * c.band, 0, 0)) << c.logoFrame;
        EXPECT_EQ(hasRect(0, 0, 288, 64), c.invalidates) << c.logoFrame;
        // The counter itself runs on past 35 and is not set back when the bands start over.
        EXPECT_EQ(logoFrame, c.logoFrame + 1);
        EXPECT_FALSE(menuIdleStep());  // attract mode goes on: no menu page
    }
    SDL_FreeSurface(logoSheet);
    logoSheet = saved;
}

TEST_F(MenuTest, IdleCountAndWakeUp) {
    idleFrames = 498;
    // The step counts first and then decides, so 498 becomes 499, one short of the threshold.
    EXPECT_TRUE(menuIdleStep());  // 499: still awake
    EXPECT_TRUE(rects().empty());
    logoFrame = 3;
    EXPECT_FALSE(menuIdleStep());  // 500: attract mode begins
    // The whole window is marked on entering, since the menu drawn over it has to go.
    EXPECT_TRUE(hasRect(0, 0, 640, 480));
    EXPECT_FALSE(menuIdleStep());
    EXPECT_EQ(idleFrames, 501);

    clearDirtyRects();
    press(SDLK_SPACE);
    // The pass with the key already counts as awake, so its page runs.
    EXPECT_TRUE(menuIdleStep());
    EXPECT_EQ(idleFrames, 0);
    ASSERT_EQ(rects().size(), 1u);
    // Waking marks the area the logo covered and nothing else.
    EXPECT_TRUE(hasRect(0, 0, 288, 64));

    clearDirtyRects();
    // The flag of the Space press is still set, since nothing has cleared it, so this is a second
    // pass with a key.
    EXPECT_TRUE(menuIdleStep());  // a key while awake only resets the count
    EXPECT_EQ(idleFrames, 0);
    EXPECT_TRUE(rects().empty());
}

// ---------------------------------------------------------- held arrow repeat

TEST_F(MenuTest, HeldArrowRepeat) {
    // The next repeat is set 100 after the present time and not after the time it was due: the one
    // due at 1500 comes at 1600 and moves on to 1700, so missed repeats are not made up. With both
    // arrows held nothing repeats and the due time stays, so Right alone acts at once in the next
    // step. With no arrow held a time long past stays as it is.
    struct {
        bool left;
        bool right;
        uint32_t now;
        bool leftAfter;
        bool rightAfter;
        uint32_t repeatAt;  // keyRepeatAt afterwards
    } steps[] = {
        // Key-down at 1000 set the first repeat to 1300.
        {true, false, 1299, false, false, 1300},
        {true, false, 1300, true, false, 1400},
        {true, false, 1399, false, false, 1400},
        {true, false, 1400, true, false, 1500},
        {true, true, 1600, false, false, 1500},
        {false, true, 1600, false, true, 1700},
        {false, false, 1800, false, false, 1700},
    };
    keyRepeatAt = 1300;
    for (const auto& s : steps) {
        // Clears the flags as each pass does; the held keys in testKeys are what carries over from
        // step to step.
        releaseFlags();
        testKeys[SDLK_LEFT] = s.left;
        testKeys[SDLK_RIGHT] = s.right;
        menuRepeatArrows(s.now);
        EXPECT_EQ(leftPressed, s.leftAfter) << s.now;
        EXPECT_EQ(rightPressed, s.rightAfter) << s.now;
        // A repeat also counts as a key press, which keeps a held arrow from letting the menu go
        // idle.
        EXPECT_EQ(anyKeyPressed, s.leftAfter || s.rightAfter) << s.now;
        EXPECT_EQ(keyRepeatAt, s.repeatAt) << s.now;
    }
}

// --------------------------------------------------------------- whole frame

TEST_F(MenuTest, FrameStartsCpuDemonstrationAndRedrawsAfterKey) {
    settings.cpuPlayerCount = 0;
    menuFullRedraw = true;
    // With nobody alive the frame has to begin a new round. Its four players are all CPU players,
    // although the settings ask for none.
    for (Player& p : players) p.lives = 0;
    menuFrame();
    EXPECT_FALSE(menuFullRedraw);
    ASSERT_FALSE(rects().empty());
    EXPECT_TRUE(hasRect(0, 0, 640, 480));
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(players[i].isCpu) << i;
        EXPECT_GT(players[i].lives, 0) << i;
    }

    press(SDLK_RIGHT);
    menuFrame();
    // The key's pass asks for a full redraw that is still pending when the frame ends, so the next
    // frame carries it out.
    EXPECT_TRUE(menuFullRedraw);
}

// A demonstration that has come to a stand (here nobody can lay a bomb) is
// started again after a minute without a life lost or a block destroyed,
// and not before.
TEST_F(MenuTest, AStandingDemonstrationStartsAgainAfterAMinute) {
    liveMatch.standstillTicks = 0;
    // No count of lives or blocks can be -1, so these values cannot pass for an earlier reading of
    // the round.
    liveMatch.standstillLives = liveMatch.standstillBlocks = -1;
    menuFrame();
    // The timer is put far enough away that the ban does not run out during the test; noBombs
    // turning false then means that a new round has begun.
    for (Player& p : players) p.noBombs = true, p.noBombsTimer = -1000000;
    int frames = 0;
    // The bound makes a restart that never comes a failed check and not an endless loop.
    while (players[0].noBombs && frames < 2 * DEMO_STANDSTILL_TICKS) {
        menuFrame();
        ++frames;
    }
    EXPECT_FALSE(players[0].noBombs) << "no new round";
    // One frame of play either way is allowed for where the count begins.
    EXPECT_GE(frames, DEMO_STANDSTILL_TICKS - 1);
    EXPECT_LE(frames, DEMO_STANDSTILL_TICKS + 1);
}

// The watch is part of the match value: a demonstration put back from a copy
// comes to its stand at the same frame as the first time.
TEST_F(MenuTest, TheStandstillWatchComesBackWithACopyOfTheMatch) {
    menuFrame();
    for (Player& p : players) p.noBombs = true, p.noBombsTimer = -1000000;
    // Half of the wait passes before the copy is taken, so the copy has to hold a count that is
    // under way.
    for (int i = 0; i < DEMO_STANDSTILL_TICKS / 2; ++i) menuFrame();
    const Match saved = liveMatch;
    auto framesToNewRound = [] {
        int frames = 0;
        while (players[0].noBombs && frames < 2 * DEMO_STANDSTILL_TICKS) {
            menuFrame();
            ++frames;
        }
        return frames;
    };
    const int first = framesToNewRound();
    ASSERT_FALSE(players[0].noBombs) << "no new round";
    // Fewer frames than a full wait shows that those before the copy were counted.
    EXPECT_LT(first, DEMO_STANDSTILL_TICKS);
    // Moves the live watch away from the saved one; a count kept outside the match would then give
    // another number below.
    for (int i = 0; i < 100; ++i) menuFrame();  // the next round's watch runs on
    liveMatch = saved;
    EXPECT_EQ(framesToNewRound(), first);
}

TEST_F(MenuTest, AttractModeRunsNoPage) {
    idleFrames = 600;
    menuCursor = 3;
    // anyKeyPressed stays clear, so the pass does not count as one with a key and attract mode is
    // not left.
    returnPressed = true;  // cannot happen from the event loop, but shows the page is skipped
    menuFrame();
    EXPECT_FALSE(quitRequested);
    EXPECT_FALSE(menuFullRedraw);
}

}  // namespace
