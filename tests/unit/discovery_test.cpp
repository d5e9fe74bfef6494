// Finding games on the local network: the bytes of a query and an answer, a
// host that answers over loopback at a bounded rate, and the list a looking
// machine keeps. The test plays the other side with a UDP socket of its own on
// 127.0.0.1; nothing is sent anywhere else.
#include <gtest/gtest.h>

#include <enet/enet.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/state.h"
#include "net/discovery.h"
#include "net/message.h"
#include "net/session.h"
#include "test_env.h"

namespace {

// Runs `step` until `done` holds or two seconds pass.
template <typename Step, typename Done>
bool pumpUntil(Step step, Done done) {
    const uint32_t until = SDL_GetTicks() + 2000;
    while (SDL_GetTicks() < until) {
        step();
        if (done()) return true;
        SDL_Delay(2);
    }
    return false;
}

std::vector<uint8_t> answerBytes(const DiscoveryAnswer& a) {
    std::vector<uint8_t> out(DISCOVERY_PACKET_SIZE);
    out.resize(encodeDiscoveryAnswer(a, out.data()));
    return out;
}

DiscoveryAnswer sample() {
    DiscoveryAnswer a;
    a.name = "debian-laptop";
    a.players = 2;
    a.free = 2;
    a.port = 27350;
    a.password = true;
    return a;
}

}  // namespace

TEST(DiscoveryCodec, AnswersSurviveTheRoundTripAndBrokenBytesDoNot) {
    DiscoveryAnswer back;
    std::vector<uint8_t> bytes = answerBytes(sample());
    ASSERT_EQ(DISCOVERY_PACKET_SIZE, bytes.size());
    ASSERT_TRUE(decodeDiscoveryAnswer(bytes.data(), bytes.size(), back));
    EXPECT_EQ("debian-laptop", back.name);
    EXPECT_EQ(2, back.players);
    EXPECT_EQ(2, back.free);
    EXPECT_EQ(27350, back.port);
    EXPECT_TRUE(back.password);

    // A long name is cut, an unprintable byte shown as '?'.
    DiscoveryAnswer odd = sample();
    odd.name = std::string(40, 'x') + "\x01";
    odd.name[3] = '\n';
    bytes = answerBytes(odd);
    ASSERT_TRUE(decodeDiscoveryAnswer(bytes.data(), bytes.size(), back));
    EXPECT_EQ("xxx?" + std::string(DISCOVERY_NAME_MAX - 4, 'x'), back.name);

    // Figures out of range are not sent.
    for (auto change : {+[](DiscoveryAnswer& a) { a.players = 3; }, +[](DiscoveryAnswer& a) { a.port = 0; },
                        +[](DiscoveryAnswer& a) { a.free = -1; }}) {
        DiscoveryAnswer a = sample();
        change(a);
        uint8_t out[DISCOVERY_PACKET_SIZE];
        EXPECT_EQ(0u, encodeDiscoveryAnswer(a, out));
    }

    struct Broken {
        const char* what;
        size_t at;      // byte changed, or the new size when `resize`
        uint8_t value;
        bool resize;
    };
    const Broken broken[] = {
        {"one byte short", DISCOVERY_PACKET_SIZE - 1, 0, true},
        {"one byte more", DISCOVERY_PACKET_SIZE + 1, 0, true},
        {"other letters", 0, 'X', false},
        {"a query's kind", 2, 'Q', false},
        {"another version", 3, NET_VERSION + 1, false},
        {"five players", 4, 5, false},
        {"more places than a match has", 5, 3, false},
        {"port 0", 6, 0, false},  // with byte 7 zero below
        {"an unknown flag", 8, 2, false},
        {"a name too long", 9, DISCOVERY_NAME_MAX + 1, false},
        {"an unprintable name", 10, 7, false},
        {"bytes after the name", DISCOVERY_PACKET_SIZE - 1, 1, false},
    };
    for (const Broken& b : broken) {
        std::vector<uint8_t> v = answerBytes(sample());
        if (b.resize) {
            v.resize(b.at, 0);
        } else {
            v[b.at] = b.value;
            if (b.at == 6) v[7] = 0;
        }
        EXPECT_FALSE(decodeDiscoveryAnswer(v.data(), v.size(), back)) << b.what;
    }

    uint8_t query[DISCOVERY_PACKET_SIZE];
    ASSERT_EQ(DISCOVERY_PACKET_SIZE, encodeDiscoveryQuery(query));
    EXPECT_TRUE(isDiscoveryQuery(query, sizeof query));
    EXPECT_FALSE(isDiscoveryQuery(query, sizeof query - 1));
    query[DISCOVERY_PACKET_SIZE - 1] = 1;
    EXPECT_FALSE(isDiscoveryQuery(query, sizeof query));
    bytes = answerBytes(sample());
    EXPECT_FALSE(isDiscoveryQuery(bytes.data(), bytes.size()));
}

