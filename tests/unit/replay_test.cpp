// Kept matches: the file's reader refuses what is not a whole replay of this
// game and reads a cut one as far as it is whole; a match played is kept as
// it goes and runs again to the same states and pictures, seeks to them, and
// is checked against the hashes it recorded.
#include "replay/replay.h"

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "core/input.h"
#include "match/hash.h"
#include "match/round.h"
#include "menu/menu.h"
#include "render/frame.h"
#include "shell/pause.h"
#include "replay/file.h"
#include "replay/watch.h"
#include "test_env.h"

namespace {

ReplayHeader sampleHeader() {
    ReplayHeader h;
    h.gameVersion = gameVersionText();
    h.startTime = 1766108117;
    h.seed = 0x1234567890abcdefULL;
    h.slots[0] = REPLAY_SLOT_KEYS;
    h.slots[1] = REPLAY_SLOT_PAD;
    h.slots[2] = REPLAY_SLOT_CPU_SMART;
    h.settings = {1, 2, 3, -4};
    h.facts = {5, 6};
    return h;
}

ReplayFrame frameOf(uint32_t t) {
    ReplayFrame f{};
    f.intents[0] = static_cast<uint8_t>((t / 7) % 32);
    f.intents[1] = static_cast<uint8_t>((t / 13) % 32);
    f.flags = t % 97 == 0 ? REPLAY_FLAG_NEXT_ROUND : 0;
    return f;
}

// A header and chunks of 50, 50 and 20 ticks, with a round end in the second.
std::vector<uint8_t> sampleFile(size_t* headerSize = nullptr, std::vector<size_t>* chunkEnds = nullptr) {
    std::vector<uint8_t> bytes;
    encodeReplayHeader(sampleHeader(), bytes);
    if (headerSize) *headerSize = bytes.size();
    if (chunkEnds) chunkEnds->push_back(bytes.size());
    uint32_t t = 0;
    for (int count : {50, 50, 20}) {
        std::vector<ReplayFrame> frames;
        for (int i = 0; i < count; ++i) frames.push_back(frameOf(t + static_cast<uint32_t>(i)));
        std::vector<ReplayMark> ends;
        if (t == 50) ends.push_back(ReplayMark{77, 0xfeed});
        EXPECT_TRUE(encodeReplayChunk(t, frames.data(), count, 1000 + t, ends, bytes));
        t += static_cast<uint32_t>(count);
        if (chunkEnds) chunkEnds->push_back(bytes.size());
    }
    return bytes;
}

TEST(ReplayFile, ReadsBackWhatWasWritten) {
    const std::vector<uint8_t> bytes = sampleFile();
    Replay r;
    std::string error;
    ASSERT_TRUE(decodeReplay(bytes.data(), bytes.size(), gameVersionText(), r, error)) << error;
    EXPECT_EQ(r.header.seed, sampleHeader().seed);
    EXPECT_EQ(r.header.settings, sampleHeader().settings);
    EXPECT_EQ(r.header.facts, sampleHeader().facts);
    EXPECT_EQ(r.header.slots[1], REPLAY_SLOT_PAD);
    EXPECT_EQ(r.header.startTime, sampleHeader().startTime);
    ASSERT_EQ(r.ticks, 120u);
    ASSERT_EQ(r.frames.size(), 120u);
    for (uint32_t t = 0; t < 120; ++t) {
        ASSERT_EQ(std::memcmp(r.frames[t].intents, frameOf(t).intents, 4), 0) << t;
        ASSERT_EQ(r.frames[t].flags, frameOf(t).flags) << t;
    }
    ASSERT_EQ(r.hashes.size(), 3u);
    EXPECT_EQ(r.hashes[1].tick, 99u);
    EXPECT_EQ(r.hashes[1].hash, 1050u);
    EXPECT_EQ(r.hashes[2].tick, 119u);
    ASSERT_EQ(r.roundEnds.size(), 1u);
    EXPECT_EQ(r.roundEnds[0].tick, 77u);
    EXPECT_EQ(r.roundEnds[0].hash, 0xfeedu);
    EXPECT_FALSE(r.cut);
}

// A cut inside the header is refused; a cut after it keeps the whole chunks
// before it, as a game that stopped half-way through a second leaves them.
TEST(ReplayFile, ACutFileReadsAsFarAsItIsWhole) {
    size_t headerSize = 0;
    std::vector<size_t> chunkEnds;
    const std::vector<uint8_t> bytes = sampleFile(&headerSize, &chunkEnds);
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        Replay r;
        std::string error;
        const bool ok = decodeReplay(bytes.data(), cut, gameVersionText(), r, error);
        if (cut < headerSize) {
            ASSERT_FALSE(ok) << cut;
            ASSERT_FALSE(error.empty());
            ASSERT_EQ(error.find('\n'), std::string::npos);
            continue;
        }
        ASSERT_TRUE(ok) << cut << ": " << error;
        ASSERT_EQ(r.frames.size(), r.ticks);
        ASSERT_TRUE(r.ticks == 0 || r.ticks == 50 || r.ticks == 100) << cut;
        ASSERT_EQ(r.cut, std::find(chunkEnds.begin(), chunkEnds.end(), cut) == chunkEnds.end()) << cut;
        ASSERT_LE(chunkEnds[r.hashes.size()], cut);
        ASSERT_EQ(r.hashes.size(), r.ticks / 50);
    }
}

