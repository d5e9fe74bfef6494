// Long demonstration matches played twice on the real pictures, once with the
// whole board copied under every frame and every flame segment painted, and
// once restoring only the places painted since the last frame and painting
// each piece of the flame sheet once on each cell. A simulated display receives exactly what the
// main loop sends (the dirty rectangles, and the whole surface on an expose);
// both ways must show the same pixels after every pass, and the screen
// surface must be the same whole picture whenever the whole of it is sent.
// Each way plays in a game folder of its own (its kept matches go there), so
// that tests running at the same time never share a folder they write to.
#include <gtest/gtest.h>
#include <SDL/SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "../unit/fresh_state.h"
#include "assets/assets.h"
#include "core/dirty.h"
#include "core/input.h"
#include "core/random.h"
#include "core/state.h"
#include "entities/bomb.h"
#include "match/match.h"
#include "match/round.h"
#include "menu/menu.h"
#include "net/rollback.h"
#include "render/changes.h"
#include "render/frame.h"
#include "shell/input.h"
#include "shell/loop.h"

namespace {

Uint8 keys[SDLK_LAST];

// What a press or a held key does at the end of a given pass.
struct Step {
    int pass;
    SDLKey key;
    enum { PRESS, HOLD, RELEASE, EXPOSE } what;
};

struct Playback {
    std::vector<uint64_t> shown;      // the simulated display after each pass
    std::vector<uint64_t> surface;    // the screen surface after each pass
    std::vector<bool> wholeSent;      // the whole window went out in that pass
    int tileSwitches = 0;
    int tablesShown = 0;
    int attractPasses = 0;
    int playPasses = 0;
    int firstPlayPass = -1;      // the first pass of play
    int lastPlayStart = -1;      // the first pass of the last stretch of play
    int heldArrowMenuPasses = 0; // menu passes with Left or Right held
};

// Four independent lanes over 64-bit words, so that a frame hashes quickly.
uint64_t hashPixels(const uint32_t* px, size_t count) {
    const uint64_t* w = reinterpret_cast<const uint64_t*>(px);
    const size_t n = count / 2;
    uint64_t h[4] = {1, 2, 3, 4};
    for (size_t i = 0; i + 3 < n; i += 4)
        for (int k = 0; k < 4; ++k) h[k] = (h[k] ^ w[i + k]) * 0x9E3779B97F4A7C15ull + (h[k] >> 29);
    return h[0] ^ (h[1] * 3) ^ (h[2] * 5) ^ (h[3] * 7);
}

// The screen surface's pixels: a 640 x 480 software surface without padding.
const uint32_t* surfacePixels() { return static_cast<const uint32_t*>(screen->pixels); }

void sendArea(std::vector<uint32_t>& display, const uint32_t* from, const SDL_Rect& r) {
    for (int y = r.y; y < r.y + r.h; ++y)
        std::memcpy(&display[y * SCREEN_W + r.x], &from[y * SCREEN_W + r.x], r.w * 4);
}

void pressKey(SDLKey key) {
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    handleEvent(event);
}

// The main loop's passes, with the display simulated instead of presented.
Playback play(bool wholeBoard, const std::vector<Step>& script, int passes) {
    restoreWholeBoard = wholeBoard;
    paintEveryFlame = wholeBoard;
    freshProcessState();
    forgetBoardCache();
    SDL_FillRect(screen, nullptr, 0);
    clearDirtyRects();
    std::memset(keys, 0, sizeof keys);
    keyState = keys;
    fitSetIndices();
    seedGameRandom(20261218);
    // Short rounds, so that many results tables come up.
    settings.lives = 1;
    settings.bonusChance = 60;

    Playback run;
    std::vector<uint32_t> display(SCREEN_W * SCREEN_H, 0);
    size_t next = 0;
    bool prevMenuActive = false;
    int lastTileSet = settings.tileSet;
    for (int pass = 0; pass < passes; ++pass) {
        const bool m = menuActive;
        if (m != prevMenuActive) invalidateRect(0, 0, SCREEN_W, SCREEN_H);
        buildInputFrame(inputFrame);
        if (m) {
            // The menus repeat a held arrow by the clock, not by the pass, so a
            // script holding one there would differ with each way's speed.
            if (keys[SDLK_LEFT] || keys[SDLK_RIGHT]) ++run.heldArrowMenuPasses;
            menuFrame();
            if (idleFrames > 499) ++run.attractPasses;
        } else {
            if (run.firstPlayPass < 0) run.firstPlayPass = pass;
            if (prevMenuActive || pass == 0) run.lastPlayStart = pass;
            gameTick();
            renderFrame();
            ++run.playPasses;
        }
        const uint32_t* now = surfacePixels();
        bool whole = false;
        for (int i = 0; i < dirtyRects.count; ++i) {
            const SDL_Rect& r = dirtyRects.rects[i];
            if (r.x == 0 && r.y == 0 && r.w == SCREEN_W && r.h == SCREEN_H) whole = true;
            sendArea(display, now, r);
        }
        clearDirtyRects();
        if (!roundActive) ++run.tablesShown;
        if (settings.tileSet != lastTileSet) ++run.tileSwitches, lastTileSet = settings.tileSet;

        leftPressed = rightPressed = escapePressed = returnPressed = anyKeyPressed = false;
        for (; next < script.size() && script[next].pass == pass; ++next) {
            const Step& s = script[next];
            switch (s.what) {
            case Step::PRESS: pressKey(s.key); break;
            case Step::HOLD:
                // On a menu page a held arrow would repeat by the clock, and
                // the two playbacks must see the same passes: it is pressed once.
                if (!menuActive) keys[s.key] = 1;
                pressKey(s.key);
                break;
            case Step::RELEASE: keys[s.key] = 0; break;
            case Step::EXPOSE: {
                // The whole surface goes out, as SDL_Flip does on an expose.
                SDL_Rect all = {0, 0, SCREEN_W, SCREEN_H};
                sendArea(display, now, all);
                whole = true;
                break;
            }
            }
        }
        run.shown.push_back(hashPixels(display.data(), display.size()));
        run.surface.push_back(hashPixels(now, SCREEN_W * SCREEN_H));
        run.wholeSent.push_back(whole);
        prevMenuActive = m;
        if (quitRequested) break;
    }
    restoreWholeBoard = false;
    paintEveryFlame = false;
    return run;
}

bool openGame() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    screen = SDL_SetVideoMode(SCREEN_W, SCREEN_H, 32, SDL_SWSURFACE);
    if (!screen || screen->pitch != SCREEN_W * 4 || !loadAssets()) return false;
    fontSheet = loadImage("gfx/font.bmp");
    selectSheet = loadImage("gfx/select.bmp");
    logoSheet = loadImage("gfx/logo.bmp");
    return fontSheet && selectSheet && logoSheet && tileSetSheets.size() >= 2;
}