TEST(DiscoveryBudget, TwentyAtOnceThenTwentyASecond) {
    AnswerBudget budget;
    int answered = 0;
    for (int i = 0; i < 50; ++i) answered += takeAnswer(budget, 5000) ? 1 : 0;
    EXPECT_EQ(DISCOVERY_ANSWERS_PER_SECOND, answered);
    // Half a second later, half a second's worth.
    answered = 0;
    for (int i = 0; i < 50; ++i) answered += takeAnswer(budget, 5500) ? 1 : 0;
    EXPECT_EQ(DISCOVERY_ANSWERS_PER_SECOND / 2, answered);
    // A long quiet spell saves up no more than one second's worth, even across the clock's wrap.
    for (uint32_t later : {60000u, 5000u}) {
        answered = 0;
        for (int i = 0; i < 50; ++i) answered += takeAnswer(budget, later) ? 1 : 0;
        EXPECT_EQ(DISCOVERY_ANSWERS_PER_SECOND, answered) << later;
    }
}

TEST(DiscoveryTargetTest, LoopbackOnlyNeverLetsAQueryLeaveTheMachine) {
    const uint32_t loopback = ENET_HOST_TO_NET_32(0x7F000001u);
    struct Case {
        const char* discovery;  // VORTELING_DISCOVERY, or null
        const char* loopbackOnly;
        uint32_t host;
        std::vector<int> ports;
    };
    const Case cases[] = {
        {nullptr, nullptr, ENET_HOST_BROADCAST, {4000, NET_DEFAULT_PORT}},
        {nullptr, "1", loopback, {4000, NET_DEFAULT_PORT}},
        {"127.0.0.1", nullptr, loopback, {4000, NET_DEFAULT_PORT}},
        {"127.0.0.9:5000", "1", ENET_HOST_TO_NET_32(0x7F000009u), {5000}},
        {"192.168.1.255", "1", loopback, {4000, NET_DEFAULT_PORT}},
        {"255.255.255.255:6000", "1", loopback, {6000}},
        {"not-an-address", nullptr, loopback, {4000, NET_DEFAULT_PORT}},
    };
    for (const Case& c : cases) {
        EnvValue discovery("VORTELING_DISCOVERY", c.discovery);
        EnvValue only("VORTELING_NET_LOOPBACK_ONLY", c.loopbackOnly);
        const DiscoveryTarget t = discoveryTarget(4000);
        const std::string what = c.discovery ? c.discovery : "(none)";
        EXPECT_EQ(c.host, t.host) << what;
        EXPECT_EQ(c.ports, std::vector<int>(t.ports, t.ports + t.portCount)) << what;
    }
    // The default port is asked once.
    EnvValue only("VORTELING_NET_LOOPBACK_ONLY", "1");
    EXPECT_EQ(1, discoveryTarget(NET_DEFAULT_PORT).portCount);
}

using DiscoveryTest = LoopbackNetTest;

