// The main loop's clock, the event handlers and the dirty-rectangle list.
#include <dlfcn.h>

#include <vector>

#include "core/present.h"
#include "fresh_state.h"
#include "menu/menu.h"
#include "players/player.h"
#include "shell/input.h"
#include "shell/loop.h"
#include "test_env.h"

// Every SDL_UpdateRects call of the test binary passes through here on its way
// to SDL, so a test can see what the flush handed over.
namespace {
int updateCalls = 0;
std::vector<SDL_Rect> updatedRects;
}  // namespace

extern "C" void SDL_UpdateRects(SDL_Surface* target, int count, SDL_Rect* list) {
    ++updateCalls;
    updatedRects.assign(list, list + count);
    using Real = void (*)(SDL_Surface*, int, SDL_Rect*);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "SDL_UpdateRects"));
    if (real) real(target, count, list);
}

// ---- Tick budget ----------------------------------------------------------

struct ClockCase {
    uint32_t frameStart, budget, now;
    int ticks;
    uint32_t budgetAfter;
};

TEST(LoopClockTest, PlayPassRunsWholeTicksAndCarriesTheRest) {
    const ClockCase cases[] = {
        {1000, 0, 1045, 2, 5},           // 45 ms: two ticks, 5 ms carried
        {1000, 0, 1039, 1, 19},          // 39 ms: one tick, 19 ms carried
        {1039, 19, 1059, 1, 19},         // ... a pass 20 ms later still runs one,
        {1039, 19, 1060, 2, 0},          // and one 21 ms later runs two
        {1000, 0, 1019, 0, 19},          // a short pass runs none
        {1000, 0, 1000, 0, 0},
        {1000, 0, 3000, 100, 0},         // a stall is caught up tick by tick
        {0xFFFFFFF0u, 0, 0x14, 1, 16},   // the millisecond counter wraps
    };
    for (const ClockCase& c : cases) {
        LoopClock clock = {c.frameStart, c.budget, 0, 0, 0, 0, 0};
        EXPECT_EQ(takeTicks(clock, c.now), c.ticks) << c.frameStart << " -> " << c.now;
        EXPECT_EQ(clock.tickBudget, c.budgetAfter) << c.frameStart << " -> " << c.now;
        EXPECT_EQ(clock.frameStart, c.now);
    }
}

TEST(LoopClockTest, MenuTimeIsNotCaughtUp) {
    LoopClock clock = {1000, 7, 0, 0, 0, 0, 0};
    menuPassStarted(clock, 60000);  // a minute in the menu
    EXPECT_EQ(clock.frameStart, 60000u);
    EXPECT_EQ(clock.tickBudget, 7u);
    EXPECT_EQ(takeTicks(clock, 60020), 1);
    EXPECT_EQ(clock.tickBudget, 7u);
}

TEST(LoopClockTest, PassSleepsUntilItsDeadline) {
    LoopClock clock = {};
    clock.deadline = 520;
    EXPECT_EQ(paceDelay(clock, 500), 20u);
    EXPECT_EQ(paceDelay(clock, 505), 15u);
    EXPECT_EQ(paceDelay(clock, 519), 1u);
    EXPECT_EQ(paceDelay(clock, 520), 0u);
    EXPECT_EQ(paceDelay(clock, 545), 0u);
    clock.deadline = 0x10;  // past the wrap of the millisecond counter
    EXPECT_EQ(paceDelay(clock, 0xFFFFFFF8u), 0x18u);
}

// A loop that wakes up `lateBy(pass)` milliseconds after each deadline, as
// SDL_Delay on a busy machine does.
template <typename Late>
void runPasses(LoopClock& clock, bool menu, int passes, Late lateBy, std::vector<int>& ticks,
               std::vector<uint32_t>& starts) {
    for (int pass = 0; pass < passes; ++pass) {
        const uint32_t now = clock.deadline + lateBy(pass);
        starts.push_back(now);
        if (menu)
            menuPassStarted(clock, now);
        else
            ticks.push_back(takeTicks(clock, now));
        // The pass's work takes 3 ms; it then sleeps until its deadline.
        EXPECT_EQ(now + 3 + paceDelay(clock, now + 3), clock.deadline);
    }
}