// Each way runs in a child process of its own, so both start from the same
// fresh state; the child sends back its counters and the hashes of each pass.
struct Child {
    pid_t pid;
    int fd;
};

Child startPlayback(bool wholeBoard, const std::vector<Step>& script, int passes, const std::string& folder) {
    int fds[2];
    if (pipe(fds) != 0) return {-1, -1};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Playback run;
        const int32_t opened = chdir(folder.c_str()) == 0 && openGame() ? 1 : 0;
        if (opened) run = play(wholeBoard, script, passes);
        auto put = [&](const void* data, size_t size) {
            const char* p = static_cast<const char*>(data);
            while (size > 0) {
                const ssize_t n = write(fds[1], p, size);
                if (n <= 0) _exit(3);
                p += n;
                size -= static_cast<size_t>(n);
            }
        };
        const int32_t head[9] = {opened,           static_cast<int32_t>(run.shown.size()),
                                 run.tileSwitches, run.tablesShown,
                                 run.attractPasses, run.playPasses,
                                 run.firstPlayPass, run.lastPlayStart,
                                 run.heldArrowMenuPasses};
        put(head, sizeof head);
        put(run.shown.data(), run.shown.size() * 8);
        put(run.surface.data(), run.surface.size() * 8);
        for (bool w : run.wholeSent) {
            const char c = w ? 1 : 0;
            put(&c, 1);
        }
        close(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    return {pid, fds[0]};
}

bool finishPlayback(Child child, Playback& run) {
    if (child.pid < 0) return false;
    auto get = [&](void* data, size_t size) {
        char* p = static_cast<char*>(data);
        while (size > 0) {
            const ssize_t n = read(child.fd, p, size);
            if (n <= 0) return false;
            p += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    };
    int32_t head[9] = {};
    bool ok = get(head, sizeof head) && head[0] == 1;
    if (ok) {
        run.shown.resize(head[1]);
        run.surface.resize(head[1]);
        run.tileSwitches = head[2];
        run.tablesShown = head[3];
        run.attractPasses = head[4];
        run.playPasses = head[5];
        run.firstPlayPass = head[6];
        run.lastPlayStart = head[7];
        run.heldArrowMenuPasses = head[8];
        ok = get(run.shown.data(), run.shown.size() * 8) && get(run.surface.data(), run.surface.size() * 8);
        std::vector<char> whole(head[1]);
        ok = ok && get(whole.data(), whole.size());
        for (char c : whole) run.wholeSent.push_back(c != 0);
    }
    close(child.fd);
    int status = 0;
    waitpid(child.pid, &status, 0);
    return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A game folder of one's own: the pictures and sounds of the folder the test
// runs in, and room for what the game writes (replays/). Empty on failure.
std::string privateGameFolder() {
    namespace fs = std::filesystem;
    char name[] = "/tmp/vorteling-display-XXXXXX";
    if (!mkdtemp(name)) return {};
    std::error_code error;
    const fs::path from = fs::current_path(error);
    for (const char* data : {"gfx", "sfx"}) {
        fs::create_directory_symlink(from / data, fs::path(name) / data, error);
        if (error) return {};
    }
    return name;
}

void at(std::vector<Step>& script, int pass, SDLKey key, decltype(Step::PRESS) what = Step::PRESS) {
    script.push_back({pass, key, what});
}

}  // namespace

TEST(DisplayTest, RestoringOnlyPaintedPlacesShowsTheSamePixels) {
    std::vector<Step> script;
    int p = 0;
    // Attract mode first, then the main menu woken by a key, the cursor moved.
    p = 700;
    at(script, p, SDLK_SPACE);
    at(script, p += 30, SDLK_DOWN);
    at(script, p += 30, SDLK_DOWN);
    at(script, p += 30, SDLK_UP);
    at(script, p += 30, SDLK_UP);
    at(script, p += 40, SDLK_RETURN);  // "Nowa gra": the options page
    for (int i = 0; i < 13; ++i) at(script, p += 6, SDLK_DOWN);  // the tile set row
    for (int i = 0; i < 5; ++i) at(script, p += 90, SDLK_RIGHT);  // switch tile sets
    at(script, p += 50, SDLK_UP, Step::EXPOSE);
    at(script, p += 3, SDLK_UP);
    at(script, p += 3, SDLK_UP);
    for (int i = 0; i < 6; ++i) at(script, p += 3, SDLK_DOWN);  // the cursor on "Graj", the last row
    at(script, p += 30, SDLK_RETURN);  // play: player 1 is the human
    const int playFrom = p + 2;  // the next pass takes the key, the one after plays
    // Walk about and lay bombs for a while.
    const SDLKey walk[] = {SDLK_RIGHT, SDLK_DOWN, SDLK_LEFT, SDLK_UP};
    for (int k = 0; k < 16; ++k) {
        at(script, p += 20, walk[k % 4], Step::HOLD);
        at(script, p += 45, walk[k % 4], Step::RELEASE);
        if (k % 3 == 0) at(script, p += 2, SDLK_RCTRL, Step::HOLD), at(script, p += 3, SDLK_RCTRL, Step::RELEASE);
    }
    at(script, p += 200, SDLK_UP, Step::EXPOSE);
    at(script, p += 900, SDLK_F2, Step::HOLD);  // a next round after a table, if one came
    at(script, p += 5, SDLK_F2, Step::RELEASE);
    at(script, p += 300, SDLK_ESCAPE);  // the match goes on as a demonstration behind the menu
    at(script, p += 40, SDLK_DOWN);
    at(script, p += 30, SDLK_RETURN);  // the keys page
    at(script, p += 60, SDLK_DOWN);
    at(script, p += 60, SDLK_UP);
    at(script, p += 30, SDLK_RETURN);  // "Powrot": the main menu, the cursor on the keys page's row
    at(script, p += 700, SDLK_UP, Step::EXPOSE);  // in attract mode again
    at(script, p += 1000, SDLK_SPACE);
    at(script, p += 50, SDLK_UP);
    at(script, p += 50, SDLK_RETURN);  // "Nowa gra"
    for (int i = 0; i < 13; ++i) at(script, p += 4, SDLK_DOWN);
    at(script, p += 40, SDLK_RIGHT);
    for (int i = 0; i < 4; ++i) at(script, p += 4, SDLK_DOWN);
    at(script, p += 30, SDLK_RETURN);  // play again, the human standing idle
    const int playAgainFrom = p + 2;
    // Then a long match: many rounds, each ending in a table until F2.
    const int passes = p + 9000;
    for (int next = p + 300; next + 5 < passes; next += 300) {
        at(script, next, SDLK_F2, Step::HOLD);
        at(script, next + 5, SDLK_F2, Step::RELEASE);
    }

    // Both ways at once, each in its own process and its own folder.
    const std::string wholeFolder = privateGameFolder();
    const std::string partFolder = privateGameFolder();
    ASSERT_FALSE(wholeFolder.empty() || partFolder.empty()) << "no folder of its own (run from the game folder)";
    const Child wholeChild = startPlayback(true, script, passes, wholeFolder);
    const Child partChild = startPlayback(false, script, passes, partFolder);
    Playback before;
    Playback after;
    const bool wholeOk = finishPlayback(wholeChild, before);
    const bool partOk = finishPlayback(partChild, after);
    std::error_code error;
    std::filesystem::remove_all(wholeFolder, error);
    std::filesystem::remove_all(partFolder, error);
    ASSERT_TRUE(wholeOk && partOk) << "a playback did not finish (run from the game folder)";

    ASSERT_EQ(before.shown.size(), after.shown.size());
    EXPECT_GT(before.tileSwitches, 3);
    EXPECT_GT(before.tablesShown, 50);
    EXPECT_GT(before.attractPasses, 1000);
    EXPECT_GT(before.playPasses, 1000);
    // The walk and the bombs are the human's match, not moves in the options page.
    EXPECT_EQ(before.firstPlayPass, playFrom);
    EXPECT_EQ(before.lastPlayStart, playAgainFrom);
    EXPECT_EQ(before.heldArrowMenuPasses, 0);
    int wholeSends = 0;
    for (size_t i = 0; i < before.shown.size(); ++i) {
        ASSERT_EQ(before.wholeSent[i], after.wholeSent[i]) << "pass " << i;
        if (before.wholeSent[i]) ++wholeSends;
        ASSERT_EQ(before.shown[i], after.shown[i]) << "the display differs after pass " << i;
        // Every pixel that changed went out in a rectangle: the display shows
        // the whole picture of the surface.
        ASSERT_EQ(after.shown[i], after.surface[i]) << "a change was not sent in pass " << i;
        // The surface holds the whole picture, not only the sent parts.
        ASSERT_EQ(before.surface[i], after.surface[i]) << "the screen surface differs after pass " << i;
    }
    EXPECT_GT(wholeSends, 10);
}

namespace {

// Runs `work` in a child process (a fresh game state) and hands back the
// numbers it gave; empty when the child failed.
std::vector<uint64_t> inChild(const std::function<std::vector<uint64_t>()>& work) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::vector<uint64_t> out = work();
        const uint64_t n = out.size();
        if (write(fds[1], &n, 8) != 8) _exit(3);
        const char* p = reinterpret_cast<const char*>(out.data());
        size_t left = out.size() * 8;
        while (left > 0) {
            const ssize_t w = write(fds[1], p, left);
            if (w <= 0) _exit(3);
            p += w;
            left -= static_cast<size_t>(w);
        }
        _exit(0);
    }
    close(fds[1]);
    std::vector<uint64_t> in;
    uint64_t n = 0;
    if (read(fds[0], &n, 8) == 8) {
        in.resize(n);
        char* p = reinterpret_cast<char*>(in.data());
        size_t left = n * 8;
        while (left > 0) {
            const ssize_t r = read(fds[0], p, left);
            if (r <= 0) break;
            p += r;
            left -= static_cast<size_t>(r);
        }
        if (left > 0) in.clear();
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) in.clear();
    return in;
}

// 200 bombs of many powers among the blocks go off together; the frames
// until the last flame is out. First the number of flame segments, then each
// frame's picture.
std::vector<uint64_t> massExplosion(bool everyFlame) {
    std::vector<uint64_t> out;
    if (!openGame()) return out;
    paintEveryFlame = everyFlame;
    freshProcessState();
    fitSetIndices();
    forgetBoardCache();
    seedGameRandom(4242);
    settings.cpuPlayerCount = 4;
    menuActive = false;
    newRound();
    int laid = 0;
    for (int r = 1; r < BOARD_ROWS - 1 && laid < 200; ++r)
        for (int c = 1; c < BOARD_COLS - 1 && laid < 200; ++c) {
            if (tileMap[r][c] == CELL_WALL || (tileMap[r][c] == CELL_BLOCK && (r * 7 + c) % 3 != 0)) continue;
            tileMap[r][c] = CELL_EMPTY;
            bombList.push_back(Bomb(nullptr, c * TILE_SIZE, r * TILE_SIZE, 1 + (r * 3 + c) % 7, 0, 26));
            ++laid;
        }
    gameTick();
    uint64_t segments = 0;
    for (const Bomb& b : bombList) segments += b.flames.size();
    out.push_back(segments);
    for (int frame = 0; frame < 200 && !bombList.empty(); ++frame) {
        renderFrame();
        clearDirtyRects();
        out.push_back(hashPixels(surfacePixels(), SCREEN_W * SCREEN_H));
        gameTick();
    }
    return out;
}

}  // namespace

