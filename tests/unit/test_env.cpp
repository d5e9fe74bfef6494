/*
 * Gives the tests a game that runs without asset files: plain coloured sheets and zeroed sound
 * clips stand in for the real ones, on SDL's dummy drivers unless the environment names others.
 * The first fixture to set up builds these once per process, and they are shared by all later
 * tests, while game state, keys, random seed and change reports are reset around each test. Two
 * global environments clean up when the binary ends. The network fixture adds ENet on top, and
 * small helpers cover files, environment variables and loopback UDP sockets.
 */
#include "test_env.h"
#include "fresh_state.h"

#include <enet/enet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "assets/assets.h"
#include "core/facts.h"
#include "core/random.h"
#include "net/discovery.h"
#include "net/session.h"
#include "replay/keep.h"
#include "players/player.h"
#include "render/frame.h"
#include "shell/input.h"
#include "shell/loop.h"
#include "shell/pads.h"

// Stands in for SDL's key array, indexed by key symbol: keyState points here, so a test holds a
// key down by setting its entry.
Uint8 testKeys[SDLK_LAST];

// Goes straight to handleEvent and not through SDL's queue, so the key has been handled when this
// returns. No release follows.
void keyDownEvent(int sym, int mod) {
    SDL_Event e = {};
    e.type = SDL_KEYDOWN;
    e.key.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = static_cast<SDLKey>(sym);
    e.key.keysym.mod = static_cast<SDLMod>(mod);
    handleEvent(e);
}

// The input frame is built first, so that keys changed since the last update count in this one.
bool keyedUpdate(Player& p) {
    buildInputFrame(inputFrame);
    return p.update();
}

// An empty vector leaves an empty file; the write is skipped then because data() may be null. A
// failed open fails the test but returns only from this helper.
void writeTestFile(const char* path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path, "wb");
    ASSERT_NE(f, nullptr) << path;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// A missing file and an empty one both give an empty vector.
std::vector<uint8_t> readTestFile(const char* path) {
    std::vector<uint8_t> out;
    FILE* f = std::fopen(path, "rb");
    if (!f) return out;
    // An int, because EOF must stay distinct from the byte 0xFF.
    int c;
    while ((c = std::fgetc(f)) != EOF) out.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return out;
}

// Takes its pixel format from the screen, which must therefore exist already. Magenta (255, 0,
// 255) is the transparent colour, so a sheet filled with it draws nothing. The caller owns the
// surface.
SDL_Surface* makeSheet(int w, int h, Uint8 r, Uint8 g, Uint8 b) {
    SDL_PixelFormat* f = screen->format;
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, f->BitsPerPixel, f->Rmask,
                                          f->Gmask, f->Bmask, f->Amask);
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, r, g, b));
    SDL_SetColorKey(s, SDL_SRCCOLORKEY, SDL_MapRGB(s->format, 255, 0, 255));
    return s;
}

void readPixel(SDL_Surface* s, int x, int y, Uint8& r, Uint8& g, Uint8& b) {
    // The pitch is in bytes and the pixels are 32 bits wide, hence the division by 4: with a pitch
    // of 384, pixel (5, 2) is at index 2 * 96 + 5 = 197. Other depths would be misread.
    Uint32 v = static_cast<Uint32*>(s->pixels)[y * (s->pitch / 4) + x];
    SDL_GetRGB(v, s->format, &r, &g, &b);
}

static SoundClip makeClip(int bytes) {
    SoundClip c;
    std::memset(&c, 0, sizeof c);
    // From calloc, to match the std::free in the tear-down below.
    c.buf = static_cast<Uint8*>(std::calloc(bytes, 1));
    c.len = bytes;
    c.len_cvt = bytes;
    return c;
}

static bool sdlReady = false;

// Frees the synthetic sheets and clips when the test binary ends, so that a
// leak checker sees only what the tests themselves left behind.
class SyntheticAssets : public ::testing::Environment {
public:
    void TearDown() override {
        if (!sdlReady) return;
        // Game state can still point at the sheets, as startPlayers hands them to the players, so
        // it is reset before they are freed.
        freshProcessState();
        for (std::vector<SDL_Surface*>* list :
             {&tileSetSheets, &playerSetSheets, &bombSheets, &bonusSetSheets}) {
            for (SDL_Surface* s : *list) SDL_FreeSurface(s);
            list->clear();
        }
        for (SDL_Surface*& s : playerSheets) SDL_FreeSurface(s), s = nullptr;
        for (SDL_Surface** s : {&explosionSheet, &kurapSheet, &kurabSheet, &auraSheet, &warningSheet,
                                &scoreSurface, &fontSheet, &selectSheet, &logoSheet})
            SDL_FreeSurface(*s), *s = nullptr;
        for (std::vector<SoundClip>* list : {&bombSounds, &bonusSounds}) {
            for (SoundClip& c : *list) std::free(c.buf);
            list->clear();
        }
        std::free(startSound.buf);
        startSound.buf = nullptr;
        // SDL_Quit frees the video surface itself, so screen is only set to null.
        SDL_Quit();
        screen = nullptr;
        sdlReady = false;
    }
};
// GoogleTest takes ownership of the environment and deletes it, so nothing here does.
static ::testing::Environment* const syntheticAssets =
    ::testing::AddGlobalTestEnvironment(new SyntheticAssets);

