// Gamepads (binding codes, events, menus, intents, pads that come and go),
// pause and the full-screen key.
#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "fresh_state.h"
#include "assets/config.h"
#include "core/bindings.h"
#include "core/input.h"
#include "entities/bomb.h"
#include "match/round.h"
#include "menu/menu.h"
#include "players/player.h"
#include "render/text.h"
#include "shell/input.h"
#include "shell/loop.h"
#include "shell/pads.h"
#include "shell/pause.h"
#include "test_env.h"

namespace {

// Sends an event through SDL's own queue and the game's event handling.
void deliver(SDL_Event e) {
    // The event goes through the real queue, so the loop below also hands over whatever else SDL
    // had queued at that moment. SDL 1.2 returns 0 for a queued event. A failed assertion here
    // leaves only this helper, and the calling test runs on.
    ASSERT_EQ(SDL_PushEvent(&e), 0);
    SDL_Event got;
    while (SDL_PollEvent(&got)) handleEvent(got);
}

// Pads count from 0 here and from 1 in the names shown to players. A press stays held until a
// matching release is sent or resetPads runs, and a second press of a held button is not a new
// one.
void padButton(int pad, int button, bool down) {
    SDL_Event e = {};
    e.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
    e.jbutton.type = e.type;
    e.jbutton.which = static_cast<Uint8>(pad);
    e.jbutton.button = static_cast<Uint8>(button);
    e.jbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    deliver(e);
}

// The value must fit the signed 16 bits of an SDL axis, -32768 to 32767. Sending 0 centres the
// axis, which is how the tests let go of a stick.
void padAxis(int pad, int axis, int value) {
    SDL_Event e = {};
    e.type = SDL_JOYAXISMOTION;
    e.jaxis.type = e.type;
    e.jaxis.which = static_cast<Uint8>(pad);
    e.jaxis.axis = static_cast<Uint8>(axis);
    e.jaxis.value = static_cast<Sint16>(value);
    deliver(e);
}

// The value is a mask of SDL_HAT_ bits, so one event can hold two directions, such as left and
// down. It is not the single direction that padHatCode takes.
void padHat(int pad, int hat, int value) {
    SDL_Event e = {};
    e.type = SDL_JOYHATMOTION;
    e.jhat.type = e.type;
    e.jhat.which = static_cast<Uint8>(pad);
    e.jhat.hat = static_cast<Uint8>(hat);
    e.jhat.value = static_cast<Uint8>(value);
    deliver(e);
}

// Rebuilds the shared inputFrame for the whole set of players on each call and returns one
// player's bits. Two calls in a row therefore read two fresh frames made from the same held keys
// and pads.
uint8_t intentsOf(int player) {
    buildInputFrame(inputFrame);
    return inputFrame.intents[player];
}

// Looks for an exact match. A larger rectangle that merely covers the wanted one does not count,
// so a test that accepts covering has to compare the edges itself.
bool hasRect(const std::vector<SDL_Rect>& rects, int x, int y, int w, int h) {
    for (const SDL_Rect& r : rects)
        if (r.x == x && r.y == y && r.w == w && r.h == h) return true;
    return false;
}

}  // namespace

// ---- Binding codes --------------------------------------------------------