TEST(DisplayTest, EachFlamePieceOnceOnACellShowsTheSamePixelsAsEverySegment) {
    const std::vector<uint64_t> every = inChild([] { return massExplosion(true); });
    const std::vector<uint64_t> once = inChild([] { return massExplosion(false); });
    ASSERT_FALSE(every.empty()) << "the explosion did not run (run from the game folder)";
    ASSERT_EQ(every.size(), once.size());
    EXPECT_GT(every[0], 1500u);  // segments, many of them on the same cells
    EXPECT_GT(every.size(), 20u);  // frames while the flames burn down the sheet
    for (size_t i = 1; i < every.size(); ++i) ASSERT_EQ(every[i], once[i]) << "frame " << i;
}

namespace {

// An all-CPU match whose state is put back every 40 ticks to a copy kept 25
// ticks before (as a corrected state is shown at the next frame), each frame
// sent to a simulated display only through the marked rectangles. With
// `markChanges` the difference between the match as shown and the one put
// back is marked (markMatchChanges). First the frames in which the display
// did not show the surface's whole picture, then the number of put-backs.
std::vector<uint64_t> putBackMatch(bool markChanges) {
    std::vector<uint64_t> out;
    if (!openGame()) return out;
    freshProcessState();
    fitSetIndices();
    forgetBoardCache();
    seedGameRandom(777);
    settings.cpuPlayerCount = 4;
    settings.lives = 1;
    settings.bonusChance = 60;
    menuActive = false;
    std::memset(keys, 0, sizeof keys);
    keyState = keys;
    newRound();
    std::vector<uint32_t> display(SCREEN_W * SCREEN_H, 0);
    std::vector<Match> kept;
    uint64_t differing = 0, putBacks = 0;
    for (int t = 0; t < 3000; ++t) {
        kept.push_back(liveMatch);
        if (kept.size() > 26) kept.erase(kept.begin());
        if (t % 40 == 39) {
            const Match shown = liveMatch;
            liveMatch = kept.front();
            if (markChanges) markMatchChanges(shown, liveMatch);
            ++putBacks;
        }
        buildInputFrame(inputFrame);
        inputFrame.nextRound = true;
        gameTick();
        renderFrame();
        const uint32_t* now = surfacePixels();
        for (int i = 0; i < dirtyRects.count; ++i) sendArea(display, now, dirtyRects.rects[i]);
        clearDirtyRects();
        if (std::memcmp(display.data(), now, display.size() * 4) != 0) ++differing;
    }
    out.push_back(differing);
    out.push_back(putBacks);
    return out;
}

}  // namespace