TEST(LoopClockTest, LateWakeUpsNeitherDriftNorDoubleTicks) {
    // Up to 9 ms late on every pass, in an uneven pattern: every play pass
    // still runs exactly one tick and the passes keep a 20 ms grid.
    auto jitter = [](int pass) { return static_cast<uint32_t>((pass * 7919) % 10); };
    for (bool menu : {false, true}) {
        LoopClock clock = {1000, 0, 1000, 0, 0, 0, 0};
        std::vector<int> ticks;
        std::vector<uint32_t> starts;
        runPasses(clock, menu, 3000, jitter, ticks, starts);
        // The first pass sets the phase; from then on the deadlines are 20 ms apart.
        for (size_t i = 2; i < starts.size(); ++i)
            ASSERT_EQ((starts[i] - jitter(static_cast<int>(i))) - (starts[i - 1] - jitter(static_cast<int>(i - 1))),
                      20u)
                << (menu ? "menu" : "play") << " pass " << i;
        for (size_t i = 1; i < ticks.size(); ++i) ASSERT_EQ(ticks[i], 1) << "play pass " << i;
        if (!menu) {
            EXPECT_EQ(clock.catchUpPasses, 0u);
        }
        if (menu) {
            EXPECT_EQ(clock.lateMenuPasses, 0u);
        }
    }
}

TEST(LoopClockTest, AStallIsCaughtUpAndTheGridResumes) {
    LoopClock clock = {1000, 0, 1000, 0, 0, 0, 0};
    std::vector<int> ticks;
    std::vector<uint32_t> starts;
    // On time, then one pass 95 ms late, then on time again.
    runPasses(clock, false, 50, [](int pass) { return pass == 20 ? 95u : 1u; }, ticks, starts);
    int total = 0;
    for (int t : ticks) total += t;
    // Every 20 ms of real time became one tick: the late pass ran the missed ones.
    EXPECT_EQ(total, static_cast<int>((starts.back() - 1000) / 20));
    EXPECT_GE(ticks[20], 5);
    EXPECT_EQ(clock.catchUpPasses, 1u);
    for (size_t i = 21; i < ticks.size(); ++i) EXPECT_EQ(ticks[i], 1) << "pass " << i;

    // A menu pass that comes a whole pass late starts a new grid from itself.
    LoopClock menu = {0, 0, 2000, 0, 0, 0, 0};
    menuPassStarted(menu, 2000);
    EXPECT_EQ(menu.deadline, 2020u);
    menuPassStarted(menu, 2075);
    EXPECT_EQ(menu.deadline, 2095u);
    EXPECT_EQ(menu.lateMenuPasses, 1u);
}

// ---- Events ----------------------------------------------------------------

class EventTest : public GameTest {
protected:
    static void key(SDLKey sym, int mod = KMOD_NONE) { keyDownEvent(sym, mod); }
};

TEST_F(EventTest, AnyKeyIsRecorded) {
    key(SDLK_q);
    EXPECT_TRUE(anyKeyPressed);
    EXPECT_EQ(lastKeySym, SDLK_q);
}

