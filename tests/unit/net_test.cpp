// The network match: the state hash and the determinism it checks, the
// message codec, the command line and the choice of the input delay.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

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
    resetGlobalState();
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
    std::memcpy(m.assetCounts, counts, sizeof counts);
    switch (kind) {
    case NET_HELLO: m.humans = 2; break;
    case NET_WELCOME: m.machine = 3; break;
    case NET_REFUSE: m.reason = REFUSE_FULL; break;
    case NET_LOBBY: m.machines = 4; break;
    case NET_PING:
    case NET_PONG: m.stamp = 0xDEADBEEF; break;
    case NET_START: {
        m.seed = 0x0123456789ABCDEFULL;
        m.delay = 3;
        m.machines = 2;
        const uint8_t owners[4] = {0, 1, NET_SLOT_CPU, NET_SLOT_CPU};
        std::memcpy(m.slotOwner, owners, sizeof owners);
        Settings st = defaultSettings();
        st.cpuPlayerCount = 2;
        st.tileSet = 2;
        netSettingsFields(st, m.settings);
        break;
    }
    case NET_INPUT:
        m.machine = 1;
        m.tick = 123456;
        m.intents[1] = INTENT_LEFT | INTENT_FIRE;
        m.flags = NET_FLAG_NEXT_ROUND;
        break;
    case NET_INPUTS:
        m.machine = 2;
        m.tick = 300;
        m.count = 3;
        m.bundleIntents[0][2] = INTENT_UP;
        m.bundleIntents[2][2] = INTENT_DOWN | INTENT_FIRE;
        m.bundleFlags[1] = NET_FLAG_PAUSE;
        break;
    case NET_HANDOVER: m.machine = 2; m.tick = 77; break;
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
    for (int k = NET_HELLO; k < NET_KIND_END; ++k) {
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
}

TEST(NetCodec, RefusesBrokenHeadersAndFieldsOutOfRange) {
    NetMessage back;
    const std::vector<uint8_t> input = encoded(sample(NET_INPUT));
    struct Case {
        const char* what;
        size_t offset;
        uint8_t value;
    } headerCases[] = {
        {"magic", 0, 'X'}, {"version", 2, NET_VERSION + 1}, {"unknown kind", 3, NET_KIND_END},
        {"kind 0", 3, 0},  {"length", 4, 9},                {"length high byte", 5, 1},
        {"intent bits", 7 + 4, 0x20}, {"flags", 6 + 9, 0x80}, {"machine", 6, 4},
    };
    for (const Case& c : headerCases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> b = input;
        b[c.offset] = c.value;
        EXPECT_FALSE(decodeNetMessage(b.data(), b.size(), back));
    }
    EXPECT_FALSE(decodeNetMessage(nullptr, 0, back));
    EXPECT_FALSE(decodeNetMessage(input.data(), 3, back));
    std::vector<uint8_t> huge(4096, 0);
    std::memcpy(huge.data(), input.data(), input.size());
    EXPECT_FALSE(decodeNetMessage(huge.data(), huge.size(), back));

    // INPUTS: the count fixes the length, and every tick's bits are checked.
    std::vector<uint8_t> inputs = encoded(sample(NET_INPUTS));
    for (uint8_t count : {0, 2, 4, NET_BUNDLE_MAX + 1}) {
        std::vector<uint8_t> b = inputs;
        b[7] = count;
        EXPECT_FALSE(decodeNetMessage(b.data(), b.size(), back)) << int(count);
    }
    std::vector<uint8_t> b = inputs;
    b[12 + 5 * 2 + 4] = 0x40;  // the third tick's flags
    EXPECT_FALSE(decodeNetMessage(b.data(), b.size(), back));
    NetMessage nine = sample(NET_INPUTS);
    nine.count = NET_BUNDLE_MAX + 1;
    uint8_t buf[NET_MESSAGE_MAX];
    EXPECT_EQ(0u, encodeNetMessage(nine, buf));

    // START: each field the game relies on is checked.
    auto startWith = [](auto&& change) {
        NetMessage m = sample(NET_START);
        change(m);
        return m;
    };
    const NetMessage bad[] = {
        startWith([](NetMessage& m) { m.delay = 0; }),
        startWith([](NetMessage& m) { m.delay = NET_DELAY_MAX + 1; }),
        startWith([](NetMessage& m) { m.machines = 0; }),
        startWith([](NetMessage& m) { m.slotOwner[1] = 2; }),          // a machine not in the match
        startWith([](NetMessage& m) { m.slotOwner[2] = 0; }),          // humans differ from the settings
        startWith([](NetMessage& m) { m.settings[10] = 5; }),          // five players
        startWith([](NetMessage& m) { m.settings[11] = 5; }),          // more CPU players than players
        startWith([](NetMessage& m) { m.settings[12] = 3; }),          // a tile set that is not there
        startWith([](NetMessage& m) { m.settings[0] = 0; }),           // no bombs
        startWith([](NetMessage& m) { m.settings[3] = 1000; }),        // speed beyond the cap
        startWith([](NetMessage& m) { m.settings[5] = 101; }),         // bonus chance
    };
    for (const NetMessage& m : bad) {
        // Nothing out of range is written ...
        uint8_t buf[NET_MESSAGE_MAX];
        EXPECT_EQ(0u, encodeNetMessage(m, buf));
    }
    // ... nor read: the same fields patched into good bytes.
    std::vector<uint8_t> start = encoded(sample(NET_START));
    start[6 + 8] = 0;  // delay
    EXPECT_FALSE(decodeNetMessage(start.data(), start.size(), back));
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
                                              {121, 4}, {400, 10}, {5000, 10}};
    for (auto [rtt, d] : cases) EXPECT_EQ(d, chooseInputDelay(rtt)) << rtt;
    EXPECT_EQ(1, chooseInputDelay(20, 10));  // loopback, measured once a pass
    EXPECT_EQ(5, chooseInputDelay(120, 60)); // 100 ms and +- 20 ms each way
    EXPECT_EQ(10, chooseInputDelay(300, 300));
}

}  // namespace