TEST(BindingCodeTest, CodesNamesAndWhatTheSettingsKeep) {
    // Pads, buttons, hats and axes are stored from 0 and named from 1, so button 20 reads "Button
    // 21". The rejected codes sit just past each range: button 32, hat 4, axis 8 and the fifth
    // pad. Axes take two codes each from 0x80, one per direction, which puts axis 8 at 0x80 + 2 *
    // 8 = 0x90. The first hat is named without a number, the fourth as "Hat 4".
    const struct {
        int32_t code;
        bool binding;
        const char* name;
    } cases[] = {
        {SDLK_a, true, "a"},
        {SDLK_LEFT, true, "left"},
        {SDLK_LAST - 1, true, nullptr},
        {padButtonCode(0, PAD_A), true, "Pad 1 A"},
        {0x10000, true, "Pad 1 A"},                      // the encoding as stored
        {padButtonCode(3, PAD_START), true, "Pad 4 Start"},
        {padButtonCode(1, PAD_DPAD_UP), true, "Pad 2 Up"},
        {padButtonCode(0, 20), true, "Pad 1 Button 21"},
        {padButtonCode(0, 31), true, "Pad 1 Button 32"},
        {padHatCode(1, 0, PAD_UP), true, "Pad 2 Up"},
        {padHatCode(0, 0, PAD_LEFT), true, "Pad 1 Left"},
        {padHatCode(2, 3, PAD_DOWN), true, "Pad 3 Hat 4 Down"},
        {padAxisCode(0, 0, false), true, "Pad 1 Stick Left"},
        {0x10080, true, "Pad 1 Stick Left"},
        {padAxisCode(3, 1, true), true, "Pad 4 Stick Down"},
        {padAxisCode(1, 3, false), true, "Pad 2 Right Stick Up"},
        {padAxisCode(0, 5, true), true, "Pad 1 RT"},
        {padAxisCode(0, 7, true), true, "Pad 1 Axis 8+"},
        {0, false, "unknown"},
        {-1, false, "unknown"},
        {SDLK_LAST, false, "unknown"},
        {0xFFFF, false, "unknown"},
        {PAD_CODE_BASE | 32, false, "unknown"},          // button 32
        {PAD_CODE_BASE | 0x3F, false, "unknown"},
        {PAD_CODE_BASE | 0x50, false, "unknown"},        // hat 4
        {PAD_CODE_BASE | 0x90, false, "unknown"},        // axis 8
        {PAD_CODE_BASE | 0xFF, false, "unknown"},
        {padButtonCode(4, 0), false, "unknown"},         // pad 5
        {PAD_CODE_BASE + 0x10000, false, "unknown"},
        {INT32_MAX, false, "unknown"},
        {INT32_MIN, false, "unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << c.code);
        EXPECT_EQ(isBindingCode(c.code), c.binding);
        char name[40];
        bindingName(c.code, name, sizeof name);
        // A null name marks a code that must count as a binding but whose name is left open, as
        // with the last SDL key.
        if (c.name) {
            EXPECT_STREQ(name, c.name);
        }
        // In "config": kept as stored when it is a binding, the default key otherwise.
        freshProcessState();
        // Starts from a valid file of default settings and changes a single field, so that a
        // rejected code can only be the fault of that field.
        uint8_t file[CONFIG_SIZE];
        serializeConfig(file);
        // Writes the code low byte first, so 0x10080 becomes 80 00 01 00. Field 7 is the third key
        // of the second player: 1 * 5 + 2 = 7. The cast to unsigned keeps the shift well defined
        // for the negative codes.
        for (int b = 0; b < 4; ++b) file[7 * 4 + b] = static_cast<uint8_t>(static_cast<uint32_t>(c.code) >> (8 * b));
        parseConfig(file, sizeof file);
        EXPECT_EQ(settings.keyBindings.keys[1][2], c.binding ? c.code : SDLK_w);
        uint8_t again[CONFIG_SIZE];
        serializeConfig(again);
        // Only an accepted code can give back the same bytes. A rejected one has been replaced by
        // the default key, so the second file differs from the first.
        if (c.binding) {
            EXPECT_EQ(std::memcmp(file, again, CONFIG_SIZE), 0);
        }
    }
    // The last case has been parsed into the global settings, so they are put back before another
    // test reads them.
    freshProcessState();
}

// ---- Pads in the menus ------------------------------------------------------

class PadMenuTest : public GameTest {
protected:
    // The idle count is set to zero because a menu that has been idle for ATTRACT_AFTER frames
    // takes the first press as a wake-up only, and the presses under test would then do nothing.
    void SetUp() override {
        GameTest::SetUp();
        menuActive = true;
        idleFrames = 0;
    }
};

// A pad event moves the cursor at once but only raises flags for Return, Escape, left and right,
// which the page functions read later. From cursor 0, up gives -1, since no page has run yet to
// bring it back into range. A stick exactly at PAD_DEAD_ZONE already counts as pushed, and pad 2
// has no say in the menus.
TEST_F(PadMenuTest, PlayerOnesPadWorksTheMenusLikeTheKeys) {
    const struct {
        const char* what;
        void (*press)();
        int cursor;
        bool ret, esc, left, right;
    } cases[] = {
        {"d-pad down", [] { padButton(0, PAD_DPAD_DOWN, true); }, 1, false, false, false, false},
        {"hat up", [] { padHat(0, 0, SDL_HAT_UP); }, -1, false, false, false, false},
        {"stick up", [] { padAxis(0, 1, -20000); }, -1, false, false, false, false},
        {"stick down within the dead zone", [] { padAxis(0, 1, 8000); }, 0, false, false, false, false},
        {"stick left", [] { padAxis(0, 0, -PAD_DEAD_ZONE); }, 0, false, false, true, false},
        {"d-pad right", [] { padButton(0, PAD_DPAD_RIGHT, true); }, 0, false, false, false, true},
        {"A", [] { padButton(0, PAD_A, true); }, 0, true, false, false, false},
        {"B", [] { padButton(0, PAD_B, true); }, 0, false, true, false, false},
        {"Start", [] { padButton(0, PAD_START, true); }, 0, false, true, false, false},
        {"pad 2's A", [] { padButton(1, PAD_A, true); }, 0, false, false, false, false},
        {"pad 2's d-pad down", [] { padButton(1, PAD_DPAD_DOWN, true); }, 0, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Inputs held by the case before would still be down, and a held input acts once only, so
        // without this reset a later press could be ignored.
        resetPads();
        menuCursor = 0;
        clearPassFlags();
        c.press();
        EXPECT_EQ(menuCursor, c.cursor);
        EXPECT_EQ(returnPressed, c.ret);
        EXPECT_EQ(escapePressed, c.esc);
        EXPECT_EQ(leftPressed, c.left);
        EXPECT_EQ(rightPressed, c.right);
        EXPECT_TRUE(menuActive);
    }
}

// The menu sees a direction as held while at least one input holds it. The stick joins the d-pad
// and then outlasts it, so the cursor stays at 1. Only centring the stick ends the press, and the
// next push brings 2.
TEST_F(PadMenuTest, HeldInputsActOnceAndTheStickRepeatsLikeTheArrows) {
    padButton(0, PAD_DPAD_DOWN, true);
    padAxis(0, 1, 30000);  // down twice, by two inputs: still one press
    padButton(0, PAD_DPAD_DOWN, false);
    EXPECT_EQ(menuCursor, 1);
    padAxis(0, 1, 0);
    padAxis(0, 1, 30000);
    EXPECT_EQ(menuCursor, 2);

    clearPassFlags();
    padAxis(0, 0, 25000);
    EXPECT_TRUE(rightPressed);
    // The press itself sets the time of the first repeat. One millisecond earlier nothing happens,
    // at that time the flag is raised again, and the next repeat is set 100 ms on.
    const uint32_t armed = keyRepeatAt;
    clearPassFlags();
    menuRepeatArrows(armed - 1);
    EXPECT_FALSE(rightPressed);
    menuRepeatArrows(armed);
    EXPECT_TRUE(rightPressed);
    EXPECT_EQ(keyRepeatAt, armed + 100);
    // Letting go must cancel the pending repeat. Otherwise the call a second later would move the
    // menu with nothing held.
    padAxis(0, 0, 0);
    EXPECT_EQ(keyRepeatAt, NO_KEY_REPEAT);  // released: no repeat from this press's time
    clearPassFlags();
    menuRepeatArrows(armed + 1000);
    EXPECT_FALSE(rightPressed);
}

TEST_F(PadMenuTest, BGoesBackFromEveryPageAsPowrotDoes) {
    const struct {
        int page, cursor;
        void (*run)();
        int backPage, backCursor;
    } cases[] = {
        {MENU_OPTIONS, 7, optionsPage, MENU_MAIN, 0},
        {MENU_OPTIONS, 16, optionsPage, MENU_MAIN, 0},  // on "Graj": back, no match
        {MENU_KEYS, 4, keysPage, MENU_MAIN, 1},
        {MENU_NETWORK, 2, networkPage, MENU_MAIN, 2},
        {MENU_MAIN, 2, mainMenuPage, MENU_MAIN, 2},     // nowhere to go back to
    };
    for (const auto& c : cases)
        for (int button : {PAD_B, PAD_START}) {
            SCOPED_TRACE(testing::Message() << "page " << c.page << " cursor " << c.cursor << " button " << button);
            resetPads();
            menuPage = c.page;
            menuCursor = c.cursor;
            clearPassFlags();
            // The button only raises the flag, and the page function that runs next acts on it.
            // This is the order of one pass of the loop, so both steps are needed before the page
            // and cursor are checked.
            padButton(0, button, true);
            c.run();
            EXPECT_EQ(menuPage, c.backPage);
            EXPECT_EQ(menuCursor, c.backCursor);
            EXPECT_TRUE(menuActive);
            EXPECT_FALSE(quitRequested);
        }
}

TEST_F(PadMenuTest, AttractModeOnlyWakes) {
    for (int button : {PAD_A, PAD_B}) {
        resetPads();
        clearPassFlags();
        menuPage = MENU_OPTIONS;
        menuCursor = 5;
        // At this idle count the next press is spent on waking the menu. It is noted as a key
        // press, but Return stays unset and the cursor keeps its line, so no one starts something
        // unseen.
        idleFrames = ATTRACT_AFTER;
        padButton(0, button, true);
        EXPECT_TRUE(anyKeyPressed);
        EXPECT_FALSE(returnPressed);
        EXPECT_EQ(menuCursor, 5);
    }
}

TEST_F(PadMenuTest, BWhileAnAddressIsTypedDropsItAndStaysOnThePage) {
    menuPage = MENU_NETWORK;
    menuCursor = 2;  // "Dolacz"
    clearPassFlags();
    // Return and one run of the page open the address entry. The flags are then cleared as between
    // two passes, so that the second run sees B alone and not the old Return.
    keyDownEvent(SDLK_RETURN);
    networkPage();
    ASSERT_TRUE(networkPageTyping());
    clearPassFlags();
    padButton(0, PAD_B, true);
    networkPage();
    // The first B ends the typing and goes no further. Were the same flag used twice, the page
    // would close as well and the cursor would be lost.
    EXPECT_FALSE(networkPageTyping());
    EXPECT_EQ(menuPage, MENU_NETWORK);
    EXPECT_EQ(menuCursor, 2);
}

// While a key is awaited, the next pad input is taken as the binding, whatever it does elsewhere
// in the menu. The menu itself obeys pad 1 only, but here pads 2, 3 and 4 are heard too, since
// each player may want another pad.
TEST_F(PadMenuTest, TheKeysPageBindsPadInputsFromAnyPad) {
    const struct {
        void (*press)();
        int32_t bound;
        const char* name;
    } cases[] = {
        {[] { padButton(0, PAD_A, true); }, padButtonCode(0, PAD_A), "Pad 1 A"},
        {[] { padButton(0, PAD_B, true); }, padButtonCode(0, PAD_B), "Pad 1 B"},
        {[] { padButton(1, PAD_DPAD_UP, true); }, padButtonCode(1, PAD_DPAD_UP), "Pad 2 Up"},
        {[] { padHat(2, 0, SDL_HAT_RIGHT); }, padHatCode(2, 0, PAD_RIGHT), "Pad 3 Right"},
        {[] { padAxis(0, 0, -30000); }, padAxisCode(0, 0, false), "Pad 1 Stick Left"},
        {[] { padAxis(3, 1, 30000); }, padAxisCode(3, 1, true), "Pad 4 Stick Down"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetPads();
        // The settings go back to the defaults for each case, so that a binding left by the case
        // before cannot pass for the new one.
        settings = defaultSettings();
        menuPage = MENU_KEYS;
        menuCursor = 7;  // " Strzal"
        keyMenuPlayer = 1;
        // Return must be handled by one run of the page before the input comes. That run sets
        // awaitingKey, and only the run after the press stores the binding and clears it.
        clearPassFlags();
        keyDownEvent(SDLK_RETURN);
        keysPage();
        ASSERT_TRUE(awaitingKey);
        clearPassFlags();
        c.press();
        EXPECT_FALSE(escapePressed);  // B binds, it does not cancel
        keysPage();
        EXPECT_FALSE(awaitingKey);
        EXPECT_EQ(settings.keyBindings.keys[1][KEY_FIRE], c.bound);
        EXPECT_EQ(menuCursor, 7);
        char values[256];
        formatKeyValues(values, sizeof values);
        // The line break in front makes the name match at the start of a line of the values, not
        // in the middle of another one.
        EXPECT_NE(std::string(values).find(std::string("\n") + c.name), std::string::npos) << values;
    }
}

// ---- Pads in play -------------------------------------------------------------

class PadPlayTest : public GameTest {
protected:
    // The players get their own copy of the bindings through setKeys. The tests below change
    // players[i].keys directly, and the settings stay as they were.
    void SetUp() override {
        GameTest::SetUp();
        menuActive = false;
        roundActive = true;
        for (int i = 0; i < PLAYER_COUNT_MAX; ++i) {
            const int32_t* k = settings.keyBindings.keys[i];
            players[i].setKeys(k[KEY_LEFT], k[KEY_RIGHT], k[KEY_UP], k[KEY_DOWN], k[KEY_FIRE]);
        }
    }
};

// Keys and pad are joined bit by bit. The same action from both gives one intent, and releasing
// the pad leaves what the key still holds. Different actions from the two add up, so a player can
// steer by pad and fire by keyboard.
TEST_F(PadPlayTest, EachUnboundPadDrivesThePlayerOfItsNumberBesideTheKeys) {
    padAxis(0, 0, 30000);
    EXPECT_EQ(intentsOf(0), INTENT_RIGHT);
    testKeys[SDLK_RIGHT] = 1;  // the same action by key and pad
    EXPECT_EQ(intentsOf(0), INTENT_RIGHT);
    padAxis(0, 0, 0);
    EXPECT_EQ(intentsOf(0), INTENT_RIGHT);  // the key alone
    testKeys[SDLK_RIGHT] = 0;
    testKeys[SDLK_RCTRL] = 1;
    padButton(0, PAD_DPAD_UP, true);
    EXPECT_EQ(intentsOf(0), INTENT_UP | INTENT_FIRE);  // key and pad, different actions
    testKeys[SDLK_RCTRL] = 0;
    padButton(0, PAD_DPAD_UP, false);
    EXPECT_EQ(intentsOf(0), 0);

    // Pad 4 is used so that a mix-up of pads would show: its input must reach player 4 and leave
    // players 3 and 1 at zero. The two stick cases sit on either side of the dead zone, where one
    // unit less already gives nothing.
    const struct {
        void (*press)();
        uint8_t intents;
    } cases[] = {
        {[] { padHat(3, 0, SDL_HAT_LEFT | SDL_HAT_DOWN); }, INTENT_LEFT | INTENT_DOWN},
        {[] { padAxis(3, 1, -PAD_DEAD_ZONE); }, INTENT_UP},
        {[] { padAxis(3, 1, -PAD_DEAD_ZONE + 1); }, 0},
        {[] { padButton(3, PAD_A, true); }, INTENT_FIRE},
        {[] { padButton(3, PAD_B, true); }, INTENT_FIRE},
        {[] { padButton(3, PAD_X, true); }, 0},
        {[] { padButton(3, PAD_DPAD_LEFT, true); }, INTENT_LEFT},
    };
    for (const auto& c : cases) {
        // Held inputs are added together, so without a reset each case would also carry the
        // intents of those before it.
        resetPads();
        c.press();
        EXPECT_EQ(intentsOf(3), c.intents);
        EXPECT_EQ(intentsOf(2), 0);
        EXPECT_EQ(intentsOf(0), 0);
    }
}

TEST_F(PadPlayTest, ABoundPadInputDrivesItsPlayerAndThePadsOtherDefaultsStay) {
    // Player 1 fires with pad 2's X and player 3 walks left on pad 2's stick.
    players[0].keys[KEY_FIRE] = padButtonCode(1, PAD_X);
    // Ownership goes by single input and not by whole pad. The stick's left and the d-pad's left
    // are two inputs, so binding the first to player 3 leaves the second with player 2.
    players[2].keys[KEY_LEFT] = padAxisCode(1, 0, false);
    padButton(1, PAD_X, true);
    padAxis(1, 0, -30000);
    padButton(1, PAD_A, true);
    EXPECT_EQ(intentsOf(0), INTENT_FIRE);
    EXPECT_EQ(intentsOf(2), INTENT_LEFT);
    // Pad 2 still drives player 2 through every input nobody bound: its A lays
    // player 2's bombs, but the stick pushed left is player 3's alone.
    EXPECT_EQ(intentsOf(1), INTENT_FIRE);
    padButton(1, PAD_DPAD_LEFT, true);
    EXPECT_EQ(intentsOf(1), INTENT_FIRE | INTENT_LEFT);
    // Binding fire to pad 2 does not cost player 1 its own pad. The stick of pad 1 still steers
    // it, and both pads feed the one set of intents.
    padAxis(0, 1, 30000);
    EXPECT_EQ(intentsOf(0), INTENT_FIRE | INTENT_DOWN);  // pad 1 is still player 1's
    padButton(1, PAD_X, false);
    EXPECT_EQ(intentsOf(0), INTENT_DOWN);
    // The stick of pad 1 is still pushed down from the step above and would walk player 1 down in
    // the checks that follow.
    resetPads();

    // Player 1 walks down on its own pad's X: the d-pad's down no longer walks it
    // down, while its other directions and its A still act.
    players[0].keys[KEY_DOWN] = padButtonCode(0, PAD_X);
    // With fire back on a key, no pad input is bound to it, so A on pad 1 keeps its default. Down
    // is different: it now has an input on the player's own pad, and that one replaces the
    // default.
    players[0].keys[KEY_FIRE] = SDLK_RCTRL;
    padButton(0, PAD_DPAD_DOWN, true);
    EXPECT_EQ(intentsOf(0), 0);
    padButton(0, PAD_DPAD_LEFT, true);
    padButton(0, PAD_A, true);
    EXPECT_EQ(intentsOf(0), INTENT_LEFT | INTENT_FIRE);
    padButton(0, PAD_X, true);
    EXPECT_EQ(intentsOf(0), INTENT_LEFT | INTENT_FIRE | INTENT_DOWN);
}

// Covers both players' pads with both buttons. A press counts only if it comes while the results
// are shown, and it is remembered until a tick uses it, so a press and release between two frames
// is not lost.
TEST_F(PadPlayTest, AOrStartOnTheResultsTableStartsTheNextRoundAsF2Does) {
    settings.playerCount = 2;
    const struct {
        int pad, button;
    } cases[] = {{0, PAD_A}, {0, PAD_START}, {1, PAD_A}, {1, PAD_START}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pad " << c.pad + 1 << " button " << c.button);
        resetPads();
        roundActive = true;
        // This press must leave nothing behind. If it were remembered, the next round would start
        // as soon as the table appeared, and the players would not see their results.
        padButton(c.pad, c.button, true);  // pressed in play: no next round
        padButton(c.pad, c.button, false);
        menuActive = false;                 // (pad 1's Start left for the menu)
        roundActive = false;                // the table is shown
        buildInputFrame(inputFrame);
        EXPECT_FALSE(inputFrame.nextRound);
        padButton(c.pad, c.button, true);
        padButton(c.pad, c.button, false);  // a short press holds until the round starts
        buildInputFrame(inputFrame);
        EXPECT_TRUE(inputFrame.nextRound);
        EXPECT_FALSE(menuActive);           // Start does not leave the match here
        // The tick reads nextRound from the frame built above and starts the round. The frame
        // built after it must no longer ask for one, or a single press would skip two tables.
        gameTick();
        EXPECT_TRUE(roundActive);
        buildInputFrame(inputFrame);
        EXPECT_FALSE(inputFrame.nextRound);
    }
}

// Start is turned down for three reasons in turn: wrong pad, wrong button, and a binding that
// claims it. A bound button belongs to its player even when that is not the player of the pad.
TEST_F(PadPlayTest, StartLeavesForTheMenuAndOnlyPlayerOnesPadDoesIt) {
    settings.playerCount = 2;
    padButton(1, PAD_START, true);
    EXPECT_FALSE(menuActive);
    padButton(0, PAD_B, true);  // fire in play, not Escape
    EXPECT_FALSE(menuActive);
    players[1].keys[KEY_FIRE] = padButtonCode(0, PAD_START);  // bound: a bomb, not the menu
    padButton(0, PAD_START, true);
    EXPECT_FALSE(menuActive);
    // Start has to be let go first. While it is held, another press event is not a new press and
    // could not open the menu.
    padButton(0, PAD_START, false);
    players[1].keys[KEY_FIRE] = SDLK_f;
    padButton(0, PAD_START, true);
    EXPECT_TRUE(menuActive);
    // Leaving for the menu hands both human players to the computer, so the match can go on behind
    // it.
    EXPECT_TRUE(players[0].isCpu);
    EXPECT_TRUE(players[1].isCpu);
}

// ---- Pads that come and go --------------------------------------------------------

// Virtual pads of SDL 2, the library under the SDL 1.2 layer, as in the
// end-to-end tests: attached before the game opens its pads.
class VirtualPads {
public:
    // Must succeed before any other method is called, since the pointers are null until then.
    // RTLD_NOLOAD finds SDL 2 only if it is already in the process, so the pads are attached to
    // the same library the game is using and not to a second copy. The result is false when the
    // library or one of the functions is not there, and the test then skips.
    bool ready() {
        void* lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
        if (!lib) return false;
        init = reinterpret_cast<int (*)(Uint32)>(dlsym(lib, "SDL_InitSubSystem"));
        quit = reinterpret_cast<void (*)(Uint32)>(dlsym(lib, "SDL_QuitSubSystem"));
        attachFn = reinterpret_cast<int (*)(int, int, int, int)>(dlsym(lib, "SDL_JoystickAttachVirtual"));
        detachFn = reinterpret_cast<int (*)(int)>(dlsym(lib, "SDL_JoystickDetachVirtual"));
        open = reinterpret_cast<void* (*)(int)>(dlsym(lib, "SDL_JoystickOpen"));
        close = reinterpret_cast<void (*)(void*)>(dlsym(lib, "SDL_JoystickClose"));
        count = reinterpret_cast<int (*)()>(dlsym(lib, "SDL_NumJoysticks"));
        setButton = reinterpret_cast<int (*)(void*, int, Uint8)>(dlsym(lib, "SDL_JoystickSetVirtualButton"));
        if (!init || !quit || !attachFn || !detachFn || !open || !close || !count || !setButton) return false;
        // Set before the subsystem starts. It lets pads report while no window has the focus,
        // which is the usual case in a test run.
        setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
        return init(0x200) == 0;
    }
    // Makes a pad with six axes, fifteen buttons and one hat. The index from the attach call only
    // names a device, while setButton needs an opened handle, so the pad is opened here too. Null
    // means that the attach or the open failed.
    void* attach() {
        const int index = attachFn(1, 6, 15, 1);
        return index < 0 ? nullptr : open(index);
    }
    // The handles are closed before the devices go. Removing a device moves the others down, so
    // index 0 is taken until the count is zero. The list is emptied too, and the next attached pad
    // is virt[0] again.
    void detachAll(std::vector<void*>& pads) {
        for (void* p : pads) close(p);
        pads.clear();
        while (count() > 0) detachFn(0);
    }
    // Pairs with the init call in ready, with the same flag, so that the subsystem's use count is
    // back where it was.
    void done() { quit(0x200); }

    int (*init)(Uint32) = nullptr;
    void (*quit)(Uint32) = nullptr;
    int (*attachFn)(int, int, int, int) = nullptr;
    int (*detachFn)(int) = nullptr;
    void* (*open)(int) = nullptr;
    void (*close)(void*) = nullptr;
    int (*count)() = nullptr;
    int (*setButton)(void*, int, Uint8) = nullptr;
};

TEST_F(PadPlayTest, APadPulledOutLeavesNothingHeldAndOnePluggedInIsFound) {
    VirtualPads lib;
    if (!lib.ready()) GTEST_SKIP() << "no SDL 2 under the SDL 1.2 layer";
    std::vector<void*> virt = {lib.attach()};
    ASSERT_NE(virt[0], nullptr);
    initPads();
    EXPECT_EQ(openPadCount(), 1);
    // The test moves this time forward itself and passes it to pollPads, so the recheck interval
    // goes by without any real waiting.
    uint32_t now = SDL_GetTicks();

    // Held right on the d-pad: read from the pad's state once a pass.
    lib.setButton(virt[0], PAD_DPAD_RIGHT, 1);
    pollPads(now);
    EXPECT_EQ(intentsOf(0), INTENT_RIGHT);

    // Pulled out while held: nothing stays held, and the next look finds no pad.
    lib.detachAll(virt);
    // Only 20 ms have passed, so no new look for pads is due. The held direction has to go at once
    // all the same, or the player would walk on until the next look.
    pollPads(now += 20);
    EXPECT_EQ(intentsOf(0), 0);
    pollPads(now += PAD_RECHECK_MS);
    EXPECT_EQ(openPadCount(), 0);
    EXPECT_EQ(intentsOf(0), 0);

    // Two plugged in: found at the next look, within a second, and they work.
    virt.push_back(lib.attach());
    virt.push_back(lib.attach());
    // The last look was a moment ago, so the new pads are not seen yet. They are opened only when
    // PAD_RECHECK_MS has passed.
    pollPads(now += 20);
    EXPECT_EQ(openPadCount(), 0);
    pollPads(now += PAD_RECHECK_MS);
    EXPECT_EQ(openPadCount(), 2);
    lib.setButton(virt[1], PAD_A, 1);
    pollPads(now += 20);
    EXPECT_EQ(intentsOf(1), INTENT_FIRE);
    EXPECT_EQ(intentsOf(0), 0);
    // A pad found while a button is held does not press it: no menu key from the plug.
    menuActive = true;
    idleFrames = 0;
    clearPassFlags();
    lib.setButton(virt[0], PAD_A, 1);
    // Both old pads go and a new one comes with its button already down, all between two polls.
    // The first poll below finds the pad and the second reads its state. Neither may raise Return,
    // as the button was not pressed while the game had the pad.
    lib.detachAll(virt);
    virt.push_back(lib.attach());
    lib.setButton(virt[0], PAD_A, 1);
    pollPads(now += PAD_RECHECK_MS);
    pollPads(now += 20);
    EXPECT_EQ(openPadCount(), 1);
    EXPECT_FALSE(returnPressed);

    // The game lets go of its pads first, then the virtual devices are removed, and the subsystem
    // is left last.
    closePads();
    lib.detachAll(virt);
    lib.done();
    EXPECT_EQ(openPadCount(), 0);
}

// ---- Pause ---------------------------------------------------------------------

class PauseTest : public GameTest {
protected:
    // The rectangles of the new round are thrown away, so what a test finds later was reported by
    // the pause and by the passes it ran itself.
    void SetUp() override {
        GameTest::SetUp();
        settings.cpuPlayerCount = 3;
        newRound();
        menuActive = false;
        clearDirtyRects();
    }
};

// The Pause key works whatever the players have bound, but P and Back give way when a player uses
// them. Back is accepted from any pad, unlike Start. Nothing toggles while the menu is open.
TEST_F(PauseTest, PauseKeyPAndBackToggleOnlyInPlay) {
    const struct {
        const char* what;
        void (*press)();
        bool inMenu, pBound, backBound;
        bool toggles;
    } cases[] = {
        {"Pause", [] { keyDownEvent(SDLK_PAUSE); }, false, false, false, true},
        {"P", [] { keyDownEvent(SDLK_p); }, false, false, false, true},
        {"P bound by a player", [] { keyDownEvent(SDLK_p); }, false, true, false, false},
        {"pad 1's Back", [] { padButton(0, PAD_BACK, true); }, false, false, false, true},
        {"pad 3's Back", [] { padButton(2, PAD_BACK, true); }, false, false, false, true},
        {"Back bound by a player", [] { padButton(2, PAD_BACK, true); }, false, false, true, false},
        {"Pause in the menu", [] { keyDownEvent(SDLK_PAUSE); }, true, false, false, false},
        {"Back in the menu", [] { padButton(0, PAD_BACK, true); }, true, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        resetPads();
        menuActive = c.inMenu;
        // Both bindings are set anew for every case, so a case that leaves P or Back free also
        // undoes the one before it.
        players[1].keys[KEY_FIRE] = c.pBound ? SDLK_p : SDLK_f;
        players[3].keys[KEY_FIRE] = c.backBound ? padButtonCode(2, PAD_BACK) : SDLK_KP0;
        matchPaused = false;
        c.press();
        EXPECT_EQ(matchPaused, c.toggles);
        if (!c.toggles) continue;
        resetPads();
        c.press();  // pressed again: resumes
        EXPECT_FALSE(matchPaused);
    }
}

// Another button on the same pad must not make the held Back count again. Only letting go and
// pressing once more resumes the match.
TEST_F(PauseTest, AHeldBackPausesOnce) {
    padButton(1, PAD_BACK, true);
    padButton(1, PAD_A, true);
    padButton(1, PAD_A, false);
    EXPECT_TRUE(matchPaused);
    padButton(1, PAD_BACK, false);
    padButton(1, PAD_BACK, true);
    EXPECT_FALSE(matchPaused);
}

TEST_F(PauseTest, APausedMatchStandsStillWithKeysHeldAndItsClockDoesNotGrow) {
    settings.cpuPlayerCount = 1;  // players 1 to 3 human, player 4 CPU
    newRound();
    // The clock starts at 1000 with 7 ms carried over. The pass at 1045 adds 45 to make 52, two
    // ticks of 20 ms use 40, and 12 are left.
    LoopClock clock = {1000, 7, 0, 0, 0, 0, 0};
    playPass(clock, 1045);  // two ticks run, 12 ms carried
    EXPECT_EQ(clock.tickBudget, 12u);
    keyDownEvent(SDLK_PAUSE);
    ASSERT_TRUE(matchPaused);
    std::memset(testKeys, 1, sizeof testKeys);  // every key held
    padButton(0, PAD_A, true);
    padAxis(1, 0, 30000);

    // Bombs, positions and board tiles are noted while paused. With every key held, a single tick
    // that slipped through would be likely to change one of them.
    const int bombs = static_cast<int>(bombList.size());
    int pos[PLAYER_COUNT_MAX][2];
    for (int i = 0; i < PLAYER_COUNT_MAX; ++i) players[i].getPosition(pos[i][0], pos[i][1]);
    int32_t tiles[BOARD_ROWS][BOARD_COLS];
    std::memcpy(tiles, tileMap, sizeof tiles);

    uint32_t now = 1045;
    // 3000 passes of 20 ms make 60 seconds. The input frame is built each time, as in play, so the
    // held keys do reach the game and it is the pause that stops them.
    for (int pass = 0; pass < 3000; ++pass) {  // a minute of paused passes
        buildInputFrame(inputFrame);
        playPass(clock, now += 20);
    }
    // Paused time is dropped while the start of the frame moves on. If it did not, the first pass
    // after the pause would find some eleven minutes to catch up with.
    playPass(clock, now += 600000);  // and ten minutes in one stall
    for (int i = 0; i < PLAYER_COUNT_MAX; ++i) {
        int x, y;
        players[i].getPosition(x, y);
        EXPECT_EQ(x, pos[i][0]) << i;
        EXPECT_EQ(y, pos[i][1]) << i;
    }
    EXPECT_EQ(static_cast<int>(bombList.size()), bombs);
    EXPECT_EQ(std::memcmp(tiles, tileMap, sizeof tiles), 0);
    EXPECT_EQ(clock.tickBudget, 12u);

    // Resumed: the budget carries on from where it was, with no catch-up.
    std::memset(testKeys, 0, sizeof testKeys);
    resetPads();
    keyDownEvent(SDLK_PAUSE);
    ASSERT_FALSE(matchPaused);
    // Counted from the last paused pass: 8 ms join the 12 kept from before and make exactly one
    // tick, leaving 0. The next pass comes 19 ms later, which is one short of a tick, so all 19
    // are carried.
    playPass(clock, now + 8);
    EXPECT_EQ(clock.tickBudget, 0u);  // 12 + 8 = one tick
    playPass(clock, now + 27);
    EXPECT_EQ(clock.tickBudget, 19u);
}

TEST_F(PauseTest, ThePausePictureNamesTheKeysInCentredLinesThatFitTheWindow) {
    // The synthetic font paints every glyph (the space too) as a solid cell, so a
    // line shows as one bar from its first character to its last.
    auto span = [](int y, int& left, int& right) {
        // Both ends stay at -1 if the row has no pixel in the font's colour, and the width check
        // then fails.
        left = right = -1;
        for (int x = 0; x < SCREEN_W; ++x) {
            Uint8 r, g, b;
            readPixel(screen, x, y, r, g, b);
            if (r == 250 && g == 250 && b == 250) {
                if (left < 0) left = x;
                right = x;
            }
        }
    };
    // The hint names the key that really works: P while it is free, Pause once a player has bound
    // it. That makes the first line four characters longer, 23 instead of 19, and the centring has
    // to follow.
    const struct {
        bool pBound;
        int chars[2];  // "P: dalej  Esc: menu" or "Pause: dalej  Esc: menu"; "Alt+Enter: pelny ekran"
    } cases[] = {{false, {19, 22}}, {true, {23, 22}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pBound ? "P bound" : "P free");
        players[1].keys[KEY_FIRE] = c.pBound ? SDLK_p : SDLK_f;
        LoopClock clock = {SDL_GetTicks(), 0, 0, 0, 0, 0, 0};
        playPass(clock, clock.frameStart + 20);
        clearDirtyRects();
        keyDownEvent(SDLK_PAUSE);
        ASSERT_TRUE(matchPaused);
        // Taken before the next pass, so it holds what the key press itself reported. The pass
        // after it draws the text into those places.
        const std::vector<SDL_Rect> shown = rects();
        playPass(clock, clock.frameStart + 20);
        for (int line = 0; line < 2; ++line) {
            const int y = PAUSE_TEXT_Y + GLYPH_H + PAUSE_HINT_GAP + GLYPH_H * line;
            int left, right;
            span(y + GLYPH_H / 2, left, right);
            // Every character is a solid cell, so a line of 19 must be 19 * GLYPH_W wide. Less
            // would mean that characters were lost or cut off.
            EXPECT_EQ(right - left + 1, c.chars[line] * GLYPH_W) << "line " << line;
            EXPECT_GT(left, 0);
            EXPECT_LT(right, SCREEN_W - 1);
            // The space left over may be odd, and then the two margins differ by one pixel.
            EXPECT_LE(std::abs(left - (SCREEN_W - 1 - right)), 1) << "line " << line << " is not centred";
            // One rectangle must enclose the whole line. It may be larger, which is why hasRect,
            // with its exact match, is not used here.
            bool sent = false;
            for (const SDL_Rect& r : shown)
                sent = sent || (r.x <= left && r.x + r.w > right && r.y <= y && r.y + r.h >= y + GLYPH_H);
            EXPECT_TRUE(sent) << "line " << line << " is not sent to the display";
        }
        keyDownEvent(SDLK_PAUSE);
        ASSERT_FALSE(matchPaused);
    }
}

TEST_F(PauseTest, PauzaIsDrawnInTheMiddleAndItsRemovalIsSent) {
    LoopClock clock = {SDL_GetTicks(), 0, 0, 0, 0, 0, 0};
    Uint8 r, g, b;
    playPass(clock, clock.frameStart + 20);
    clearDirtyRects();
    keyDownEvent(SDLK_PAUSE);
    const std::vector<SDL_Rect> shown = rects();
    // Five glyphs for the word. Its place is reported on the key press, because text drawn outside
    // the reported rectangles would not reach the display.
    EXPECT_TRUE(hasRect(shown, PAUSE_TEXT_X, PAUSE_TEXT_Y, 5 * GLYPH_W, GLYPH_H));
    playPass(clock, clock.frameStart + 20);
    readPixel(screen, PAUSE_TEXT_X + 2, PAUSE_TEXT_Y + 2, r, g, b);
    EXPECT_EQ(r, 250);  // the synthetic font's colour
    EXPECT_EQ(b, 250);
    EXPECT_EQ(PAUSE_TEXT_X + 5 * GLYPH_W / 2, SCREEN_W / 2);
    EXPECT_EQ(PAUSE_TEXT_Y + GLYPH_H / 2, SCREEN_H / 2);

    clearDirtyRects();
    keyDownEvent(SDLK_PAUSE);
    // The same rectangle must be sent again on resuming. The board is redrawn beneath the word,
    // but the display would keep showing it if that place were not reported.
    EXPECT_TRUE(hasRect(rects(), PAUSE_TEXT_X, PAUSE_TEXT_Y, 5 * GLYPH_W, GLYPH_H));
    playPass(clock, clock.frameStart + 20);
    readPixel(screen, PAUSE_TEXT_X + 2, PAUSE_TEXT_Y + 2, r, g, b);
    EXPECT_FALSE(r == 250 && g == 250 && b == 250);
}

TEST_F(PauseTest, EscapeWhilePausedOpensTheMenuAndTheMatchGoesOnAsTheDemonstration) {
    keyDownEvent(SDLK_PAUSE);
    ASSERT_TRUE(matchPaused);
    // One key does two things: it ends the pause and opens the menu. A pause left on would freeze
    // the demonstration behind the menu.
    keyDownEvent(SDLK_ESCAPE);
    EXPECT_TRUE(menuActive);
    EXPECT_FALSE(matchPaused);
    EXPECT_TRUE(players[0].isCpu);
}

// ---- Full screen -------------------------------------------------------------

TEST_F(PauseTest, ASwitchAskedForWhileTheLastSettlesWaitsForIt) {
    // A time past the longest wait settles any switch still open from an earlier test, so the
    // first key press below is carried out at once.
    const uint32_t t0 = SDL_GetTicks() + FULL_SCREEN_SETTLE_MAX_MS;
    settleFullScreen(t0);
    const bool before = fullScreenShown();
    keyDownEvent(SDLK_F11);
    const bool switched = fullScreenShown();
    if (switched == before) GTEST_SKIP() << "this display cannot switch to full screen";
    const uint32_t sent = SDL_GetTicks();

    // Two more presses at once: back and forth again, while the first still settles.
    keyDownEvent(SDLK_F11);
    // The wish flips back and then forth again, while the display stays put until the first switch
    // has settled. Only the last wish counts, so the two presses cancel out and no switch is left
    // to make.
    keyDownEvent(SDLK_F11);
    EXPECT_EQ(fullScreenShown(), switched);
    // Wanted is where the first went: nothing more to send, however long it is.
    settleFullScreen(sent + FULL_SCREEN_SETTLE_MAX_MS);
    EXPECT_EQ(fullScreenShown(), switched);

    // One more press: it waits for the expose, and never less than the least wait.
    keyDownEvent(SDLK_F11);  // sent at once: the last switch has settled
    EXPECT_EQ(fullScreenShown(), before);
    const uint32_t back = SDL_GetTicks();
    // This wish has to wait for the switch just made. It needs both an expose and the least wait:
    // at half that time it is refused without the expose and then with it, and at the full time it
    // goes through.
    keyDownEvent(SDLK_F11);
    settleFullScreen(back + FULL_SCREEN_SETTLE_MIN_MS / 2);
    EXPECT_EQ(fullScreenShown(), before);
    SDL_Event expose = {};
    expose.type = SDL_VIDEOEXPOSE;
    handleEvent(expose);
    settleFullScreen(back + FULL_SCREEN_SETTLE_MIN_MS / 2);
    EXPECT_EQ(fullScreenShown(), before);  // exposed, but too soon
    clearDirtyRects();
    settleFullScreen(back + FULL_SCREEN_SETTLE_MIN_MS);
    EXPECT_EQ(fullScreenShown(), switched);
    // The display may have lost its picture in the switch, so the whole screen is sent and not
    // only the parts that changed.
    EXPECT_TRUE(hasRect(rects(), 0, 0, SCREEN_W, SCREEN_H));
    // And without any expose, after the longest wait.
    keyDownEvent(SDLK_F11);
    // The wait is counted from the time handed to settleFullScreen, not from the real clock, so
    // the limits can be tested to the millisecond without sleeping.
    const uint32_t last = back + FULL_SCREEN_SETTLE_MIN_MS;  // when the last switch went
    settleFullScreen(last + FULL_SCREEN_SETTLE_MAX_MS - 1);
    EXPECT_EQ(fullScreenShown(), switched);
    settleFullScreen(last + FULL_SCREEN_SETTLE_MAX_MS + 1);
    EXPECT_EQ(fullScreenShown(), before);
    // Lets the last switch settle too, so the display is back in its first state with nothing
    // pending for the next test.
    settleFullScreen(last + 3 * FULL_SCREEN_SETTLE_MAX_MS);
}

TEST_F(PauseTest, AltReturnAndF11ToggleFullScreenAndSendTheWholeScreen) {
    const struct {
        SDLKey sym;
        int mod;
    } cases[] = {{SDLK_RETURN, KMOD_LALT}, {SDLK_RETURN, KMOD_RALT}, {SDLK_F11, KMOD_NONE}};
    menuActive = true;
    idleFrames = 0;
    for (const auto& c : cases) {
        for (int twice = 0; twice < 2; ++twice) {  // on and off again
            // Without this the second press would come while the first switch is still settling
            // and would only be noted, and no full-screen rectangle would be sent.
            settleFullScreen(SDL_GetTicks() + FULL_SCREEN_SETTLE_MAX_MS);  // the last switch has settled
            clearDirtyRects();
            clearPassFlags();
            keyDownEvent(c.sym, c.mod);
            EXPECT_TRUE(hasRect(rects(), 0, 0, SCREEN_W, SCREEN_H)) << c.sym;
            // Alt with Return is used up by the switch. If it also counted as Return, it would
            // choose the menu entry under the cursor.
            EXPECT_FALSE(returnPressed);
            EXPECT_FALSE(anyKeyPressed);
        }
    }
    // A plain Return must still reach the menu, which shows that the key is held back only
    // together with Alt.
    clearPassFlags();
    keyDownEvent(SDLK_RETURN);
    EXPECT_TRUE(returnPressed);
}