// The matches that tests start are kept in a folder of each test process's
// own, not in the game folder that tests running at the same time share.
static std::string privateReplayDir;
class PrivateReplayFolder : public ::testing::Environment {
public:
    void SetUp() override {
        // A writable array, because mkdtemp puts the folder's real name in place of the X's.
        char name[] = "/tmp/vorteling-unit-replays-XXXXXX";
        if (!mkdtemp(name)) std::abort();
        privateReplayDir = name;
        // Points into privateReplayDir's own buffer, so that string must not change while the
        // folder is in use.
        REPLAY_DIR = privateReplayDir.c_str();
    }
    void TearDown() override {
        // Keeping ends before its folder goes. The error_code form of remove_all reports a failure
        // without throwing out of the tear-down.
        stopKeeping();
        std::error_code error;
        std::filesystem::remove_all(privateReplayDir, error);
    }
};
// Environments are torn down in reverse order of registration, so this one stops the keeping
// before the other frees the sheets and quits SDL.
static ::testing::Environment* const privateReplayFolder =
    ::testing::AddGlobalTestEnvironment(new PrivateReplayFolder);

void ensureTestSdl() {
    if (sdlReady) return;
    sdlReady = true;
    // The drivers must be named before SDL_Init reads them. The last argument 0 keeps a value that
    // is already set, while the 1 below replaces it.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // A test that opens the network page looks for games on this machine alone.
    setenv("VORTELING_DISCOVERY", "127.0.0.1", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) std::abort();
    // 32 bits deep, which every sheet inherits and readPixel relies on.
    screen = SDL_SetVideoMode(640, 480, 32, SDL_SWSURFACE);
    if (!screen) std::abort();
    // One colour channel changes with the index (red 0, 10, 20 here), so that a test can tell from
    // a pixel which set was drawn.
    for (int i = 0; i < 3; ++i) tileSetSheets.push_back(makeSheet(96, 32, 10 * i, 20, 30));
    for (int i = 0; i < 2; ++i) playerSetSheets.push_back(makeSheet(128, 160, 90, 90, 10 * i));
    for (int i = 0; i < 3; ++i) bombSheets.push_back(makeSheet(128, 32, 20, 20, 20 + i));
    explosionSheet = makeSheet(224, 160, 250, 200, 0);
    for (int i = 0; i < 2; ++i) bonusSetSheets.push_back(makeSheet(128, 288, 0, 200, 10 * i));
    kurapSheet = makeSheet(128, 160, 200, 200, 200);
    kurabSheet = makeSheet(128, 32, 100, 50, 0);
    auraSheet = makeSheet(48, 8, 0, 255, 0);
    warningSheet = makeSheet(24, 24, 255, 255, 0);
    for (int i = 0; i < 4; ++i) playerSheets[i] = makeSheet(PLAYER_SHEET_W, PLAYER_SHEET_H, 0, 0, 0);
    scoreSurface = makeSheet(SCORE_W, SCORE_H, 255, 0, 255);
    fontSheet = makeSheet(18 * 16, 26 * 6, 250, 250, 250);
    selectSheet = makeSheet(18, 26, 30, 30, 200);
    logoSheet = makeSheet(288, 448, 200, 100, 0);
    bombSounds.push_back(makeClip(3000));
    bombSounds.push_back(makeClip(2000));
    bonusSounds.push_back(makeClip(500));
    startSound = makeClip(1000);
    keyState = testKeys;
}

// The sheets must exist before their facts are taken, and the facts, keys and seed are set after
// the reset so that it cannot undo them.
void GameTest::SetUp() {
    ensureTestSdl();
    freshProcessState();
    assetFacts = loadedAssetFacts();  // the synthetic sheets' and clips'
    resetPads();
    std::memset(testKeys, 0, sizeof testKeys);
    keyState = testKeys;
    seedGameRandom(1);
    forgetBoardCache();
    clearDirtyRects();
    fixtureReport().clear();
    tickReport = &fixtureReport();
}