TEST_F(EventTest, MenuKeysOnlyWakeTheAttractMode) {
    struct Case {
        SDLKey sym;
        int idle;
        bool awaiting;
        bool ret;
        int cursor;
    };
    const Case cases[] = {
        {SDLK_RETURN, 500, false, false, 0}, {SDLK_RETURN, 499, false, true, 0},
        {SDLK_UP, 500, false, false, 0},     {SDLK_UP, 499, false, false, -1},
        {SDLK_DOWN, 501, false, false, 0},   {SDLK_DOWN, 0, false, false, 1},
        {SDLK_UP, 0, true, false, 0},        {SDLK_DOWN, 0, true, false, 0},
        {SDLK_RETURN, 0, true, true, 0},
    };
    for (const Case& c : cases) {
        freshProcessState();
        idleFrames = c.idle;
        awaitingKey = c.awaiting;
        key(c.sym);
        SCOPED_TRACE(testing::Message() << "key " << c.sym << " idle " << c.idle << " awaiting "
                                        << c.awaiting);
        EXPECT_TRUE(anyKeyPressed);
        EXPECT_EQ(returnPressed, c.ret);
        EXPECT_EQ(menuCursor, c.cursor);
    }
}

TEST_F(EventTest, EscapeInPlayHandsTheActivePlayersToTheCpuAndOpensTheMenu) {
    settings.playerCount = 3;
    menuActive = false;
    menuPage = 2;
    menuCursor = 5;
    for (int i = 0; i < PLAYER_COUNT_MAX; ++i) {
        players[i].isCpu = false;
        players[i].x = 40 + i;
        players[i].y = 70 + i;
        players[i].targetX = players[i].targetY = 0;
    }
    key(SDLK_ESCAPE);
    EXPECT_TRUE(escapePressed);
    EXPECT_TRUE(menuActive);
    EXPECT_EQ(menuPage, 0);
    EXPECT_EQ(menuCursor, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(players[i].isCpu) << i;
        EXPECT_EQ(players[i].targetX, 40 + i);
        EXPECT_EQ(players[i].targetY, 70 + i);
    }
    EXPECT_FALSE(players[3].isCpu);  // not taking part
}

TEST_F(EventTest, EscapeInTheMenuOnlySetsTheFlag) {
    menuActive = true;
    menuPage = 1;
    menuCursor = 3;
    players[0].isCpu = false;
    key(SDLK_ESCAPE);
    EXPECT_TRUE(escapePressed);
    EXPECT_EQ(menuPage, 1);
    EXPECT_EQ(menuCursor, 3);
    EXPECT_FALSE(players[0].isCpu);
}

TEST_F(EventTest, AltF4QuitsWithLeftAltAloneLockKeysIgnored) {
    const struct {
        int mod;
        bool quits;
    } cases[] = {
        {KMOD_LALT, true},
        {KMOD_LALT | KMOD_NUM, true},
        {KMOD_LALT | KMOD_CAPS, true},
        {KMOD_LALT | KMOD_NUM | KMOD_CAPS, true},
        {KMOD_RALT, false},
        {KMOD_LALT | KMOD_RALT, false},
        {KMOD_LALT | KMOD_LSHIFT, false},
        {KMOD_LALT | KMOD_LCTRL, false},
        {KMOD_NONE, false},
        {KMOD_NUM, false},
    };
    for (const auto& c : cases) {
        quitRequested = false;
        key(SDLK_F4, c.mod);
        EXPECT_EQ(quitRequested, c.quits) << "mod " << c.mod;
    }
    quitRequested = false;
    key(SDLK_q, KMOD_LALT);
    EXPECT_FALSE(quitRequested);
}

TEST_F(EventTest, ClosingTheWindowQuits) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_QUIT;
    handleEvent(e);
    EXPECT_TRUE(quitRequested);
    EXPECT_FALSE(anyKeyPressed);
}

TEST_F(EventTest, LeftAndRightArmTheMenuRepeat) {
    for (SDLKey sym : {SDLK_LEFT, SDLK_RIGHT}) {
        freshProcessState();
        Uint32 before = SDL_GetTicks();
        key(sym);
        Uint32 after = SDL_GetTicks();
        EXPECT_EQ(leftPressed, sym == SDLK_LEFT);
        EXPECT_EQ(rightPressed, sym == SDLK_RIGHT);
        EXPECT_GE(keyRepeatAt, before + 300);
        EXPECT_LE(keyRepeatAt, after + 300);
    }
}