// --- a session against a hand-driven peer on loopback ---

#include <enet/enet.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

namespace {

int freeUdpPort() { return freeLoopbackPort(); }

// The other end, played by the test: one ENet host of its own.
struct Peer {
    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;
    std::vector<NetMessage> got;
    ~Peer() {
        if (host) enet_host_destroy(host);
    }
    // Services both ends until `done` holds or two seconds pass.
    template <typename F>
    bool pump(F done) {
        const uint32_t until = SDL_GetTicks() + 2000;
        while (SDL_GetTicks() < until) {
            netPoll(SDL_GetTicks());
            ENetEvent e;
            while (enet_host_service(host, &e, 0) > 0) {
                if (e.type == ENET_EVENT_TYPE_CONNECT) peer = e.peer;
                if (e.type == ENET_EVENT_TYPE_RECEIVE) {
                    NetMessage m;
                    if (decodeNetMessage(e.packet->data, e.packet->dataLength, m)) got.push_back(m);
                    enet_packet_destroy(e.packet);
                }
            }
            if (done()) return true;
            SDL_Delay(2);
        }
        return false;
    }
    void send(const uint8_t* data, size_t size) {
        enet_peer_send(peer, 0, enet_packet_create(data, size, ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(host);
    }
    void send(const NetMessage& m) {
        uint8_t buf[NET_MESSAGE_MAX];
        send(buf, encodeNetMessage(m, buf));
    }
};

void ourCounts(uint16_t out[NET_ASSET_SERIES]) {
    const size_t c[NET_ASSET_SERIES] = {tileSetSheets.size(), playerSetSheets.size(), bonusSetSheets.size(),
                                        bombSheets.size(),    bombSounds.size(),      bonusSounds.size()};
    for (int i = 0; i < NET_ASSET_SERIES; ++i) out[i] = static_cast<uint16_t>(c[i]);
}

using NetSessionTest = LoopbackNetTest;

TEST_F(NetSessionTest, HostDropsAJoinerThatSendsBrokenBytesAndStaysUp) {
    const int port = freeUdpPort();
    ASSERT_TRUE(netHost(port, 1, 0));
    Peer joiner;
    joiner.host = enet_host_create(nullptr, 1, 2, 0, 0);
    ENetAddress a;
    enet_address_set_host_ip(&a, "127.0.0.1");
    a.port = static_cast<enet_uint16>(port);
    enet_host_connect(joiner.host, &a, 2, 0);
    ASSERT_TRUE(joiner.pump([&] { return joiner.peer != nullptr; }));
    NetMessage hello{};
    hello.kind = NET_HELLO;
    hello.humans = 1;
    ourCounts(hello.assetCounts);
    joiner.send(hello);
    ASSERT_TRUE(joiner.pump([] { return netMachineCount() == 2; }));
    ASSERT_TRUE(joiner.pump([&] { return !joiner.got.empty(); }));
    EXPECT_EQ(NET_WELCOME, joiner.got[0].kind);

    const uint8_t junk[] = {'V', 'N', NET_VERSION, NET_INPUT, 200, 0, 1, 2, 3};
    joiner.send(junk, sizeof junk);
    ASSERT_TRUE(joiner.pump([] { return netMachineCount() == 1; }));
    EXPECT_NE(std::string::npos, netStatus.find("bledna wiadomosc")) << netStatus;
    EXPECT_TRUE(netSessionOpen());  // the host goes on
}

TEST_F(NetSessionTest, HostRefusesOtherAssetCountsAndJoinerLeavesOnBrokenBytes) {
    // A joiner with one tile set more is refused, in words.
    const int port = freeUdpPort();
    ASSERT_TRUE(netHost(port, 1, 0));
    Peer odd;
    odd.host = enet_host_create(nullptr, 1, 2, 0, 0);
    ENetAddress a;
    enet_address_set_host_ip(&a, "127.0.0.1");
    a.port = static_cast<enet_uint16>(port);
    enet_host_connect(odd.host, &a, 2, 0);
    ASSERT_TRUE(odd.pump([&] { return odd.peer != nullptr; }));
    NetMessage hello{};
    hello.kind = NET_HELLO;
    hello.humans = 1;
    ourCounts(hello.assetCounts);
    hello.assetCounts[0] += 1;
    odd.send(hello);
    ASSERT_TRUE(odd.pump([&] { return !odd.got.empty(); }));
    EXPECT_EQ(NET_REFUSE, odd.got[0].kind);
    EXPECT_EQ(REFUSE_ASSETS, odd.got[0].reason);
    EXPECT_EQ(1, netMachineCount());
    netClose();

    // A joiner whose host sends broken bytes leaves with a message.
    const int hostPort = freeUdpPort();
    Peer host;
    ENetAddress at;
    enet_address_set_host_ip(&at, "127.0.0.1");
    at.port = static_cast<enet_uint16>(hostPort);
    host.host = enet_host_create(&at, 2, 2, 0, 0);
    ASSERT_NE(nullptr, host.host);
    ASSERT_TRUE(host.pump([] { return !netSessionOpen(); }));  // the first session closes
    ASSERT_TRUE(netJoin("127.0.0.1:" + std::to_string(hostPort), 1));
    ASSERT_TRUE(host.pump([&] { return !host.got.empty(); }));
    EXPECT_EQ(NET_HELLO, host.got[0].kind);
    const uint8_t junk[200] = {'V', 'N', NET_VERSION, NET_START};
    host.send(junk, sizeof junk);
    ASSERT_TRUE(host.pump([] { return !netSessionOpen(); }));
    EXPECT_EQ("Bledna wiadomosc od gospodarza", netStatus);
}

TEST_F(NetSessionTest, UnreachableHostAndBadAddressSayOnceAndNeverHang) {
    ASSERT_FALSE(netJoin("10.0.0.1:4000", 1));  // only loopback in the tests
    EXPECT_EQ("Zly adres: 10.0.0.1:4000", netStatus);
    ASSERT_FALSE(netJoin("127.0.0.1:99999", 1));
    EXPECT_EQ("Zly adres: 127.0.0.1:99999", netStatus);
    ASSERT_TRUE(netJoin("127.0.0.1:" + std::to_string(freeUdpPort()), 1));
    const uint32_t until = SDL_GetTicks() + 6000;
    while (netSessionOpen() && SDL_GetTicks() < until) {
        netPoll(SDL_GetTicks());
        SDL_Delay(10);
    }
    EXPECT_FALSE(netSessionOpen());
    EXPECT_EQ(0u, netStatus.find("Nie mozna polaczyc z 127.0.0.1:"));
}

}  // namespace