TEST(DisplayTest, AMatchPutBackShowsAtTheNextFrameWithItsChangesMarked) {
    const std::vector<uint64_t> marked = inChild([] { return putBackMatch(true); });
    const std::vector<uint64_t> unmarked = inChild([] { return putBackMatch(false); });
    ASSERT_EQ(marked.size(), 2u) << "the match did not run (run from the game folder)";
    ASSERT_EQ(unmarked.size(), 2u);
    EXPECT_EQ(marked[1], 75u);
    EXPECT_EQ(marked[0], 0u) << "frames whose changes did not all go out";
    // Without the marks the display falls behind: the test sees the difference.
    EXPECT_GT(unmarked[0], 20u);
}

namespace {

// A tick of the rolled-back match: the rollback's intents by slot, a new
// round whenever one has ended, and the tick's report presented (marked).
void rolledTick(void*, uint32_t, const RollbackInput& input, bool) {
    std::memcpy(inputFrame.intents, input.intents, sizeof inputFrame.intents);
    inputFrame.nextRound = true;
    presentReport(reportedTick(false));
}

// A network match as one machine plays it: slots 0 and 1 are this machine's
// and another's human players, whose intents change at random, 2 and 3 CPU
// players; the other machine's intents come 0 to 9 ticks late, so that the
// rollback corrects often. Each pass runs a tick and draws a frame, sent to a
// simulated display only through the marked rectangles; every 25 passes the
// surface is also drawn afresh, whole, and compared. With `markCorrections`
// a pass marks what its correction changed (advanceMarkingCorrections), else
// it only runs the rollback. Out: the frames in which the display did not
// show the surface, the fresh draws that differed from the frame before
// them, the corrections made, and the median share of the window (in
// thousandths) that a frame after a correction sent.
std::vector<uint64_t> rolledBackMatch(bool markCorrections) {
    std::vector<uint64_t> out;
    if (!openGame()) return out;
    freshProcessState();
    fitSetIndices();
    forgetBoardCache();
    seedGameRandom(4242);
    settings.playerCount = 4;
    settings.cpuPlayerCount = 2;
    settings.lives = 1;
    settings.bonusChance = 60;
    menuActive = false;
    std::memset(keys, 0, sizeof keys);
    keyState = keys;
    newRound();
    static Rollback* const r = new Rollback();
    const uint8_t owner[PLAYER_COUNT_MAX] = {0, 1, 0xFF, 0xFF};
    rollbackStart(*r, 2, owner);
    const RollbackHooks hooks{nullptr, rolledTick, nullptr};
    struct Late {
        uint32_t tick;
        int due;
        uint8_t intents[PLAYER_COUNT_MAX];
    };
    std::vector<Late> late;
    std::mt19937 rng(99);
    const uint8_t choices[] = {0, INTENT_LEFT, INTENT_RIGHT, INTENT_UP, INTENT_DOWN, INTENT_FIRE, INTENT_UP | INTENT_FIRE};
    uint8_t wish[2] = {0, 0};
    uint32_t planned = 0;
    std::vector<uint32_t> display(SCREEN_W * SCREEN_H, 0);
    std::vector<uint32_t> before(SCREEN_W * SCREEN_H);
    uint64_t unsent = 0, unlike = 0;
    std::vector<uint64_t> shares;
    std::vector<char> covered(SCREEN_W * SCREEN_H);
    for (int pass = 0; pass < 2500; ++pass) {
        const uint32_t corrections = r->stats.rollbacks;
        if (r->present >= planned) {
            const uint32_t t = planned++;
            for (uint8_t& w : wish)
                if (rng() % 5 == 0) w = choices[rng() % sizeof choices];
            const uint8_t mine[PLAYER_COUNT_MAX] = {wish[0], 0, 0, 0};
            rollbackKnow(*r, 0, t, mine, 0);
            late.push_back(Late{t, pass + static_cast<int>(rng() % 10), {0, wish[1], 0, 0}});
        }
        for (size_t i = 0; i < late.size();)
            if (late[i].due <= pass) {
                rollbackKnow(*r, 1, late[i].tick, late[i].intents, 0);
                late.erase(late.begin() + static_cast<long>(i));
            } else {
                ++i;
            }
        if (markCorrections)
            advanceMarkingCorrections(*r, hooks, 1);
        else
            rollbackAdvance(*r, hooks, 1);
        renderFrame();
        const uint32_t* now = surfacePixels();
        for (int i = 0; i < dirtyRects.count; ++i) sendArea(display, now, dirtyRects.rects[i]);
        if (r->stats.rollbacks != corrections) {
            std::fill(covered.begin(), covered.end(), 0);
            for (int i = 0; i < dirtyRects.count; ++i) {
                const ScreenRect& d = dirtyRects.rects[i];
                for (int y = d.y; y < d.y + d.h; ++y) std::fill_n(&covered[y * SCREEN_W + d.x], d.w, 1);
            }
            shares.push_back(static_cast<uint64_t>(std::count(covered.begin(), covered.end(), 1)) * 1000 /
                             covered.size());
        }
        clearDirtyRects();
        if (std::memcmp(display.data(), now, display.size() * 4) != 0) ++unsent;
        if (pass % 25 == 24) {
            std::memcpy(before.data(), now, before.size() * 4);
            restoreWholeBoard = true;
            renderFrame();
            restoreWholeBoard = false;
            clearDirtyRects();
            if (std::memcmp(before.data(), surfacePixels(), before.size() * 4) != 0) ++unlike;
            std::memcpy(display.data(), surfacePixels(), display.size() * 4);
        }
    }
    out.push_back(unsent);
    out.push_back(unlike);
    out.push_back(r->stats.rollbacks);
    std::nth_element(shares.begin(), shares.begin() + shares.size() / 2, shares.end());
    out.push_back(shares.empty() ? 1000 : shares[shares.size() / 2]);
    return out;
}

}  // namespace

TEST(DisplayTest, ACorrectionOfTheRollbackShowsTheCorrectedPictureWithOnlyItsChangesMarked) {
    const std::vector<uint64_t> marked = inChild([] { return rolledBackMatch(true); });
    const std::vector<uint64_t> unmarked = inChild([] { return rolledBackMatch(false); });
    ASSERT_EQ(marked.size(), 4u) << "the match did not run (run from the game folder)";
    ASSERT_EQ(unmarked.size(), 4u);
    EXPECT_GT(marked[2], 300u);  // corrections
    EXPECT_EQ(marked[2], unmarked[2]);
    EXPECT_EQ(marked[0], 0u) << "frames whose corrected picture did not all go out";
    EXPECT_EQ(marked[1], 0u) << "frames unlike a fresh whole drawing of the same match";
    // A correction sends what it changed: a small part of the window.
    EXPECT_LT(marked[3], 100u) << "thousandths of the window";
    // Without the marks the display falls behind: the test sees the difference.
    EXPECT_GT(unmarked[0], 20u);
}