// The key state is fresh at the start of a pass, before that pass's events
// are handled: an arrow held again must wait for its own press to arm the
// repeat, so that one press changes a menu value once.
TEST_F(EventTest, AnArrowHeldAgainDoesNotRepeatBeforeItsPressIsHandled) {
    auto up = [](SDLKey sym) {
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.type = SDL_KEYUP;
        e.key.keysym.sym = sym;
        handleEvent(e);
    };
    freshProcessState();
    EXPECT_EQ(keyRepeatAt, NO_KEY_REPEAT);  // nothing to repeat before a first press
    key(SDLK_RIGHT);
    const Uint32 armed = keyRepeatAt;
    // Releasing Right while Left is still held keeps Left's repeat going.
    testKeys[SDLK_LEFT] = 1;
    up(SDLK_RIGHT);
    EXPECT_EQ(keyRepeatAt, armed);
    testKeys[SDLK_LEFT] = 0;
    up(SDLK_LEFT);
    EXPECT_EQ(keyRepeatAt, NO_KEY_REPEAT);
    // Right is held again: the next pass sees it in the key state first.
    testKeys[SDLK_RIGHT] = 1;
    leftPressed = rightPressed = anyKeyPressed = false;
    menuRepeatArrows(armed + 5000);
    EXPECT_FALSE(rightPressed);
    testKeys[SDLK_RIGHT] = 0;
    up(SDLK_SPACE);  // other keys leave the repeat alone
    EXPECT_EQ(keyRepeatAt, NO_KEY_REPEAT);
}

// ---- Dirty rectangles -------------------------------------------------------

class DirtyTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        updateCalls = 0;
        updatedRects.clear();
    }
    static bool same(const SDL_Rect& r, int x, int y, int w, int h) {
        return r.x == x && r.y == y && r.w == w && r.h == h;
    }
};

TEST_F(DirtyTest, EmptyFrameMakesNoCall) {
    flushDirtyRects(screen);
    EXPECT_EQ(updateCalls, 0);
}

TEST_F(DirtyTest, DuplicatesAreKeptInOrder) {
    invalidateRect(10, 20, 32, 32);
    invalidateRect(10, 20, 32, 32);
    invalidateRect(0, 0, 640, 480);
    flushDirtyRects(screen);
    ASSERT_EQ(updateCalls, 1);
    ASSERT_EQ(updatedRects.size(), 3u);
    EXPECT_TRUE(same(updatedRects[0], 10, 20, 32, 32));
    EXPECT_TRUE(same(updatedRects[1], 10, 20, 32, 32));
    EXPECT_TRUE(same(updatedRects[2], 0, 0, 640, 480));
}

TEST_F(DirtyTest, RectanglesAreClippedToTheWindow) {
    invalidateRect(-10, -5, 32, 32);
    invalidateRect(620, 470, 32, 32);
    invalidateRect(700, 10, 32, 32);   // wholly outside: dropped
    invalidateRect(10, -40, 32, 32);   // wholly above: dropped
    invalidateRect(5, 5, 0, 10);       // empty: dropped
    invalidateRect(-100000, -100000, 200000, 200000);
    ASSERT_EQ(dirtyRects.count, 3);
    EXPECT_TRUE(same(dirtyRects.rects[0], 0, 0, 22, 27));
    EXPECT_TRUE(same(dirtyRects.rects[1], 620, 470, 20, 10));
    EXPECT_TRUE(same(dirtyRects.rects[2], 0, 0, 640, 480));
}

TEST_F(DirtyTest, ListThatNobodyFlushesStaysBoundedAndCoversEverything) {
    for (int i = 0; i < 3 * DIRTY_RECTS_MAX; ++i) invalidateRect(i % 600, i % 440, 32, 32);
    ASSERT_LE(dirtyRects.count, DIRTY_RECTS_MAX);
    EXPECT_LE(dirtyRects.capacity, DIRTY_RECTS_MAX);
    bool whole = false;
    for (int i = 0; i < dirtyRects.count; ++i)
        whole = whole || same(dirtyRects.rects[i], 0, 0, SCREEN_W, SCREEN_H);
    EXPECT_TRUE(whole);
}