TEST(ReplayFile, RefusesWhatIsNotAWholeReplayOfThisGame) {
    size_t headerSize = 0;
    const std::vector<uint8_t> good = sampleFile(&headerSize);
    const size_t firstChunk = headerSize;
    struct Case {
        const char* name;
        size_t at;        // the byte changed
        uint8_t value;
        std::string said; // part of the one line
    };
    const Case cases[] = {
        {"not a replay", 0, 'X', "to nie jest plik powtorki"},
        {"header byte", headerSize - 6, 0x55, "uszkodzony (naglowek)"},
        {"chunk tag", firstChunk, 'Q', "uszkodzony"},
        {"chunk out of order", firstChunk + 1, 9, "uszkodzony (takt 0)"},
        {"too many ticks", firstChunk + 5, 51, "uszkodzony (takt 0)"},
        {"packed frames", firstChunk + 20, 0xff, "uszkodzony (takt 0)"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        bytes[c.at] = c.value;
        Replay r;
        std::string error;
        EXPECT_FALSE(decodeReplay(bytes.data(), bytes.size(), gameVersionText(), r, error)) << c.name;
        EXPECT_NE(error.find(c.said), std::string::npos) << c.name << ": " << error;
    }
    // Another game version, and intents no player has.
    ReplayHeader other = sampleHeader();
    other.gameVersion = "0.9.9";
    std::vector<uint8_t> bytes;
    encodeReplayHeader(other, bytes);
    Replay r;
    std::string error;
    EXPECT_FALSE(decodeReplay(bytes.data(), bytes.size(), gameVersionText(), r, error));
    EXPECT_EQ(error, "powtorka z innej wersji gry (0.9.9)");
    bytes.clear();
    encodeReplayHeader(sampleHeader(), bytes);
    ReplayFrame odd = frameOf(1);
    odd.intents[2] = 0x40;
    encodeReplayChunk(0, &odd, 1, 0, {}, bytes);
    EXPECT_FALSE(decodeReplay(bytes.data(), bytes.size(), gameVersionText(), r, error));
    EXPECT_EQ(error, "plik powtorki uszkodzony (takt 0)");
}

// A folder of its own for the kept matches of each test.
class KeptMatchTest : public GameTest {
protected:
    std::string dir;
    const char* oldDir = nullptr;

    void SetUp() override {
        GameTest::SetUp();
        char name[] = "/tmp/vorteling-replays-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        oldDir = REPLAY_DIR;
        REPLAY_DIR = dir.c_str();
        // Two humans whose script lays bombs now and then, with one life, and
        // a smart CPU player: rounds end once both humans are out.
        settings.playerCount = 3;
        settings.cpuPlayerCount = 1;
        settings.cpuLevel = CPU_LEVEL_SMART;
        settings.bonusChance = 60;
        settings.lives = 1;
        menuActive = false;
    }
    void TearDown() override {
        stopKeeping();
        stopWatching();
        REPLAY_DIR = oldDir;
        for (const std::string& f : files()) std::remove((dir + "/" + f).c_str());
        rmdir(dir.c_str());
        GameTest::TearDown();
    }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        if (DIR* d = opendir(dir.c_str())) {
            while (const dirent* e = readdir(d))
                if (e->d_name[0] != '.') names.push_back(e->d_name);
            closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // The two humans' script for tick t; F2 held so that rounds follow each other.
    static InputFrame scripted(long t) {
        InputFrame f{};
        const uint32_t script = static_cast<uint32_t>(t / 9) * 2654435761u;
        f.intents[0] = static_cast<uint8_t>(script >> 8) & INTENT_ALL;
        f.intents[1] = static_cast<uint8_t>(script >> 20) & INTENT_ALL;
        f.nextRound = true;
        return f;
    }
    static std::vector<Uint32> picture() {
        renderFrame();
        clearDirtyRects();
        std::vector<Uint32> pixels(static_cast<size_t>(SCREEN_W * SCREEN_H));
        for (int y = 0; y < SCREEN_H; ++y)
            std::memcpy(&pixels[static_cast<size_t>(y * SCREEN_W)],
                        static_cast<Uint8*>(screen->pixels) + y * screen->pitch, SCREEN_W * 4);
        return pixels;
    }
    // Plays `ticks` ticks of a kept match; the hash after every tick, the
    // pictures after the ticks in `shots`.
    std::string play(long ticks, std::vector<uint64_t>& hashes, const std::vector<long>& shotTicks,
                     std::map<long, std::vector<Uint32>>& shots) {
        settings.keyBindings.keys[1][KEY_FIRE] = SDLK_q;
        startKeptMatch();
        // The player's settings are the match's rules.
        EXPECT_EQ(settings.lives, 1);
        EXPECT_EQ(settings.keyBindings.keys[1][KEY_FIRE], SDLK_q);
        const std::string path = keptMatchPath();
        for (long t = 0; t < ticks; ++t) {
            inputFrame = scripted(t);
            gameTick();
            hashes.push_back(matchStateHash());
            for (long s : shotTicks)
                if (s == t) shots[t] = picture();
        }
        // Escape: the players turn CPU before the menus' first tick ends the file.
        for (int i = 0; i < activePlayerCount(); ++i) players[i].becomeCpu();
        menuActive = true;
        gameTick();
        menuActive = false;
        EXPECT_TRUE(keptMatchPath().empty());
        return path;
    }
};

TEST_F(KeptMatchTest, RunsAgainToTheSameStatesAndPicturesAndChecksAlike) {
    std::vector<uint64_t> hashes;
    std::map<long, std::vector<Uint32>> live, again;
    const std::vector<long> shotTicks = {0, 333, 1777, 2999};
    const long ticks = 3010;
    const std::string path = play(ticks, hashes, shotTicks, live);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(files().size(), 1u);

    testing::internal::CaptureStdout();
    EXPECT_EQ(checkReplayFile(path), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Runda 1: koniec w takcie "), std::string::npos) << out;
    EXPECT_EQ(out.substr(out.size() - 7), "Zgodne\n");

    // Watched: the same picture at the same ticks.
    std::string error;
    ASSERT_TRUE(watchReplayFile(path, error)) << error;
    ReplayRun& run = *watchedRun();
    EXPECT_EQ(run.replay.ticks, static_cast<uint32_t>(ticks));
    while (replayStep(run, true)) {
        const long t = static_cast<long>(run.tick) - 1;
        ASSERT_EQ(matchStateHash(), hashes[static_cast<size_t>(t)]) << t;
        for (long s : shotTicks)
            if (s == t) again[t] = picture();
    }
    for (long s : shotTicks) EXPECT_TRUE(live[s] == again[s]) << "picture after tick " << s;
    EXPECT_FALSE(run.differs);

    // Seeking back and forth lands on the states of the live match.
    for (uint32_t target : {1200u, 40u, 2999u, 2500u, 0u, 3010u, 501u, 1000u}) {
        replaySeek(run, target);
        ASSERT_EQ(run.tick, target);
        if (target > 0) {
            EXPECT_EQ(matchStateHash(), hashes[target - 1]) << target;
        }
    }
}

// A slot that goes to the CPU in the middle (a machine that left a network
// match) is played by its file's column before that tick, by the CPU after it,
// however the watcher jumps across it.
TEST_F(KeptMatchTest, ASlotHandedToTheCpuMidMatchPlaysAlikeAcrossJumps) {
    settings.lives = 5;
    startKeptMatch();
    const std::string path = keptMatchPath();
    ASSERT_FALSE(path.empty());
    const long ticks = 1600, handover = 700;
    std::vector<uint64_t> hashes;
    for (long t = 0; t < ticks; ++t) {
        if (t == handover) {
            forcedCpuSlots |= 1u << 1;
            players[1].becomeCpu();
        }
        inputFrame = scripted(t);
        gameTick();
        hashes.push_back(matchStateHash());
    }
    stopKeeping();
    std::string error;
    ASSERT_TRUE(watchReplayFile(path, error)) << error;
    ReplayRun& run = *watchedRun();
    while (replayStep(run, false)) {
    }
    EXPECT_FALSE(run.differs);
    for (uint32_t target : {600u, 1600u, 650u, 720u, 1100u}) {
        replaySeek(run, target);
        ASSERT_EQ(run.tick, target);
        EXPECT_EQ(matchStateHash(), hashes[target - 1]) << target;
    }
}

TEST_F(KeptMatchTest, AChangedFrameIsFoundAtTheSecondItChanged) {
    std::vector<uint64_t> hashes;
    std::map<long, std::vector<Uint32>> shots;
    const std::string path = play(400, hashes, {}, shots);
    Replay r;
    std::string error;
    ASSERT_TRUE(readReplayFile(path, gameVersionText(), r, error));
    // Player 1 walks the other way for one tick: the first such change that
    // moves it (a figure may stand against a wall, or be out) is reported at
    // the end of the second it falls in.
    const std::string damaged = dir + "/changed.vrep";
    bool found = false;
    for (uint32_t changed = 60; changed < 300 && !found; changed += 7) {
        Replay copy = r;
        uint8_t& bits = copy.frames[changed].intents[0];
        bits = (bits & INTENT_LEFT) ? INTENT_RIGHT : INTENT_LEFT;
        std::vector<uint8_t> bytes;
        encodeReplayHeader(copy.header, bytes);
        for (uint32_t t = 0; t < copy.ticks; t += 50) {
            std::vector<ReplayMark> ends;
            for (const ReplayMark& m : copy.roundEnds)
                if (m.tick >= t && m.tick < t + 50) ends.push_back(m);
            encodeReplayChunk(t, &copy.frames[t], 50, copy.hashes[t / 50].hash, ends, bytes);
        }
        writeTestFile(damaged.c_str(), bytes);
        testing::internal::CaptureStdout();
        const int code = checkReplayFile(damaged);
        const std::string out = testing::internal::GetCapturedStdout();
        if (code == 0) continue;
        found = true;
        EXPECT_EQ(code, 1);
        const std::string said = "Niezgodne w takcie " + std::to_string(changed / 50 * 50 + 49) + "\n";
        EXPECT_EQ(out.substr(out.size() - said.size()), said) << changed << ": " << out;
    }
    EXPECT_TRUE(found);

    testing::internal::CaptureStdout();
    EXPECT_EQ(checkReplayFile(dir + "/none.vrep"), 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Nie mozna odczytac powtorki " + dir + "/none.vrep: nie mozna otworzyc pliku\n");
}

TEST_F(KeptMatchTest, KeepsTheNewestFiftyAndNothingOfAMatchWithNoTick) {
    for (int i = 0; i < 60; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/2020-01-01_00-00-%02d%s", i, REPLAY_SUFFIX);
        writeTestFile((dir + name).c_str(), {1, 2, 3});
    }
    writeTestFile((dir + "/notes.txt").c_str(), {1});
    std::vector<uint64_t> hashes;
    std::map<long, std::vector<Uint32>> shots;
    play(10, hashes, {}, shots);
    std::vector<std::string> names = files();
    ASSERT_EQ(names.size(), 51u);  // 50 kept matches and the notes
    EXPECT_EQ(names.front(), std::string("2020-01-01_00-00-11") + REPLAY_SUFFIX);

    // Left for the menus before a tick: nothing kept. The first menu tick ends a match's file.
    startKeptMatch();
    menuActive = true;
    gameTick();
    EXPECT_TRUE(keptMatchPath().empty());
    EXPECT_EQ(files().size(), 51u);
}

TEST_F(KeptMatchTest, F2JumpsToTheNextRoundAndTheListShowsTheNewestFirst) {
    std::vector<uint64_t> hashes;
    std::map<long, std::vector<Uint32>> shots;
    const std::string path = play(3000, hashes, {}, shots);
    std::string error;
    ASSERT_TRUE(watchReplayFile(path, error)) << error;
    ReplayRun& run = *watchedRun();
    ASSERT_GE(run.replay.roundEnds.size(), 1u);
    // F2 held all along: the next round starts in the tick after the end.
    const uint32_t end = run.replay.roundEnds[0].tick;
    replaySeek(run, end / 2);
    const uint32_t next = replayNextRoundTick(run);
    EXPECT_EQ(next, end + 2);
    replaySeek(run, next);
    EXPECT_EQ(run.round, 2);
    EXPECT_TRUE(roundActive);
    EXPECT_EQ(matchStateHash(), hashes[next - 1]);
    stopWatching();

    // An older match of four humans and a file that is no replay beside it.
    Replay r;
    ASSERT_TRUE(readReplayFile(path, gameVersionText(), r, error));
    std::vector<uint8_t> bytes;
    ReplayHeader older = r.header;
    older.startTime -= 3600;
    for (uint8_t& s : older.slots) s = REPLAY_SLOT_KEYS;
    encodeReplayHeader(older, bytes);
    encodeReplayChunk(0, r.frames.data(), 50, r.hashes[0].hash, {}, bytes);
    writeTestFile((dir + "/2020-01-01_00-00-00" + REPLAY_SUFFIX).c_str(), bytes);
    writeTestFile((dir + "/2019-01-01_00-00-00" + REPLAY_SUFFIX).c_str(), {'n', 'o'});
    openReplaysPage();
    auto dateOf = [](int64_t t) {
        const time_t when = static_cast<time_t>(t);
        struct tm local;
        localtime_r(&when, &local);
        char text[32];
        std::strftime(text, sizeof text, "%d.%m %H:%M", &local);
        return std::string(text);
    };
    const std::vector<std::string> rows = replayListRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], dateOf(r.header.startTime) + " 2+1 CPU   01:00");
    EXPECT_EQ(rows[1], dateOf(older.startTime) + " 4 graczy  00:01");
    EXPECT_EQ(rows[2], "2019-01-01_00-00-00 ?");

    // Return on the file that is no replay says why on the page; on a match it watches it.
    menuPage = MENU_REPLAYS;
    menuCursor = 3;
    returnPressed = true;
    replaysPage();
    EXPECT_FALSE(watchingReplay());
    EXPECT_EQ(replaysPageMessage(), "to nie jest plik powtorki");
    const int32_t ownPower = settings.bombPower + 1;
    settings.bombPower = ownPower;
    menuCursor = 1;
    replaysPage();
    EXPECT_TRUE(watchingReplay());
    EXPECT_FALSE(menuActive);
    EXPECT_EQ(watchedRun()->replay.ticks, 3000u);
    EXPECT_EQ(settings.bombPower, ownPower - 1);  // the kept match's rules while it is watched
    // Escape: back to the list, with the player's own settings.
    watchKeyDown(SDLK_ESCAPE);
    EXPECT_EQ(settings.bombPower, ownPower);
    EXPECT_FALSE(watchingReplay());
    EXPECT_TRUE(menuActive);
    EXPECT_EQ(menuPage, MENU_REPLAYS);
}

TEST_F(KeptMatchTest, WatchingKeysPauseChangeTheSpeedAndJump) {
    std::vector<uint64_t> hashes;
    std::map<long, std::vector<Uint32>> shots;
    const std::string path = play(1200, hashes, {}, shots);
    std::string error;
    ASSERT_TRUE(watchReplayFile(path, error)) << error;
    ReplayRun& run = *watchedRun();
    EXPECT_EQ(watchLine(), "00:00/00:24 x1 P ^v <> F2 Esc");
    // Up doubles the speed up to x8, Down halves it down to x1.
    const struct {
        int sym;
        const char* state;
    } steps[] = {{SDLK_UP, "x2"}, {SDLK_UP, "x4"}, {SDLK_UP, "x8"}, {SDLK_UP, "x8"},
                 {SDLK_DOWN, "x4"}, {SDLK_DOWN, "x2"}, {SDLK_DOWN, "x1"}, {SDLK_DOWN, "x1"},
                 {SDLK_p, "Pauza"}, {SDLK_PAUSE, "x1"}};
    for (const auto& step : steps) {
        EXPECT_TRUE(watchKeyDown(step.sym));
        EXPECT_EQ(watchLine(), std::string("00:00/00:24 ") + step.state + " P ^v <> F2 Esc") << step.state;
    }
    // A pad's Back pauses as the game's pause does.
    togglePause();
    EXPECT_EQ(watchLine(), "00:00/00:24 Pauza P ^v <> F2 Esc");
    // Right and Left jump ten seconds, within the match.
    for (const auto& jump : {std::make_pair(SDLK_RIGHT, 500u), std::make_pair(SDLK_RIGHT, 1000u),
                             std::make_pair(SDLK_RIGHT, 1200u), std::make_pair(SDLK_LEFT, 700u),
                             std::make_pair(SDLK_LEFT, 200u), std::make_pair(SDLK_LEFT, 0u)}) {
        watchKeyDown(jump.first);
        EXPECT_EQ(run.tick, jump.second);
        if (jump.second > 0) {
            EXPECT_EQ(matchStateHash(), hashes[jump.second - 1]) << jump.second;
        }
    }
    EXPECT_FALSE(watchKeyDown(SDLK_a));
}

}  // namespace