TEST_F(DiscoveryTest, AHostInItsLobbyAnswersQueriesOnlyAndAtMostTwentyAtOnce) {
    LoopbackUdp probe;
    const int port = freeLoopbackPort();
    ASSERT_TRUE(netHost(port, 2, 0, "tajne"));

    auto answers = [&]() {
        std::vector<DiscoveryAnswer> got;
        std::vector<uint8_t> data;
        int from = 0;
        while (probe.receive(data, from)) {
            DiscoveryAnswer a;
            EXPECT_EQ(port, from);
            if (decodeDiscoveryAnswer(data.data(), data.size(), a)) got.push_back(a);
        }
        return got;
    };
    uint8_t query[DISCOVERY_PACKET_SIZE];
    encodeDiscoveryQuery(query);
    probe.sendTo(port, query, sizeof query);
    std::vector<DiscoveryAnswer> got;
    ASSERT_TRUE(pumpUntil([] { netPoll(SDL_GetTicks()); },
                          [&] {
                              for (const DiscoveryAnswer& a : answers()) got.push_back(a);
                              return !got.empty();
                          }));
    char name[256] = "";
    gethostname(name, sizeof name - 1);
    EXPECT_EQ(std::string(name).substr(0, DISCOVERY_NAME_MAX), got[0].name);
    EXPECT_EQ(2, got[0].players);
    EXPECT_EQ(2, got[0].free);
    EXPECT_EQ(port, got[0].port);
    EXPECT_TRUE(got[0].password);

    // Bytes that are not a query, or a query with a byte changed, get nothing;
    // a burst of queries gets at most a second's worth of answers.
    uint8_t odd[DISCOVERY_PACKET_SIZE];
    std::memcpy(odd, query, sizeof odd);
    odd[40] = 1;
    probe.sendTo(port, odd, sizeof odd);
    probe.sendTo(port, query, sizeof query - 1);
    for (int i = 0; i < 3 * DISCOVERY_ANSWERS_PER_SECOND; ++i) probe.sendTo(port, query, sizeof query);
    // A fifth of a second of service: the budget, less the one answer above, and at most
    // the refill of that time (four answers) and of the time since the first answer.
    size_t count = 0;
    const uint32_t start = SDL_GetTicks();
    while (SDL_GetTicks() - start < 200) {
        netPoll(SDL_GetTicks());
        count += answers().size();
        SDL_Delay(2);
    }
    const uint32_t spent = SDL_GetTicks() - start;
    EXPECT_GE(count, static_cast<size_t>(DISCOVERY_ANSWERS_PER_SECOND - 1));
    EXPECT_LE(count, static_cast<size_t>(DISCOVERY_ANSWERS_PER_SECOND + 1 + spent * DISCOVERY_ANSWERS_PER_SECOND / 1000));
    EXPECT_TRUE(netIsHost());
}

TEST_F(DiscoveryTest, TheLookingSideListsAFewGamesAndForgetsTheSilentOnes) {
    LoopbackUdp hosts;
    const std::string target = "127.0.0.1:" + std::to_string(hosts.port);
    setenv("VORTELING_DISCOVERY", target.c_str(), 1);
    uint32_t now = 100000;
    int from = 0;
    std::vector<uint8_t> data;
    auto nextQuery = [&](uint32_t at) {
        return pumpUntil([&] { discoveryPoll(at, NET_DEFAULT_PORT); },
                         [&] { return hosts.receive(data, from) && isDiscoveryQuery(data.data(), data.size()); });
    };
    ASSERT_TRUE(nextQuery(now));
    // Seven games answer from one socket (each with a port of its own), one of them twice,
    // and one answer is broken: five are listed, in the order they came.
    for (int g = 0; g < 7; ++g) {
        DiscoveryAnswer a = sample();
        a.port = 1001 + g;
        a.name = "host" + std::to_string(g);
        std::vector<uint8_t> bytes = answerBytes(a);
        hosts.sendTo(from, bytes.data(), bytes.size());
        if (g == 0) {
            a.players = 3;
            a.free = 1;
            bytes = answerBytes(a);
            hosts.sendTo(from, bytes.data(), bytes.size());
            bytes[4] = 9;
            hosts.sendTo(from, bytes.data(), bytes.size());
        }
    }
    const std::vector<DiscoveredGame>& games = discoveredGames();
    ASSERT_TRUE(pumpUntil([&] { discoveryPoll(now + 10, NET_DEFAULT_PORT); },
                          [&] { return games.size() == static_cast<size_t>(DISCOVERY_LIST_MAX); }));
    SDL_Delay(50);
    discoveryPoll(now + 20, NET_DEFAULT_PORT);
    ASSERT_EQ(static_cast<size_t>(DISCOVERY_LIST_MAX), games.size());
    for (int g = 0; g < DISCOVERY_LIST_MAX; ++g) {
        EXPECT_EQ("127.0.0.1:" + std::to_string(1001 + g), games[g].address);
        EXPECT_EQ("host" + std::to_string(g), games[g].answer.name);
    }
    EXPECT_EQ(3, games[0].answer.players);

    // The next query comes a second later; only the game that answers it stays.
    EXPECT_FALSE(hosts.receive(data, from));
    ASSERT_TRUE(nextQuery(now + DISCOVERY_EVERY_MS));
    DiscoveryAnswer a = sample();
    a.port = 1003;
    a.name = "host2";
    std::vector<uint8_t> bytes = answerBytes(a);
    hosts.sendTo(from, bytes.data(), bytes.size());
    SDL_Delay(50);
    discoveryPoll(now + DISCOVERY_EVERY_MS + 10, NET_DEFAULT_PORT);
    discoveryPoll(now + DISCOVERY_FORGET_MS + 100, NET_DEFAULT_PORT);
    ASSERT_EQ(1u, games.size());
    EXPECT_EQ("127.0.0.1:1003", games[0].address);
    discoveryStop();
    EXPECT_TRUE(discoveredGames().empty());
}