TEST_F(DirtyTest, ListIsEmptyAfterFlushingHundreds) {
    for (int i = 0; i < 700; ++i) invalidateRect(i % 600, i % 440, 32, 32);
    flushDirtyRects(screen);
    ASSERT_EQ(updateCalls, 1);
    EXPECT_EQ(updatedRects.size(), 700u);
    EXPECT_EQ(dirtyRects.count, 0);
    EXPECT_GE(dirtyRects.capacity, 700);  // storage kept for the next frame
    flushDirtyRects(screen);
    EXPECT_EQ(updateCalls, 1);
}

// Rectangles sent straight to the window's own surface (SDL 2's, beneath the
// display library; its dummy driver keeps one in memory as X keeps a window).
class DirectPresentTest : public DirtyTest {
protected:
    void SetUp() override {
        DirtyTest::SetUp();
        SDL_FillRect(screen, nullptr, 0);
        clearDirtyRects();
    }
    void TearDown() override {
        // The dummy driver keeps the full screen's size for the window's
        // surface after going back: a new mode gives a window like the first.
        if (screen->flags & SDL_FULLSCREEN) {
            SDL_WM_ToggleFullScreen(screen);
            screen = SDL_SetVideoMode(SCREEN_W, SCREEN_H, 32, SDL_SWSURFACE);
        }
        closeDirectPresent();
        DirtyTest::TearDown();
    }
    static void paintScreen(uint32_t colour) {
        SDL_FillRect(screen, nullptr, colour);
    }
    // The window's pixels that differ from the screen surface's.
    static int pixelsUnlikeTheScreen(int w = SCREEN_W, int h = SCREEN_H) {
        WindowPixels window;
        if (!directWindowPixels(window) || window.w != w || window.h != h) return -1;
        int unlike = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                unlike += window.pixels[y * window.pitch / 4 + x] !=
                          static_cast<const uint32_t*>(screen->pixels)[y * screen->pitch / 4 + x];
        return unlike;
    }
    static uint32_t windowPixel(int x, int y) {
        WindowPixels window;
        if (!directWindowPixels(window)) return 0xDEADBEEF;
        return window.pixels[y * window.pitch / 4 + x];
    }
};

TEST_F(DirectPresentTest, MarkedRectanglesAloneGoStraightToTheWindow) {
    ASSERT_TRUE(openDirectPresent(screen));
    paintScreen(0x00102030);
    invalidateRect(5, 5, 10, 10);  // the first frame goes out whole all the same
    flushDirtyRects(screen);
    EXPECT_TRUE(presentedDirectly());
    EXPECT_EQ(pixelsUnlikeTheScreen(), 0);

    struct Area {
        int x, y, w, h;
    };
    const Area marked[] = {
        {10, 20, 32, 32}, {26, 36, 32, 32},  // overlapping
        {620, 470, 40, 40},                  // over the right and bottom edges
        {-8, 100, 16, 3},                    // over the left edge
        {0, 0, 640, 1},                      // one whole row
    };
    paintScreen(0x00FFEEDD);
    for (const Area& a : marked) invalidateRect(a.x, a.y, a.w, a.h);
    flushDirtyRects(screen);
    EXPECT_EQ(updateCalls, 0);  // nothing through the display library
    int inside = 0;
    for (int y = 0; y < SCREEN_H; ++y)
        for (int x = 0; x < SCREEN_W; ++x) {
            bool in = false;
            for (const Area& a : marked) in = in || (x >= a.x && x < a.x + a.w && y >= a.y && y < a.y + a.h);
            inside += in;
            ASSERT_EQ(windowPixel(x, y), in ? 0x00FFEEDDu : 0x00102030u) << x << "," << y;
        }
    EXPECT_EQ(inside, 32 * 32 * 2 - 16 * 16 + 20 * 10 + 8 * 3 + 640);
}