void GameTest::TearDown() {
    tickReport = nullptr;
    freshProcessState();
    clearDirtyRects();
    fixtureReport().clear();
}

// One report for the whole process, made on first use, which is why set-up and tear-down both
// clear it.
TickReport& GameTest::fixtureReport() {
    static TickReport report;
    return report;
}

// A ring of walls around empty cells, with no danger left from an earlier board. Bombs and bonuses
// are not touched.
void GameTest::emptyBoard() {
    for (int r = 0; r < BOARD_ROWS; ++r)
        for (int c = 0; c < BOARD_COLS; ++c)
            tileMap[r][c] = (r == 0 || c == 0 || r == BOARD_ROWS - 1 || c == BOARD_COLS - 1)
                                ? CELL_WALL
                                : CELL_EMPTY;
    std::memset(dangerMap, 0, sizeof dangerMap);
    std::memset(dangerCount, 0, sizeof dangerCount);
}

void GameTest::parkPlayers() {
    for (Player& p : players) {
        p.reset(nullptr);
        // Far outside the board, so that no figure stands in the way of what a test looks at. Set
        // after the reset, which could otherwise move the figure again.
        p.setPosition(-1000, -1000);
    }
}

void GameTest::startPlayers() {
    roundActive = true;
    for (int i = 0; i < PLAYER_COUNT_MAX; ++i) players[i].reset(playerSheets[i]);
}

std::vector<SDL_Rect> GameTest::rects() {
    return std::vector<SDL_Rect>(dirtyRects.rects, dirtyRects.rects + dirtyRects.count);
}

// Puts both kinds of report into one list in pixels, places first: a cell in column 3, row 2
// becomes a tile-sized rectangle at 3 * TILE_SIZE, 2 * TILE_SIZE.
std::vector<SDL_Rect> GameTest::reported() {
    const TickReport& r = fixtureReport();
    std::vector<SDL_Rect> out(r.places, r.places + r.placeCount);
    for (int i = 0; i < r.cellCount; ++i)
        out.push_back(SDL_Rect{static_cast<Sint16>(cellColumn(r.cells[i]) * TILE_SIZE),
                               static_cast<Sint16>(cellRow(r.cells[i]) * TILE_SIZE), TILE_SIZE, TILE_SIZE});
    return out;
}

void GameTest::clearChanges() {
    clearDirtyRects();
    fixtureReport().clear();
}

EnvValue::EnvValue(const char* n, const char* value) : name(n) {
    const char* v = std::getenv(n);
    // Kept apart from the text because a variable set to an empty string is not the same as one
    // not set. The text is copied before setenv, which may invalidate getenv's pointer.
    had = v != nullptr;
    old = v ? v : "";
    if (value)
        setenv(n, value, 1);
    else
        unsetenv(n);
}

EnvValue::~EnvValue() {
    if (had)
        setenv(name.c_str(), old.c_str(), 1);
    else
        unsetenv(name.c_str());
}

LoopbackUdp::LoopbackUdp() {
    fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0, so the system picks a free one, and getsockname then tells which.
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
}

LoopbackUdp::~LoopbackUdp() {
    if (fd >= 0) close(fd);
}

void LoopbackUdp::sendTo(int toPort, const uint8_t* data, size_t size) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(toPort));
    sendto(fd, data, size, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

// Never waits: with nothing there it returns false and leaves both outputs alone. A datagram over
// 512 bytes is cut to that length, and an empty one still counts as received.
bool LoopbackUdp::receive(std::vector<uint8_t>& data, int& fromPort) {
    uint8_t buf[512];
    sockaddr_in from{};
    socklen_t n = sizeof from;
    const ssize_t got = recvfrom(fd, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &n);
    if (got < 0) return false;
    data.assign(buf, buf + got);
    fromPort = ntohs(from.sin_port);
    return true;
}

// The socket closes on return, which leaves its port free for the caller to bind.
int freeLoopbackPort() {
    const LoopbackUdp socket;
    return socket.port;
}

void LoopbackNetTest::SetUp() {
    GameTest::SetUp();
    setenv("VORTELING_NET_LOOPBACK_ONLY", "1", 1);
    setenv("VORTELING_DISCOVERY", "127.0.0.1", 1);
    ASSERT_EQ(0, enet_initialize());
}

void LoopbackNetTest::TearDown() {
    // Discovery and the session end while ENet is still up, and the base fixture comes last, the
    // reverse of the set-up. The discovery address is set again in case the test changed it.
    discoveryStop();
    netShutdown();
    enet_deinitialize();
    setenv("VORTELING_DISCOVERY", "127.0.0.1", 1);
    GameTest::TearDown();
}
