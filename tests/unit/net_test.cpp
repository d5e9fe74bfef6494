// The network match: the state hash and the determinism it checks, the
// message codec, the command line and the choice of the input delay.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fresh_state.h"
#include "core/input.h"
#include "core/random.h"
#include "core/state.h"
#include "match/hash.h"
#include "match/round.h"
#include "menu/menu.h"
#include "net/message.h"
#include "net/session.h"
#include "players/player.h"
#include "test_env.h"

namespace {

class NetTest : public GameTest {};

// A whole match from a seed: two human slots driven by a scripted key storm
// (a small generator of the test's own), two CPU players, F2 whenever a
// round is over. `flipAt` changes one intent of one tick; `fireChance`, when
// given, learns the last tick at which player 1 could have laid a bomb and
// did not.
uint64_t playMatch(uint64_t seed, long ticks, long flipAt = -1, long* fireChance = nullptr,
                   int cpuLevel = CPU_LEVEL_CLASSIC) {
    freshProcessState();
    settings.cpuLevel = cpuLevel;
    // What a network match start clears, as every machine must begin alike.
    for (Player& p : players) {
        p.animTicks = 0;
        p.autofireTimer = p.noBombsTimer = p.ghostTimer = p.keySwapTimer = 0;
        p.inputFire = false;
        p.warning.active = false;
    }
    settings.playerCount = 4;
    settings.cpuPlayerCount = 2;
    settings.lives = 3;
    seedGameRandom(seed);
    newRound();
    uint32_t script = 77;
    uint8_t held[2] = {0, 0};
    for (long t = 0; t < ticks; ++t) {
        if (t % 7 == 0)
            for (uint8_t& h : held) {
                script = script * 1664525u + 1013904223u;
                h = static_cast<uint8_t>((script >> 24) & INTENT_ALL);
            }
        InputFrame f{};
        f.intents[0] = held[0];
        f.intents[1] = held[1];
        if (t == flipAt) f.intents[0] ^= INTENT_FIRE;
        const Player& p = players[0];
        if (fireChance && roundActive && p.lives > 0 && !(held[0] & INTENT_FIRE) && !p.fireHeld && !p.noBombs &&
            p.bombsOut < p.bombLimit)
            *fireChance = t;
        f.nextRound = true;
        inputFrame = f;
        gameTick();
        clearDirtyRects();
    }
    return matchStateHash();
}

TEST_F(NetTest, SameSeedAndFramesGiveTheSameHashAndOneIntentChangesIt) {
    const long ticks = 100000;
    long chance = -1;
    const uint64_t a = playMatch(5, ticks, -1, &chance);
    const uint64_t b = playMatch(5, ticks);
    EXPECT_EQ(a, b);
    // A match can absorb a changed intent (a wasted bomb of a player who dies
    // anyway leaves no trace after the round), so the change is one that
    // stays: a bomb more in the last round.
    ASSERT_GT(chance, ticks - 20000);
    EXPECT_NE(a, playMatch(5, ticks, chance));
    EXPECT_NE(a, playMatch(6, ticks));
}

// The smart CPU level keeps plans between ticks; forgetting them at a match
// start must leave nothing behind that a second machine would not have.
TEST_F(NetTest, SmartCpuMatchesAreDeterministicToo) {
    const long ticks = 30000;
    const uint64_t a = playMatch(9, ticks, -1, nullptr, CPU_LEVEL_SMART);
    playMatch(10, 5000, -1, nullptr, CPU_LEVEL_SMART);  // other plans in between
    EXPECT_EQ(a, playMatch(9, ticks, -1, nullptr, CPU_LEVEL_SMART));
    EXPECT_NE(a, playMatch(9, ticks));
}

TEST_F(NetTest, HashSeesEachPartOfTheState) {
    playMatch(9, 500);
    const uint64_t base = matchStateHash();
    auto changed = [&](auto&& poke, auto&& undo) {
        poke();
        const uint64_t h = matchStateHash();
        undo();
        EXPECT_EQ(base, matchStateHash());
        return h != base;
    };
    EXPECT_TRUE(changed([] { tileMap[5][5] ^= 1; }, [] { tileMap[5][5] ^= 1; }));
    EXPECT_TRUE(changed([] { players[2].x += 1; }, [] { players[2].x -= 1; }));
    EXPECT_TRUE(changed([] { gameRandomState.state += 1; }, [] { gameRandomState.state -= 1; }));
    EXPECT_TRUE(changed([] { forcedCpuSlots ^= 2; }, [] { forcedCpuSlots ^= 2; }));
    EXPECT_TRUE(changed([] { roundActive = !roundActive; }, [] { roundActive = !roundActive; }));
    EXPECT_TRUE(changed([] { ++liveMatch.standstillTicks; }, [] { --liveMatch.standstillTicks; }));
    EXPECT_TRUE(changed([] { cpuLevelOverride[3] ^= 1; }, [] { cpuLevelOverride[3] ^= 1; }));
}

TEST_F(NetTest, MenuDemonstrationLeavesTheMatchGeneratorAlone) {
    seedGameRandom(42);
    const RandomState before = gameRandomState;
    for (int i = 0; i < 300; ++i) {
        menuFrame();
        clearDirtyRects();
    }
    EXPECT_EQ(before.state, gameRandomState.state);
}

TEST_F(NetTest, ForcedCpuSlotsStayCpuInANewRound) {
    settings.playerCount = 4;
    settings.cpuPlayerCount = 0;
    forcedCpuSlots = 1u << 1;
    newRound();
    EXPECT_FALSE(players[0].isCpu);
    EXPECT_TRUE(players[1].isCpu);
    EXPECT_FALSE(players[2].isCpu);
}

// --- the codec ---

NetMessage sample(NetKind kind) {
    NetMessage m{};
    m.kind = kind;
    const uint16_t counts[NET_ASSET_SERIES] = {3, 2, 2, 3, 2, 2};
    switch (kind) {
    case NET_CHALLENGE: m.proof = 0x1122334455667788ULL; break;
    case NET_HELLO:
        m.humans = 2;
        m.proof = 0x8877665544332211ULL;
        std::memcpy(m.assets.counts, counts, sizeof counts);
        for (int g = 0; g < NET_ASSET_GROUPS; ++g) m.assets.digests[g] = 0x01010101u * static_cast<uint32_t>(g + 1);
        break;
    case NET_WELCOME:
        m.machine = 3;
        std::memcpy(m.assets.counts, counts, sizeof counts);
        m.assets.digests[4] = 0xCAFEF00Du;
        break;
    case NET_REFUSE: m.reason = REFUSE_ASSETS; m.detail = 4; break;
    case NET_LOBBY: m.machines = 4; break;
    case NET_PING:
    case NET_PONG: m.stamp = 0xDEADBEEF; break;
    case NET_START: {
        m.seed = 0x0123456789ABCDEFULL;
        m.delay = 2;
        m.machines = 2;
        std::memcpy(m.assetCounts, counts, sizeof counts);
        const uint8_t owners[4] = {0, 1, NET_SLOT_CPU, NET_SLOT_CPU};
        std::memcpy(m.slotOwner, owners, sizeof owners);
        Settings st = defaultSettings();
        st.cpuPlayerCount = 2;
        st.tileSet = 2;
        netSettingsFields(st, m.settings);
        break;
    }
    case NET_FRAME:
        m.tick = 123456;
        m.ackMask = 0x5;  // machines 0 and 2
        m.acks[0] = 123455;
        m.acks[2] = 123460;
        m.runMask = 0x2;
        m.runs[1].first = 123458;
        m.runs[1].count = 3;
        m.runs[1].width = 2;
        m.runs[1].intents[0][1] = INTENT_LEFT | INTENT_FIRE;
        m.runs[1].intents[2][0] = INTENT_DOWN;
        m.runs[1].flags[1] = NET_FLAG_NEXT_ROUND | NET_FLAG_PAUSE;
        break;
    case NET_HANDOVER: m.machine = 2; m.tick = 77; m.reason = REASON_SLOW; break;
    case NET_NOTICE: m.machine = 1; m.reason = REASON_MUTE; break;
    case NET_HASH: m.machine = 1; m.tick = 49; m.hash = 0xFEEDFACECAFEBEEFULL; break;
    case NET_DESYNC: m.tick = 99; break;
    case NET_LEAVE: m.machine = 0; break;
    default: break;
    }
    return m;
}

std::vector<uint8_t> encoded(const NetMessage& m) {
    uint8_t buf[NET_MESSAGE_MAX];
    const size_t n = encodeNetMessage(m, buf);
    return std::vector<uint8_t>(buf, buf + n);
}

TEST(NetCodec, EveryKindSurvivesTheRoundTrip) {
    for (int k = NET_CHALLENGE; k < NET_KIND_END; ++k) {
        SCOPED_TRACE(k);
        const NetMessage m = sample(static_cast<NetKind>(k));
        const std::vector<uint8_t> bytes = encoded(m);
        ASSERT_GT(bytes.size(), NET_HEADER_SIZE);
        NetMessage back;
        ASSERT_TRUE(decodeNetMessage(bytes.data(), bytes.size(), back));
        EXPECT_EQ(bytes, encoded(back));  // every field of the kind came back
        // A byte less or a byte more is no message.
        EXPECT_FALSE(decodeNetMessage(bytes.data(), bytes.size() - 1, back));
        std::vector<uint8_t> longer = bytes;
        longer.push_back(0);
        EXPECT_FALSE(decodeNetMessage(longer.data(), longer.size(), back));
    }
    // A frame of two moving players is small: its header, its tick (two
    // bytes below 16384), the masks, one acknowledgement and a run of two ticks.
    NetMessage two{};
    two.kind = NET_FRAME;
    two.tick = 5000;
    two.ackMask = 1;
    two.acks[0] = 5001;
    two.runMask = 2;
    two.runs[1] = NetRun{};
    two.runs[1].first = 5002;
    two.runs[1].count = 2;
    two.runs[1].width = 1;
    EXPECT_EQ(NET_FRAME_HEADER_SIZE + 2 + 1 + 1 + 2 + 2, encoded(two).size());
    // The tick takes the bytes it needs, up to five, and comes back whole.
    for (uint32_t tick : {0u, 127u, 128u, 16383u, 16384u, 2097152u, 0xFFFFFF80u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(tick);
        NetMessage f{};
        f.kind = NET_FRAME;
        f.tick = tick;
        const std::vector<uint8_t> bytes = encoded(f);
        const size_t width = tick < 128 ? 1 : tick < 16384 ? 2 : tick < 2097152 ? 3 : tick < 268435456 ? 4 : 5;
        ASSERT_EQ(NET_FRAME_HEADER_SIZE + width + 1, bytes.size());
        NetMessage back;
        ASSERT_TRUE(decodeNetMessage(bytes.data(), bytes.size(), back));
        EXPECT_EQ(tick, back.tick);
    }
}

TEST(NetCodec, RefusesBrokenHeadersAndFieldsOutOfRange) {
    NetMessage back;
    const std::vector<uint8_t> frame = encoded(sample(NET_FRAME));
    // Frame bytes: header 0-3, tick 4-6 (123456 in 7-bit groups), the masks 7
    // (acks low, runs high), acks 8-9, the run's shape 10, its first tick 11,
    // then 3 ticks of 2 bytes.
    ASSERT_EQ(18u, frame.size());
    struct Case {
        const char* what;
        size_t offset;
        uint8_t value;
    } cases[] = {
        {"magic", 0, 'X'}, {"version", 2, NET_VERSION - 1}, {"unknown kind", 3, NET_KIND_END},
        {"kind 0", 3, 0},  {"a tick that runs on into the masks", 6, 0x87},
        {"more acks than bytes", 7, 0x27},                  {"a run of a machine more", 7, 0x65},
        {"a run longer than its bytes", 10, 0x23},          {"shape's top bit", 10, 0x82},
        {"a second slot's top bit", 13, 0x80},              {"a second slot's flags", 13, 0x21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> b = frame;
        b[c.offset] = c.value;
        EXPECT_FALSE(decodeNetMessage(b.data(), b.size(), back));
    }
    // A tick in a longer form than it needs, or beyond 32 bits, is no tick.
    const std::vector<std::vector<uint8_t>> ticks = {
        {0x85, 0x00}, {0x80, 0x80, 0x00}, {0xFF, 0xFF, 0xFF, 0xFF, 0x10}, {0x80, 0x80, 0x80, 0x80, 0x80, 0x01},
        {0x85}};
    for (const std::vector<uint8_t>& tick : ticks) {
        std::vector<uint8_t> b = {'V', 'N', NET_VERSION, NET_FRAME};
        b.insert(b.end(), tick.begin(), tick.end());
        b.push_back(0);  // no acks, no runs
        EXPECT_FALSE(decodeNetMessage(b.data(), b.size(), back)) << b.size();
    }
    // Another kind keeps its length, which must be the datagram's.
    std::vector<uint8_t> hash = encoded(sample(NET_HASH));
    hash[4] = static_cast<uint8_t>(hash[4] + 1);
    EXPECT_FALSE(decodeNetMessage(hash.data(), hash.size(), back));
    hash = encoded(sample(NET_HASH));
    hash[5] = 1;
    EXPECT_FALSE(decodeNetMessage(hash.data(), hash.size(), back));
    EXPECT_FALSE(decodeNetMessage(nullptr, 0, back));
    EXPECT_FALSE(decodeNetMessage(frame.data(), 3, back));
    std::vector<uint8_t> huge(4096, 0);
    std::memcpy(huge.data(), frame.data(), frame.size());
    EXPECT_FALSE(decodeNetMessage(huge.data(), huge.size(), back));

    // Nothing out of range is written.
    auto with = [](NetKind kind, auto&& change) {
        NetMessage m = sample(kind);
        change(m);
        return m;
    };
    const NetMessage bad[] = {
        with(NET_START, [](NetMessage& m) { m.delay = NET_OWN_DELAY_MAX + 1; }),
        with(NET_START, [](NetMessage& m) { m.delay = 255; }),
        with(NET_START, [](NetMessage& m) { m.machines = 0; }),
        with(NET_START, [](NetMessage& m) { m.slotOwner[1] = 2; }),    // a machine not in the match
        with(NET_START, [](NetMessage& m) { m.slotOwner[2] = 0; }),    // humans differ from the settings
        with(NET_START, [](NetMessage& m) { m.settings[10] = 5; }),    // five players
        with(NET_START, [](NetMessage& m) { m.settings[11] = 5; }),    // more CPU players than players
        with(NET_START, [](NetMessage& m) { m.settings[12] = 3; }),    // a tile set that is not there
        with(NET_START, [](NetMessage& m) { m.settings[0] = 0; }),     // no bombs
        with(NET_START, [](NetMessage& m) { m.settings[3] = 1000; }),  // speed beyond the cap
        with(NET_START, [](NetMessage& m) { m.settings[5] = 101; }),   // bonus chance
        with(NET_FRAME, [](NetMessage& m) { m.runs[1].count = NET_RUN_MAX + 1; }),
        with(NET_FRAME, [](NetMessage& m) { m.runs[1].width = 5; }),
        with(NET_FRAME, [](NetMessage& m) { m.runs[1].first = m.tick + 128; }),  // too far for the frame
        with(NET_FRAME, [](NetMessage& m) { m.acks[2] = m.tick - 129; }),
        with(NET_FRAME, [](NetMessage& m) { m.runs[1].intents[0][2] = INTENT_UP; }),  // beyond its width
        with(NET_FRAME, [](NetMessage& m) { m.runs[3].count = 1; }),                  // a run outside the mask
        with(NET_HANDOVER, [](NetMessage& m) { m.reason = REASON_KIND_END; }),
        with(NET_REFUSE, [](NetMessage& m) { m.detail = NET_ASSET_GROUPS; }),
    };
    for (const NetMessage& m : bad) {
        uint8_t buf[NET_MESSAGE_MAX];
        EXPECT_EQ(0u, encodeNetMessage(m, buf));
    }
    // ... nor read: a field patched into good bytes.
    std::vector<uint8_t> start = encoded(sample(NET_START));
    start[6 + 8] = NET_OWN_DELAY_MAX + 1;  // delay
    EXPECT_FALSE(decodeNetMessage(start.data(), start.size(), back));
}

// A run whose ticks repeat goes packed, stretch by stretch, when that is
// shorter; each run has one byte form only, so that nothing decodes that the
// game would write otherwise.
TEST(NetCodec, RepeatedTicksArePackedInOneFormOnly) {
    NetMessage m{};
    m.kind = NET_FRAME;
    m.tick = 700;
    m.runMask = 1;
    NetRun& r = m.runs[0];
    r.first = 701;
    r.count = 12;
    r.width = 1;
    for (int t = 0; t < 12; ++t) r.intents[t][0] = t < 8 ? INTENT_LEFT : INTENT_LEFT | INTENT_FIRE;
    r.flags[11] = NET_FLAG_PAUSE;
    const std::vector<uint8_t> bytes = encoded(m);
    // Header, tick (two bytes), the masks, shape, first tick, three stretches of two bytes.
    ASSERT_EQ(NET_FRAME_HEADER_SIZE + 2 + 1 + 2 + 3 * 2, bytes.size());
    NetMessage back;
    ASSERT_TRUE(decodeNetMessage(bytes.data(), bytes.size(), back));
    EXPECT_EQ(bytes, encoded(back));
    EXPECT_EQ(0, std::memcmp(&m.runs[0], &back.runs[0], sizeof(NetRun)));
    const size_t shape = NET_FRAME_HEADER_SIZE + 3;  // the run's shape
    const size_t stretch = shape + 2;                // the first stretch's length
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"a stretch beyond the run", [&] { auto b = bytes; b[stretch] = 9; return b; }()},
        {"two stretches alike", [&] { auto b = bytes; b[stretch + 3] = b[stretch + 1]; return b; }()},
        {"packed though one by one is as short", [&] {
             auto b = bytes;
             b[shape] = 0x80 | 1;  // two ticks
             b.resize(stretch + 2);
             b[stretch] = 0;
             b.push_back(0);
             b.push_back(INTENT_RIGHT);
             return b;
         }()},
    };
    for (const Case& c : cases) EXPECT_FALSE(decodeNetMessage(c.bytes.data(), c.bytes.size(), back)) << c.what;
}

TEST(NetCodec, PasswordProofsAnswerOneChallengeAndShowNoPassword) {
    const uint64_t a = netPasswordProof("tajne", 1);
    EXPECT_EQ(a, netPasswordProof("tajne", 1));
    EXPECT_NE(a, netPasswordProof("tajne", 2));
    EXPECT_NE(a, netPasswordProof("tajnE", 1));
    EXPECT_NE(a, netPasswordProof("", 1));
    EXPECT_NE(netPasswordProof("", 1), netPasswordProof("", 2));
    NetMessage hello = sample(NET_HELLO);
    hello.proof = a;
    const std::vector<uint8_t> bytes = encoded(hello);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(std::string::npos, text.find("tajne"));
}

// --- command line and delay ---

TEST(NetOptionsTest, ParsesTheNetworkArguments) {
    struct Case {
        std::vector<const char*> args;
        bool ok;
        NetOptions::Role role;
        int port;
        const char* address;
        int humans;
        int startWhen;
    } cases[] = {
        {{}, true, NetOptions::NONE, NET_DEFAULT_PORT, "", 1, 0},
        {{"--host"}, true, NetOptions::HOST, NET_DEFAULT_PORT, "", 1, 0},
        {{"--host", "4000", "--start-when", "2"}, true, NetOptions::HOST, 4000, "", 1, 2},
        {{"--host", "--players", "2"}, true, NetOptions::HOST, NET_DEFAULT_PORT, "", 2, 0},
        {{"--join", "127.0.0.1"}, true, NetOptions::JOIN, NET_DEFAULT_PORT, "127.0.0.1", 1, 0},
        {{"--join", "localhost:5001", "--players", "3"}, true, NetOptions::JOIN, 5001, "localhost", 3, 0},
        {{"--join"}, false, NetOptions::NONE, 0, "", 0, 0},
        {{"--join", ":5000"}, false, NetOptions::NONE, 0, "", 0, 0},
        {{"--join", "a:70000"}, false, NetOptions::NONE, 0, "", 0, 0},
        {{"--host", "0"}, false, NetOptions::NONE, 0, "", 0, 0},
        {{"--host", "--players", "0"}, true, NetOptions::HOST, NET_DEFAULT_PORT, "", 0, 0},
        {{"--players", "5"}, false, NetOptions::NONE, 0, "", 0, 0},
        {{"--start-when", "x"}, false, NetOptions::NONE, 0, "", 0, 0},
        {{"--fullscreen-please"}, false, NetOptions::NONE, 0, "", 0, 0},
        {{"--host=4001", "--players=2"}, true, NetOptions::HOST, 4001, "", 2, 0},
        {{"--join=h-1.lan:6000", "--password", "w"}, true, NetOptions::JOIN, 6000, "h-1.lan", 1, 0},
        {{"--host", "stray", "words"}, false, NetOptions::NONE, 0, "", 0, 0},
        {{"--players", "2"}, false, NetOptions::NONE, 0, "", 0, 0},     // needs --host or --join
        {{"--password", "w"}, false, NetOptions::NONE, 0, "", 0, 0},
        {{"--start-when", "2"}, false, NetOptions::NONE, 0, "", 0, 0},  // needs --host
        {{"--join", "h", "--start-when", "2"}, false, NetOptions::NONE, 0, "", 0, 0},
        {{"--host", "--join", "h"}, false, NetOptions::NONE, 0, "", 0, 0},
        {{"--players"}, false, NetOptions::NONE, 0, "", 0, 0},
        {{"-x"}, false, NetOptions::NONE, 0, "", 0, 0},
        {{"--watch", "127.0.0.1:5002", "--password", "w"}, true, NetOptions::WATCH, 5002, "127.0.0.1", 1, 0},
        {{"--watch"}, false, NetOptions::NONE, 0, "", 0, 0},
        {{"--watch", "h", "--players", "1"}, false, NetOptions::NONE, 0, "", 0, 0},  // a spectator has no players
        {{"--watch", "h", "--join", "h"}, false, NetOptions::NONE, 0, "", 0, 0},
        {{"--watch", "h", "--start-when", "2"}, false, NetOptions::NONE, 0, "", 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"vorteling"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(argv.size() > 1 ? argv[1] : "(none)");
        NetOptions o;
        std::string error;
        ASSERT_EQ(c.ok, parseNetArguments(static_cast<int>(argv.size()), argv.data(), o, error));
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(c.role, o.role);
        EXPECT_EQ(c.port, o.port);
        EXPECT_EQ(c.address, o.address);
        EXPECT_EQ(c.humans, o.humans);
        EXPECT_EQ(c.startWhen, o.startWhen);
    }
}

TEST(NetOptionsTest, HelpAndVersionWinOverTheRestAndParsingCanBeRepeated) {
    const struct {
        std::vector<const char*> args;
        CommandLine::Action action;
    } cases[] = {
        {{"--help"}, CommandLine::HELP},
        {{"-h"}, CommandLine::HELP},
        {{"--players", "2", "--help"}, CommandLine::HELP},  // help even beside an incomplete line
        {{"--version"}, CommandLine::VERSION},
        {{"-V"}, CommandLine::VERSION},
        {{"--host", "5000"}, CommandLine::RUN},
    };
    for (int round = 0; round < 2; ++round)
        for (const auto& c : cases) {
            std::vector<const char*> argv = {"vorteling"};
            argv.insert(argv.end(), c.args.begin(), c.args.end());
            SCOPED_TRACE(argv[1]);
            CommandLine line;
            std::string error;
            ASSERT_TRUE(parseCommandLine(static_cast<int>(argv.size()), argv.data(), line, error)) << error;
            EXPECT_EQ(line.action, c.action);
        }
    EXPECT_NE(std::string(HELP_TEXT).find("--password WORD"), std::string::npos);
    EXPECT_NE(std::string(USAGE_LINE).find("--start-when N"), std::string::npos);
}

TEST(NetDelay, HalfTheRoundTripInTicksBetweenOneAndTen) {
    const std::pair<uint32_t, int> cases[] = {{0, 1}, {1, 1}, {40, 1}, {41, 2}, {100, 3}, {120, 3},
                                              {121, 4}, {400, 10}, {5000, NET_DELAY_MAX}};
    for (auto [rtt, d] : cases) EXPECT_EQ(d, chooseInputDelay(rtt)) << rtt;
    EXPECT_EQ(1, chooseInputDelay(20, 10));  // loopback, measured once a pass
    EXPECT_EQ(5, chooseInputDelay(120, 60)); // 100 ms and +- 20 ms each way
    EXPECT_EQ(15, chooseInputDelay(300, 300));
}

}  // namespace

// --- a session against hand-driven machines on loopback ---

#include <enet/enet.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <random>

#include "fake_machine.h"
#include "shell/pads.h"

namespace {

int freeUdpPort() { return freeLoopbackPort(); }

NetAssetFacts ourFacts() {
    NetAssetFacts f{};
    netAssetFacts(f);
    return f;
}

// A pass of this machine's game as the main loop runs it, with a tick due.
void gamePass(bool play = true) {
    netPoll(SDL_GetTicks());
    if (play) netPlayPass(1);
    clearDirtyRects();
}

// Runs the host's passes and the fakes' services for `ms`, or until done();
// each fake that `honest` names sends its frames on time.
using Behaviour = std::function<void(FakeMachine&, uint32_t elapsedMs)>;
bool runFor(uint32_t ms, std::vector<FakeMachine*> fakes, std::vector<Behaviour> behave,
            std::function<bool()> done = [] { return false; }) {
    const uint32_t start = SDL_GetTicks();
    uint32_t next = start;
    while (SDL_GetTicks() - start < ms) {
        if (static_cast<int32_t>(SDL_GetTicks() - next) >= 0) {
            next += TICK_MS;
            gamePass();
            for (size_t i = 0; i < fakes.size(); ++i) {
                fakes[i]->service();
                if (behave[i]) behave[i](*fakes[i], SDL_GetTicks() - start);
            }
        }
        if (done()) return true;
        SDL_Delay(1);
    }
    return done();
}

// A joiner on time: its intents as far as the host's tick plus the delay.
void onTime(FakeMachine& f, uint32_t) {
    if (f.started) f.frame(f.lastFrame.tick + f.start.delay);
}

class NetSessionTest : public LoopbackNetTest {
protected:
    void SetUp() override {
        LoopbackNetTest::SetUp();
        port = freeUdpPort();
    }
    void TearDown() override {
        LoopbackNetTest::TearDown();
        resetPads();
    }
    // A fake joiner let into the host's lobby, from `ip`.
    std::unique_ptr<FakeMachine> join(int humans = 1, const char* ip = "127.0.0.1",
                                     const std::string& password = std::string()) {
        auto f = std::make_unique<FakeMachine>();
        EXPECT_TRUE(f->connect(port, ip));
        EXPECT_TRUE(f->until([&] { gamePass(false); return f->find(NET_CHALLENGE) != nullptr; }, 3000));
        f->hello(humans, ourFacts(), password);
        EXPECT_TRUE(f->until([&] { gamePass(false); return f->find(NET_WELCOME) || f->find(NET_REFUSE); }, 3000));
        return f;
    }
    // The host starts once every fake has answered enough pings.
    void startWith(std::vector<FakeMachine*> fakes) {
        const uint32_t until = SDL_GetTicks() + 3000;
        while (SDL_GetTicks() < until) {
            gamePass(false);
            for (FakeMachine* f : fakes) f->service();
            SDL_Delay(5);
            if (SDL_GetTicks() + 2000 > until) break;  // a second of pings
        }
        ASSERT_TRUE(netStartMatch());
        for (FakeMachine* f : fakes) ASSERT_TRUE(f->until([&] { gamePass(); return f->started; }, 3000));
    }
    int port = 0;
};

TEST_F(NetSessionTest, HostDropsAJoinerThatSendsBrokenBytesAndStaysUp) {
    ASSERT_TRUE(netHost(port, 1, 0));
    auto joiner = join();
    ASSERT_EQ(2, netMachineCount());
    const uint8_t junk[] = {'V', 'N', NET_VERSION, NET_HASH, 200, 0, 1, 2, 3};
    joiner->sendBytes(junk, sizeof junk);
    ASSERT_TRUE(joiner->until([] { gamePass(false); return netMachineCount() == 1; }, 2000));
    EXPECT_NE(std::string::npos, netStatus.find("bledna wiadomosc")) << netStatus;
    EXPECT_TRUE(netSessionOpen());  // the host goes on
    // The joiner is told why it was sent away.
    ASSERT_TRUE(joiner->until([&] { gamePass(false); return joiner->disconnected; }, 2000));
    EXPECT_EQ(REASON_BROKEN, joiner->disconnectData);
}

// Datagrams the host cannot use, of every size up to beyond what the
// library reads, and random bytes that look like the game's: each costs
// only itself, and a hello behind them is answered in the same pass.
TEST_F(NetSessionTest, HostReadsOnPastDatagramsItCannotUse) {
    ASSERT_TRUE(netHost(port, 1, 0));
    FakeMachine joiner;
    ASSERT_TRUE(joiner.connect(port));
    ASSERT_TRUE(joiner.until([&] { gamePass(false); return joiner.find(NET_CHALLENGE) != nullptr; }, 3000));
    sendJunk(port, 120, 30, 1500, 5);
    joiner.hello(1, ourFacts());
    // One pass of the host's reads everything that came.
    SDL_Delay(30);
    netPoll(SDL_GetTicks());
    EXPECT_EQ(2, netMachineCount());
}

TEST_F(NetSessionTest, HalfOpenAndSilentConnectionsCannotLockTheLobby) {
    ASSERT_TRUE(netHost(port, 1, 0));
    // One address keeps opening handshakes it never completes, another
    // connections that never say hello, four a second each.
    std::vector<std::unique_ptr<FakeMachine>> halfOpen, silent;
    auto attack = [&](uint32_t ms) {
        const uint32_t until = SDL_GetTicks() + ms;
        while (SDL_GetTicks() < until) {
            halfOpen.push_back(std::make_unique<FakeMachine>());
            ASSERT_TRUE(halfOpen.back()->connect(port, "127.0.0.2"));
            enet_host_flush(halfOpen.back()->host);  // the connect goes out; nothing more is ever read
            silent.push_back(std::make_unique<FakeMachine>());
            ASSERT_TRUE(silent.back()->connect(port, "127.0.0.3"));
            const uint32_t pause = SDL_GetTicks() + 250;
            while (SDL_GetTicks() < pause) {
                gamePass(false);
                for (auto& a : silent) a->service();  // completes its handshake, says nothing
                SDL_Delay(5);
            }
        }
    };
    attack(2500);
    // An honest machine from the address of its own gets in during the attack, and a second one too.
    auto first = join(1, "127.0.0.1");
    attack(1000);
    auto second = join(1, "127.0.0.4");
    EXPECT_NE(nullptr, first->find(NET_WELCOME));
    EXPECT_NE(nullptr, second->find(NET_WELCOME));
    EXPECT_EQ(3, netMachineCount());
}

// On a slow lossy line the host's answers to a connect, or their
// acknowledgements, may be lost a few times over: a machine whose handshake
// comes through only after 2.5 s keeps its place and joins.
TEST_F(NetSessionTest, AHandshakeSlowedByLostAnswersStillJoins) {
    ASSERT_TRUE(netHost(port, 1, 0));
    FakeMachine slow;
    ASSERT_TRUE(slow.connect(port));
    enet_host_flush(slow.host);  // the connect goes out; the answers wait unread
    const uint32_t late = SDL_GetTicks() + 2500;
    while (SDL_GetTicks() < late) {
        gamePass(false);
        SDL_Delay(5);
    }
    ASSERT_TRUE(slow.until([&] { gamePass(false); return slow.find(NET_CHALLENGE) != nullptr; }, 3000));
    slow.hello(1, ourFacts());
    ASSERT_TRUE(slow.until([&] { gamePass(false); return slow.find(NET_WELCOME) != nullptr; }, 3000));
    EXPECT_EQ(2, netMachineCount());
}

// A joined machine that acknowledges no control message makes the host keep
// each one for it: when they reach the cap, it is sent away and the rest is freed.
TEST_F(NetSessionTest, AMachineThatAcknowledgesNothingIsSentAway) {
    ASSERT_TRUE(netHost(port, 1, 0));
    auto hoarder = join();
    hoarder->hoard = true;
    // Machines coming and going make the host tell the lobby each time.
    int cycles = 0;
    while (cycles < 40 && !hoarder->disconnected) {
        const std::string ip = "127.0.1." + std::to_string(++cycles);
        auto passer = join(1, ip.c_str());
        enet_peer_disconnect(passer->peer, REASON_LEFT);
        passer->until([&] { gamePass(false); hoarder->service(); return netMachineCount() <= 2; }, 2000);
    }
    ASSERT_TRUE(hoarder->until([&] { gamePass(false); return hoarder->disconnected; }, 2000));
    EXPECT_EQ(REASON_HOARD, hoarder->disconnectData);
    EXPECT_GT(cycles, 10);  // an honest machine's few messages are no hoard
    EXPECT_EQ(1, netMachineCount());
}

TEST_F(NetSessionTest, AWrongPasswordIsRefusedBeforeItTakesAPlace) {
    ASSERT_TRUE(netHost(port, 1, 0, "tajne"));
    for (const char* wrong : {"", "tajn", "tajnE"}) {
        SCOPED_TRACE(wrong);
        auto f = join(1, "127.0.0.1", wrong);
        const NetMessage* refusal = f->find(NET_REFUSE);
        ASSERT_NE(nullptr, refusal);
        EXPECT_EQ(REFUSE_PASSWORD, refusal->reason);
        EXPECT_EQ(nullptr, f->find(NET_WELCOME));
        EXPECT_EQ(1, netMachineCount());
        EXPECT_EQ(std::string::npos, netStatus.find("tajne")) << netStatus;
    }
    auto right = join(1, "127.0.0.1", "tajne");
    EXPECT_NE(nullptr, right->find(NET_WELCOME));
    EXPECT_EQ(2, netMachineCount());
    netClose();
    // Without a password anyone comes in, whatever it brings.
    ASSERT_TRUE(right->until([] { gamePass(false); return !netSessionOpen(); }, 3000));
    port = freeUdpPort();
    ASSERT_TRUE(netHost(port, 1, 0));
    auto any = join(1, "127.0.0.1", "cokolwiek");
    EXPECT_NE(nullptr, any->find(NET_WELCOME));
}

TEST_F(NetSessionTest, OtherSheetSizesAreRefusedNamingTheFiles) {
    // A flame lives as long as the explosion sheet has rows: another height
    // changes the match, and the facts say so in the explosion's group alone.
    const NetAssetFacts mine = ourFacts();
    SDL_Surface* saved = explosionSheet;
    explosionSheet = makeSheet(saved ? saved->w : 32, (saved ? saved->h : 96) + 32);
    const NetAssetFacts taller = ourFacts();
    SDL_FreeSurface(explosionSheet);
    explosionSheet = saved;
    for (int g = 0; g < NET_ASSET_GROUPS; ++g) EXPECT_EQ(g == 4, mine.digests[g] != taller.digests[g]) << g;

    ASSERT_TRUE(netHost(port, 1, 0));
    FakeMachine odd;
    ASSERT_TRUE(odd.connect(port));
    ASSERT_TRUE(odd.until([&] { gamePass(false); return odd.find(NET_CHALLENGE) != nullptr; }, 3000));
    odd.hello(1, taller);
    ASSERT_TRUE(odd.until([&] { gamePass(false); return odd.find(NET_REFUSE) != nullptr; }, 3000));
    EXPECT_EQ(REFUSE_ASSETS, odd.find(NET_REFUSE)->reason);
    EXPECT_EQ(4, odd.find(NET_REFUSE)->detail);
    EXPECT_NE(std::string::npos, netStatus.find("gfx/explosion.bmp")) << netStatus;
    EXPECT_EQ(1, netMachineCount());
}

// The host is the judge: a joiner that claims a desync, or sends a hash that
// differs from the host's, leaves alone; the others play on. Made-up echo
// stamps do not stretch the input delay.
TEST_F(NetSessionTest, ForgedDesyncHashAndPongCostOnlyTheirSender) {
    ASSERT_TRUE(netHost(port, 1, 0));
    auto liar = join();
    auto forger = join(1, "127.0.0.2");
    auto honest = join(1, "127.0.0.3");
    for (uint32_t stamp : {1u, 0xFFFFFFF0u, SDL_GetTicks() - 900u, SDL_GetTicks() - 5000u}) {
        NetMessage pong{};
        pong.kind = NET_PONG;
        pong.stamp = stamp;
        liar->send(pong, false);
    }
    liar->answerPings = false;
    startWith({liar.get(), forger.get(), honest.get()});
    // Loopback's steady round trips give no delay of a machine's own intents, a busy
    // machine's a tick at most; the made-up stamps (up to 5 s) would give the cap.
    EXPECT_LE(liar->start.delay, 1);

    NetMessage desync{};
    desync.kind = NET_DESYNC;
    desync.tick = 999999;  // a tick that never ran
    liar->send(desync);
    NetMessage hash{};
    hash.kind = NET_HASH;
    hash.machine = static_cast<uint8_t>(forger->self);
    hash.tick = NET_HASH_EVERY - 1;
    hash.hash = 12345;
    forger->send(hash);
    auto handedOver = [&](int machine) {
        for (const NetMessage& m : honest->got)
            if (m.kind == NET_HANDOVER && m.machine == machine) return true;
        return false;
    };
    ASSERT_TRUE(runFor(5000, {liar.get(), forger.get(), honest.get()}, {onTime, onTime, onTime},
                       [&] { return handedOver(liar->self) && handedOver(forger->self) && netTicksRun > 100; }));
    EXPECT_TRUE(netMatchRunning());
    EXPECT_FALSE(handedOver(honest->self));
    EXPECT_EQ(REASON_DESYNC, liar->disconnectData);
    EXPECT_EQ(REASON_DESYNC, forger->disconnectData);
    EXPECT_FALSE(honest->disconnected);
}

// Liveness by progress: a machine that keeps the match waiting is named to
// everyone and handed to the CPU; the match runs on at full speed.
TEST_F(NetSessionTest, MuteLaggingAndSlowMachinesGoToTheCpu) {
    struct Case {
        const char* what;
        Behaviour behave;
        uint8_t reason;
        uint8_t orReason;  // a busy machine may see the same fault this way too
    } cases[] = {
        // Answers, acknowledges, brings no intents.
        {"mute", [](FakeMachine& f, uint32_t) { if (f.started) f.frame(f.through); }, REASON_MUTE, REASON_MUTE},
        // On time, but silent for 2.8 s of every 5: silent, or behind if a silence
        // starts while the debt of the last one is not yet paid off.
        {"lag switch", [](FakeMachine& f, uint32_t t) { if (t % 5000 > 1000 && t % 5000 < 3800) return; onTime(f, t); },
         REASON_SILENT, REASON_SLOW},
        // Its clock runs at half speed.
        {"half speed", [](FakeMachine& f, uint32_t t) { if (f.started) f.frame(f.start.delay + t / (2 * TICK_MS)); },
         REASON_SLOW, REASON_SLOW},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        port = freeUdpPort();
        ASSERT_TRUE(netHost(port, 1, 0));
        auto bad = join();
        auto good = join(1, "127.0.0.2");
        startWith({bad.get(), good.get()});
        bool noticed = false;
        auto handedOver = [&] {
            for (const NetMessage& m : good->got) {
                noticed = noticed || (m.kind == NET_NOTICE && m.machine == bad->self);
                if (m.kind == NET_HANDOVER && m.machine == bad->self) return m.reason == c.reason || m.reason == c.orReason;
            }
            return false;
        };
        ASSERT_TRUE(runFor(9000, {bad.get(), good.get()}, {c.behave, onTime}, handedOver));
        EXPECT_TRUE(noticed);
        const uint8_t told = bad->disconnectData == 0 ? c.reason : bad->disconnectData;
        EXPECT_TRUE(told == c.reason || told == c.orReason) << int(told);
        // Then the match no longer waits for it: over two seconds well past the 50
        // ticks that a machine at half speed would allow (100 at full speed; a busy
        // machine's passes give fewer).
        const uint32_t before = netTicksRun;
        runFor(2000, {good.get()}, {onTime});
        EXPECT_GE(netTicksRun - before, 60u);
        EXPECT_TRUE(netMatchRunning());
        netClose();
        ASSERT_TRUE(good->until([] { gamePass(false); return !netSessionOpen(); }, 3000));
    }
}

// A joiner's pads drive its players in a network match as in local play.
TEST_F(NetSessionTest, PadsDriveThisMachinesPlayers) {
    ASSERT_TRUE(netHost(port, 1, 0));
    auto joiner = join();
    startWith({joiner.get()});
    SDL_Event e = {};
    e.type = SDL_JOYHATMOTION;
    e.jhat.type = e.type;
    e.jhat.which = 0;
    e.jhat.value = SDL_HAT_RIGHT;
    handlePadEvent(e);
    bool right = false;
    runFor(2000, {joiner.get()}, {onTime}, [&] {
        const NetMessage& f = joiner->lastFrame;
        if (f.runMask & 1)
            for (int i = 0; i < f.runs[0].count; ++i) right = right || (f.runs[0].intents[i][0] & INTENT_RIGHT);
        return right;
    });
    EXPECT_TRUE(right);
}

// Intents travel unreliably and only once a pass: every frame carries all
// the other side has not acknowledged, so that half of them lost costs no tick.
TEST_F(NetSessionTest, FramesRepeatWhatIsNotAcknowledgedOnePerPass) {
    ASSERT_TRUE(netHost(port, 1, 0));
    auto joiner = join();
    startWith({joiner.get()});
    const int framesBefore = joiner->frames;
    const uint32_t ticksBefore = netTicksRun;
    int passes = 0;
    uint32_t lost = 0;
    runFor(2000, {joiner.get()}, {[&](FakeMachine& f, uint32_t) {
               ++passes;
               // Every other frame of its own is lost on the way.
               if (passes % 2) f.frame(f.lastFrame.tick + f.start.delay);
               else {
                   f.through = f.lastFrame.tick + f.start.delay;
                   ++lost;
               }
           }});
    EXPECT_GT(lost, 40u);
    // No tick is lost for good: a pass that waited catches up with the next frame.
    EXPECT_GE(netTicksRun - ticksBefore, 90u);  // about 100 in two seconds
    // One frame a pass, give or take the passes around the start.
    EXPECT_NEAR(passes, joiner->frames - framesBefore, 3);
}

TEST_F(NetSessionTest, HostRefusesOtherAssetCountsAndJoinerLeavesOnBrokenBytes) {
    // A joiner with one tile set more is refused, in words.
    ASSERT_TRUE(netHost(port, 1, 0));
    FakeMachine odd;
    ASSERT_TRUE(odd.connect(port));
    ASSERT_TRUE(odd.until([&] { gamePass(false); return odd.find(NET_CHALLENGE) != nullptr; }, 3000));
    NetAssetFacts facts = ourFacts();
    facts.counts[0] += 1;
    odd.hello(1, facts);
    ASSERT_TRUE(odd.until([&] { gamePass(false); return odd.find(NET_REFUSE) != nullptr; }, 3000));
    EXPECT_EQ(REFUSE_ASSETS, odd.find(NET_REFUSE)->reason);
    EXPECT_EQ(1, netMachineCount());
    netClose();

    // A joiner whose host sends broken bytes leaves with a message.
    const int hostPort = freeUdpPort();
    FakeMachine host;
    ASSERT_TRUE(host.listen(hostPort));
    ASSERT_TRUE(host.until([] { gamePass(false); return !netSessionOpen(); }, 3000));  // the first session closes
    ASSERT_TRUE(netJoin("127.0.0.1:" + std::to_string(hostPort), 1));
    ASSERT_TRUE(host.until([&] { gamePass(false); return host.connected; }, 3000));
    const uint8_t junk[200] = {'V', 'N', NET_VERSION, NET_START};
    host.sendBytes(junk, sizeof junk);
    ASSERT_TRUE(host.until([] { gamePass(false); return !netSessionOpen(); }, 3000));
    EXPECT_EQ("Bledna wiadomosc od gospodarza", netStatus);
}

// A joiner against a fake host: a connect that finds no host at first tries
// again; the host's goodbye, or its silence, is said as what it is.
TEST_F(NetSessionTest, AJoinerRetriesItsConnectAndSaysWhyItLeft) {
    struct Case {
        const char* what;
        uint32_t goodbye;        // what the host says as it disconnects; 0: it goes silent
        const char* status;
    } cases[] = {
        {"host ends", REASON_HOST_ENDED, "Gospodarz zamknal gre"},
        {"sent away", REASON_SLOW, "Gospodarz odlaczyl ten komputer: nie nadaza"},
        {"silent", 0, "Utracono polaczenie z gospodarzem"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int hostPort = freeUdpPort();
        ASSERT_TRUE(netJoin("127.0.0.1:" + std::to_string(hostPort), 1));
        // No host for a while: the first tries find nobody.
        const uint32_t late = SDL_GetTicks() + (c.goodbye == REASON_HOST_ENDED ? 3500 : 200);
        while (SDL_GetTicks() < late) {
            gamePass(false);
            SDL_Delay(10);
        }
        FakeMachine host;
        ASSERT_TRUE(host.listen(hostPort));
        ASSERT_TRUE(host.until([&] { gamePass(false); return host.connected; }, 5000));
        NetMessage challenge{};
        challenge.kind = NET_CHALLENGE;
        challenge.proof = 42;
        host.send(challenge);
        ASSERT_TRUE(host.until([&] { gamePass(false); return host.find(NET_HELLO) != nullptr; }, 3000));
        EXPECT_EQ(netPasswordProof("", 42), host.find(NET_HELLO)->proof);
        NetMessage welcome{};
        welcome.kind = NET_WELCOME;
        welcome.machine = 1;
        welcome.assets = ourFacts();
        host.send(welcome);
        ASSERT_TRUE(host.until([&] { gamePass(false); return netStatus == "Dolaczono do gry, czekam na start"; }, 3000));
        if (c.goodbye) {
            enet_peer_disconnect(host.peer, c.goodbye);
        } else {
            host.answerPings = false;
            host.acceptFrames = false;
            enet_host_destroy(host.host);  // gone without a word
            host.host = nullptr;
        }
        const uint32_t until = SDL_GetTicks() + 6000;
        while (netSessionOpen() && SDL_GetTicks() < until) {
            if (host.host) host.service();
            gamePass(false);
            SDL_Delay(5);
        }
        EXPECT_FALSE(netSessionOpen());
        EXPECT_EQ(c.status, netStatus);
    }
}

// A host that took a joiner's place back while the joiner already took the
// handshake for done knows nothing of it, and the word of it may be lost:
// the joiner, never asked for its hello, connects again and joins.
TEST_F(NetSessionTest, AJoinerForgottenInItsHandshakeConnectsAgain) {
    FakeMachine host;
    ASSERT_TRUE(host.listen(port));
    ASSERT_TRUE(netJoin("127.0.0.1:" + std::to_string(port), 1));
    ASSERT_TRUE(host.until([&] { gamePass(false); return host.connected; }, 5000));
    enet_peer_reset(host.peer);  // forgotten without a word
    host.peer = nullptr;
    host.connected = false;
    ASSERT_TRUE(host.until([&] { gamePass(false); return host.connected; }, 9000)) << netStatus;
    NetMessage challenge{};
    challenge.kind = NET_CHALLENGE;
    host.send(challenge);
    ASSERT_TRUE(host.until([&] { gamePass(false); return host.find(NET_HELLO) != nullptr; }, 3000));
    NetMessage welcome{};
    welcome.kind = NET_WELCOME;
    welcome.machine = 1;
    welcome.assets = ourFacts();
    host.send(welcome);
    EXPECT_TRUE(host.until([&] { gamePass(false); return netStatus == "Dolaczono do gry, czekam na start"; }, 3000))
        << netStatus;
}

// A host that starts the match and then sends frames without its intents
// keeps the joiner waiting: the joiner leaves after a few seconds and says why.
TEST_F(NetSessionTest, AJoinerLeavesAHostThatBringsNoIntents) {
    FakeMachine host;
    ASSERT_TRUE(host.listen(port));
    ASSERT_TRUE(netJoin("127.0.0.1:" + std::to_string(port), 1));
    ASSERT_TRUE(host.until([&] { gamePass(false); return host.connected; }, 5000));
    NetMessage challenge{};
    challenge.kind = NET_CHALLENGE;
    host.send(challenge);
    ASSERT_TRUE(host.until([&] { gamePass(false); return host.find(NET_HELLO) != nullptr; }, 3000));
    NetMessage welcome{};
    welcome.kind = NET_WELCOME;
    welcome.machine = 1;
    welcome.assets = ourFacts();
    host.send(welcome);
    NetMessage start{};
    start.kind = NET_START;
    start.delay = 2;
    start.machines = 2;
    const uint8_t owners[4] = {0, 1, NET_SLOT_CPU, NET_SLOT_CPU};
    std::memcpy(start.slotOwner, owners, sizeof owners);
    std::memcpy(start.assetCounts, welcome.assets.counts, sizeof start.assetCounts);
    Settings st = defaultSettings();
    st.playerCount = 4;
    st.cpuPlayerCount = 2;
    st.tileSet = st.playerSet = st.bonusSet = 0;
    netSettingsFields(st, start.settings);
    host.send(start);
    ASSERT_TRUE(host.until([&] { gamePass(false); return netMatchRunning(); }, 3000));
    // Frames that acknowledge, and bring nothing.
    const uint32_t began = SDL_GetTicks();
    runFor(9000, {&host}, {[](FakeMachine& f, uint32_t) {
               NetMessage frame{};
               frame.kind = NET_FRAME;
               frame.tick = 1;
               uint8_t buf[NET_MESSAGE_MAX];
               ENetBuffer b;
               b.data = buf;
               b.dataLength = encodeNetMessage(frame, buf);
               if (f.peer) enet_socket_send(f.host->socket, &f.peer->address, &b, 1);
           }},
           [] { return !netMatchRunning(); });
    EXPECT_FALSE(netMatchRunning());
    EXPECT_EQ("Gospodarz nie przysyla ruchow", netStatus);
    EXPECT_LT(SDL_GetTicks() - began, 8000u);
}

// The socket is read while the pass sleeps: an echo goes back at once.
TEST_F(NetSessionTest, TheHostAnswersWhileThePassWaits) {
    ASSERT_TRUE(netHost(port, 1, 0));
    auto joiner = join();
    joiner->got.clear();
    NetMessage ping{};
    ping.kind = NET_PING;
    ping.stamp = 77;
    joiner->send(ping, false);
    netWait(40);  // no pass of the host in between
    joiner->until([&] { return joiner->find(NET_PONG) != nullptr; }, 20);
    ASSERT_NE(nullptr, joiner->find(NET_PONG));
    EXPECT_EQ(77u, joiner->find(NET_PONG)->stamp);
}

TEST_F(NetSessionTest, UnreachableHostAndBadAddressSayOnceAndNeverHang) {
    ASSERT_FALSE(netJoin("10.0.0.1:4000", 1));  // only loopback in the tests
    EXPECT_EQ("Zly adres: 10.0.0.1:4000", netStatus);
    ASSERT_FALSE(netJoin("127.0.0.1:99999", 1));
    EXPECT_EQ("Zly adres: 127.0.0.1:99999", netStatus);
    ASSERT_TRUE(netJoin("127.0.0.1:" + std::to_string(freeUdpPort()), 1));
    const uint32_t until = SDL_GetTicks() + 16000;
    while (netSessionOpen() && SDL_GetTicks() < until) {
        netPoll(SDL_GetTicks());
        SDL_Delay(10);
    }
    EXPECT_FALSE(netSessionOpen());
    EXPECT_EQ(0u, netStatus.find("Nie mozna polaczyc z 127.0.0.1:"));
}

}  // namespace
