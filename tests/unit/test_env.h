// Shared set-up of the unit tests: SDL with its dummy drivers, a 640 x 480
// software screen, and small synthetic sheets in every surface table, so that
// tests do not depend on the generated art.
#pragma once

#include <gtest/gtest.h>
#include <SDL/SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "core/dirty.h"
#include "core/state.h"
#include "match/round.h"

// Opens SDL and the screen once per test binary and fills the asset tables
// with plain synthetic surfaces (no magenta, so every pixel shows).
void ensureTestSdl();

// A surface in the screen's format, filled with one colour.
SDL_Surface* makeSheet(int w, int h, Uint8 r = 40, Uint8 g = 80, Uint8 b = 120);

// Reads the pixel at (x, y) of a 32-bit surface as r, g, b.
void readPixel(SDL_Surface* s, int x, int y, Uint8& r, Uint8& g, Uint8& b);

// Writes a whole file (fails the test when it cannot be created) / reads one
// (empty when it cannot be opened).
void writeTestFile(const char* path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readTestFile(const char* path);

// The key-state array the players read during the tests.
extern Uint8 testKeys[SDLK_LAST];

// A key going down as the main loop handles it: an SDL_KEYDOWN event through handleEvent.
void keyDownEvent(int sym, int mod = KMOD_NONE);

// Sets an environment variable (or, with null, removes it) for one scope
// and puts the old value back at its end.
struct EnvValue {
    std::string name;
    bool had;
    std::string old;
    EnvValue(const char* name, const char* value);
    ~EnvValue();
};

// The test's end of a network conversation: a UDP socket of its own on
// 127.0.0.1, on a port the system picks.
struct LoopbackUdp {
    int fd = -1;
    int port = 0;
    LoopbackUdp();
    ~LoopbackUdp();
    LoopbackUdp(const LoopbackUdp&) = delete;
    LoopbackUdp& operator=(const LoopbackUdp&) = delete;
    // To 127.0.0.1:toPort.
    void sendTo(int toPort, const uint8_t* data, size_t size);
    // One datagram if one is waiting, and the port it came from.
    bool receive(std::vector<uint8_t>& data, int& fromPort);
};

// A UDP port on 127.0.0.1 that was free a moment ago.
int freeLoopbackPort();

class Player;
// A human player's tick as the game runs it: the input frame is built from
// the test's key state first, then the player updates.
bool keyedUpdate(Player& p);

// Runs `step` (an update, say) as the game's tick runs it: what it reports,
// its sounds among them, is then played and shown.
template <typename Step>
auto heard(Step step) {
    TickReport report;
    TickReport* const outer = tickReport;
    tickReport = &report;
    auto result = step();
    tickReport = outer;
    presentReport(report);
    return result;
}

// Base fixture: fresh global state, empty dirty list, no keys held, the game
// generator seeded with 1, and a tick report of its own attached, so that
// what the entities do outside a tick is reported there (reported()).
class GameTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Board with a wall border and empty interior.
    static void emptyBoard();
    // Every player reset without a sheet and parked far off the board, out of
    // every flame and bonus.
    static void parkPlayers();
    // Every player reset with its own sheet, as at a round start, and the round running.
    static void startPlayers();
    // Rectangles marked for the screen so far.
    static std::vector<SDL_Rect> rects();
    // The fixture's report, attached as the tick report from SetUp on.
    static TickReport& fixtureReport();
    // The places and then the cells reported to it so far, as rectangles.
    static std::vector<SDL_Rect> reported();
    // Empties both the marked rectangles and the fixture's report.
    static void clearChanges();
};

// For tests of network play: only loopback addresses are reached (and games
// are looked for on 127.0.0.1), the network library is set up; at the end the
// session and the looking for games are closed.
class LoopbackNetTest : public GameTest {
protected:
    void SetUp() override;
    void TearDown() override;
};