TEST_F(DirectPresentTest, FullScreenGoesThroughTheLibraryTheWholeWindowFirst) {
    ASSERT_TRUE(openDirectPresent(screen));
    paintScreen(0x00010203);
    invalidateRect(0, 0, SCREEN_W, SCREEN_H);
    flushDirtyRects(screen);
    ASSERT_TRUE(presentedDirectly());

    ASSERT_EQ(SDL_WM_ToggleFullScreen(screen), 1);
    SDL_PumpEvents();
    paintScreen(0x00040506);
    invalidateRect(1, 2, 3, 4);
    flushDirtyRects(screen);
    EXPECT_FALSE(presentedDirectly());
    ASSERT_EQ(updateCalls, 1);
    ASSERT_EQ(updatedRects.size(), 1u);
    EXPECT_TRUE(same(updatedRects[0], 0, 0, SCREEN_W, SCREEN_H));
    invalidateRect(1, 2, 3, 4);
    flushDirtyRects(screen);
    ASSERT_EQ(updateCalls, 2);
    ASSERT_EQ(updatedRects.size(), 1u);
    EXPECT_TRUE(same(updatedRects[0], 1, 2, 3, 4));

}

TEST_F(DirectPresentTest, AnExposeSendsTheWholeWindow) {
    ASSERT_TRUE(openDirectPresent(screen));
    invalidateRect(0, 0, SCREEN_W, SCREEN_H);
    flushDirtyRects(screen);
    paintScreen(0x00ABCDEF);
    SDL_Event expose;
    std::memset(&expose, 0, sizeof expose);
    expose.type = SDL_VIDEOEXPOSE;
    handleEvent(expose);
    EXPECT_EQ(pixelsUnlikeTheScreen(), 0);
    EXPECT_EQ(updateCalls, 0);
}

TEST_F(DirectPresentTest, ClosedEverythingGoesThroughTheLibrary) {
    ASSERT_TRUE(openDirectPresent(screen));
    closeDirectPresent();
    invalidateRect(1, 2, 3, 4);
    flushDirtyRects(screen);
    EXPECT_FALSE(presentedDirectly());
    EXPECT_EQ(updateCalls, 1);
}

// The keyboard reaches the tick only through the input frame: each player's
// bound keys become its intent bits, F2 the round flag, and nothing else counts.
TEST_F(GameTest, InputFrameFromTheKeyboard) {
    startPlayers();
    for (int i = 0; i < PLAYER_COUNT_MAX; ++i) {
        const int32_t* k = DEFAULT_KEY_BINDINGS.keys[i];
        players[i].setKeys(k[KEY_LEFT], k[KEY_RIGHT], k[KEY_UP], k[KEY_DOWN], k[KEY_FIRE]);
    }
    testKeys[SDLK_LEFT] = testKeys[SDLK_RCTRL] = 1;  // player 1: left and fire
    testKeys[SDLK_s] = 1;                            // player 2: down
    testKeys[SDLK_F2] = 1;
    testKeys[SDLK_z] = 1;  // bound to nobody
    InputFrame frame;
    buildInputFrame(frame);
    EXPECT_EQ(frame.intents[0], INTENT_LEFT | INTENT_FIRE);
    EXPECT_EQ(frame.intents[1], INTENT_DOWN);
    EXPECT_EQ(frame.intents[2], 0);
    EXPECT_EQ(frame.intents[3], 0);
    EXPECT_TRUE(frame.nextRound);

    // A player rebound for the round reads its new keys.
    players[2].setKeys(SDLK_z, 0, 0, 0, 0);
    buildInputFrame(frame);
    EXPECT_EQ(frame.intents[2], INTENT_LEFT);
}
