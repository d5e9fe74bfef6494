// What a spectator receives: messages of their own family that decode only
// as the host writes them, a feed that takes the snapshot and the ticks only
// in order and bounded, ticks that, run from the snapshot, give the match
// the host played; and a host that sends a spectator only what is final,
// never waits for one and lets in no more than its places.
#include "net/spectate.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/dirty.h"
#include "core/input.h"
#include "match/hash.h"
#include "match/match.h"
#include "match/round.h"
#include "net/rollback.h"
#include "net/session.h"
#include "net/session_state.h"
#include "net/snapshot.h"
#include "players/player.h"
#include "test_env.h"
#include "../../tools/netprobe/fake_machine.h"

namespace {

std::vector<uint8_t> encoded(const SpectateMessage& m) {
    std::vector<uint8_t> out(SPECTATE_MESSAGE_MAX);
    out.resize(encodeSpectateMessage(m, out.data()));
    return out;
}

SpectateMessage sample(SpectateKind kind) {
    SpectateMessage m{};
    m.kind = kind;
    switch (kind) {
    case SPECTATE_HELLO: m.proof = 0x1122334455667788ULL; m.assets.counts[0] = 3; break;
    case SPECTATE_SHOT:
        m.tick = 900;
        m.total = 1000;
        m.offset = 768;
        m.length = 232;
        m.paused = true;
        m.piece[0] = 'V';
        break;
    case SPECTATE_TICKS:
        m.tick = 901;
        m.count = 2;
        m.ticks[1].intents[2] = INTENT_UP | INTENT_FIRE;
        m.ticks[1].flags = TICK_NEXT_ROUND | (0x2 << TICK_HANDOVER_SHIFT);
        m.ticks[0].back = 0x4;
        break;
    case SPECTATE_TOKEN: m.machine = 2; m.token = 0xfeedULL; break;
    case SPECTATE_REJOIN: m.token = 0xfeedULL; m.humans = 2; m.proof = 5; break;
    case SPECTATE_WELCOME:
        m.machine = 1;
        m.delay = 2;
        m.slotOwner[0] = 0;
        m.slotOwner[1] = 1;
        m.slotOwner[2] = m.slotOwner[3] = NET_SLOT_CPU;
        m.inMatch = 0x3;
        m.handover[0] = SPECTATE_NO_TICK;
        m.handover[1] = 455;
        break;
    case SPECTATE_BACK: m.machine = 3; m.tick = 1200; break;
    default: break;
    }
    return m;
}

}  // namespace

TEST(SpectateCodec, EveryKindComesBackAsWrittenAndDamagedOnesAreRefused) {
    for (int k = SPECTATE_HELLO; k < SPECTATE_KIND_END; ++k) {
        SCOPED_TRACE(k);
        const std::vector<uint8_t> bytes = encoded(sample(static_cast<SpectateKind>(k)));
        ASSERT_FALSE(bytes.empty());
        SpectateMessage back;
        ASSERT_TRUE(decodeSpectateMessage(bytes.data(), bytes.size(), back));
        EXPECT_EQ(encoded(back), bytes);
        // Cut anywhere, or a byte longer, it is nothing.
        for (size_t n = 0; n < bytes.size(); ++n) EXPECT_FALSE(decodeSpectateMessage(bytes.data(), n, back));
        std::vector<uint8_t> longer = bytes;
        longer.push_back(0);
        EXPECT_FALSE(decodeSpectateMessage(longer.data(), longer.size(), back));
    }
    // Bytes of a real message changed where no host writes such a value.
    const struct {
        const char* what;
        SpectateKind kind;
        size_t offset;
        uint8_t value;
    } cases[] = {
        {"another family", SPECTATE_HELLO, 1, 'N'},
        {"another version", SPECTATE_HELLO, 2, SPECTATE_VERSION + 1},
        {"unknown kind", SPECTATE_HELLO, 3, SPECTATE_KIND_END},
        {"a piece past the snapshot's end", SPECTATE_SHOT, 6 + 8, 0x10},
        {"a snapshot longer than any", SPECTATE_SHOT, 6 + 7, 0x40},
        {"paused neither yes nor no", SPECTATE_SHOT, 6 + 12, 2},
        {"no ticks", SPECTATE_TICKS, 6 + 4, 0},
        {"more ticks than a message holds", SPECTATE_TICKS, 6 + 4, SPECTATE_TICKS_MAX + 1},
        {"intent bits", SPECTATE_TICKS, 6 + 5, 0x80},
        {"a tick's spare flag bit", SPECTATE_TICKS, 6 + 5 + 4, 0x04},
        {"back slots beyond four", SPECTATE_TICKS, 6 + 5 + 5, 0x10},
        {"token of the host", SPECTATE_TOKEN, 6, 0},
        {"five players", SPECTATE_REJOIN, 6 + 48 + 8 + 8, 5},
        {"taken back as the host", SPECTATE_WELCOME, 6, 0},
        {"a delay beyond two ticks", SPECTATE_WELCOME, 7, 3},
        {"a fifth machine's slot", SPECTATE_WELCOME, 8, 4},
        {"back as a machine not in the match", SPECTATE_WELCOME, 6, 2},
        {"back as a fifth machine", SPECTATE_BACK, 6, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = encoded(sample(c.kind));
        ASSERT_LT(c.offset, bytes.size());
        bytes[c.offset] = c.value;
        SpectateMessage back;
        EXPECT_FALSE(decodeSpectateMessage(bytes.data(), bytes.size(), back));
    }
}

TEST(SpectateFeed, TakesTheSnapshotAndTheTicksOnlyInOrderAndBounded) {
    SpectateMessage piece = sample(SPECTATE_SHOT);
    SpectateFeed feed;
    EXPECT_FALSE(feed.take(piece));  // the second piece before the first
    piece.offset = 0;
    piece.length = SHOT_PIECE_MAX;
    EXPECT_TRUE(feed.take(piece));
    EXPECT_FALSE(feed.haveShot);
    SpectateMessage ticks = sample(SPECTATE_TICKS);
    SpectateFeed early = feed;
    EXPECT_FALSE(early.take(ticks));  // ticks before the whole snapshot
    piece.offset = SHOT_PIECE_MAX;
    piece.length = static_cast<uint16_t>(piece.total - SHOT_PIECE_MAX);
    SpectateMessage otherTick = piece;
    otherTick.tick = 901;
    SpectateFeed mixed = feed;
    EXPECT_FALSE(mixed.take(otherTick));  // a piece of another snapshot
    EXPECT_TRUE(feed.take(piece));
    ASSERT_TRUE(feed.haveShot);
    EXPECT_EQ(1000u, feed.shot.size());
    EXPECT_TRUE(feed.shotPaused);
    EXPECT_FALSE(feed.take(piece));  // one snapshot a watch

    ticks.tick = 900;
    EXPECT_TRUE(feed.take(ticks));
    SpectateMessage gap = ticks;
    gap.tick = 903;
    EXPECT_FALSE(SpectateFeed(feed).take(gap));
    SpectateMessage again = ticks;
    EXPECT_FALSE(SpectateFeed(feed).take(again));  // the same ticks twice
    ticks.tick = 902;
    EXPECT_TRUE(feed.take(ticks));
    SpectateTick t{};
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(feed.next(t));
    EXPECT_FALSE(feed.next(t));
    // A spectator that lets a minute of ticks pile up is too slow.
    ticks.count = SPECTATE_TICKS_MAX;
    uint32_t at = 904;
    bool taken = true;
    for (size_t n = 0; n * SPECTATE_TICKS_MAX <= SpectateFeed::TICKS_KEPT_MAX && taken; ++n) {
        ticks.tick = at;
        taken = feed.take(ticks);
        at += SPECTATE_TICKS_MAX;
    }
    EXPECT_FALSE(taken);
}

// The token a joiner keeps to come back with: for its own user's eyes only,
// for the same host only, and nothing of a file that is not exactly what
// the game writes.
TEST(RejoinFile, KeepsTheTokenPrivateForItsHostAndReadsNothingElse) {
    char folder[] = "/tmp/vorteling-rejoin-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    const std::filesystem::path before = std::filesystem::current_path();
    ASSERT_EQ(0, chdir(folder));
    {
        std::FILE* f = std::fopen(REJOIN_FILE, "w");  // one there from before, readable by all
        ASSERT_NE(nullptr, f);
        std::fclose(f);
        chmod(REJOIN_FILE, 0644);
    }
    rememberRejoin("127.0.0.1:27350", 2, 0x0123456789abcdefULL);
    struct stat st {};
    ASSERT_EQ(0, stat(REJOIN_FILE, &st));
    EXPECT_EQ(0600u, st.st_mode & 0777u);
    int machine = 0;
    uint64_t token = 0;
    EXPECT_TRUE(recallRejoin("127.0.0.1:27350", machine, token));
    EXPECT_EQ(2, machine);
    EXPECT_EQ(0x0123456789abcdefULL, token);
    EXPECT_FALSE(recallRejoin("127.0.0.1:27351", machine, token));
    EXPECT_FALSE(recallRejoin("127.0.0.1", machine, token));
    const std::string cases[] = {
        "",
        "VORTREJOIN 2\n127.0.0.1:27350\n2 0123456789abcdef\n",
        "VORTREJOIN 1\n127.0.0.1:27350\n0 0123456789abcdef\n",
        "VORTREJOIN 1\n127.0.0.1:27350\n4 0123456789abcdef\n",
        "VORTREJOIN 1\n127.0.0.1:27350\n2 0123456789abcdef\nmore",
        "VORTREJOIN 1\n127.0.0.1:27350\n2 zz\n",
        "VORTREJOIN 1\n127.0.0.1:27350" + std::string(400, 'x') + "\n2 01\n",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 40));
        std::FILE* f = std::fopen(REJOIN_FILE, "w");
        ASSERT_NE(nullptr, f);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        EXPECT_FALSE(recallRejoin("127.0.0.1:27350", machine, token));
    }
    forgetRejoin();
    EXPECT_FALSE(recallRejoin("127.0.0.1:27350", machine, token));
    rememberRejoin(std::string(REJOIN_ADDRESS_MAX + 1, 'a'), 1, 1);  // too long a name: nothing kept
    EXPECT_NE(0, access(REJOIN_FILE, F_OK));
    ASSERT_EQ(0, chdir(before.c_str()));
    std::filesystem::remove_all(folder);
}

class SpectatedMatchTest : public GameTest {};

TEST_F(SpectatedMatchTest, TicksRunFromTheSnapshotPlayTheHostsMatchWithHandoversAndPauses) {
    settings.playerCount = 3;
    settings.cpuPlayerCount = 1;
    settings.lives = 1;
    liveMatch.rules = settings;
    seedGameRandom(11);
    newRound();
    // The host's ticks: slots 0 and 1 pressed by a script, slot 1 handed to
    // the CPU at tick 300, a pause from 1500 to 1520, F2 held so that rounds follow.
    std::vector<SpectateTick> ran;
    std::vector<uint64_t> hashes;
    Match atShot;
    bool paused = false;
    for (uint32_t t = 0; t < 3000; ++t) {
        if (t == 200) atShot = liveMatch;
        SpectateTick tick{};
        const uint32_t script = (t / 7) * 2654435761u;
        tick.intents[0] = static_cast<uint8_t>(script >> 8) & INTENT_ALL;
        tick.intents[1] = static_cast<uint8_t>(script >> 20) & INTENT_ALL;
        tick.flags = TICK_NEXT_ROUND;
        if (t == 300) tick.flags |= 0x2 << TICK_HANDOVER_SHIFT;
        if (t == 1500 || t == 1520) tick.flags |= TICK_PAUSE;
        runSpectatedTick(tick, t, paused);
        clearDirtyRects();
        if (t >= 200) {
            ran.push_back(tick);
            hashes.push_back(matchStateHash());
        }
    }
    EXPECT_EQ(0x2, forcedCpuSlots);
    // The spectator: the snapshot taken before tick 200, then the ticks.
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(encodeSnapshot(atShot, bytes));
    liveMatch = Match();
    ASSERT_TRUE(decodeSnapshot(bytes.data(), bytes.size(), liveMatch));
    paused = false;
    for (size_t i = 0; i < ran.size(); ++i) {
        runSpectatedTick(ran[i], static_cast<uint32_t>(200 + i), paused);
        clearDirtyRects();
        ASSERT_EQ(hashes[i], matchStateHash()) << "tick " << 200 + i;
    }
}

// ------------------------------------------------ the host and its spectators

namespace {

NetAssetFacts ourFacts() {
    NetAssetFacts f{};
    netAssetFacts(f);
    return f;
}

void gamePass(bool play = true) {
    netPoll(SDL_GetTicks());
    if (play) netPlayPass(1);
    clearDirtyRects();
}

// A spectator played by the test: it says it watches and collects what comes.
struct FakeSpectator {
    FakeMachine m;
    SpectateFeed feed;
    bool broken = false;  // something came that no host sends
    std::vector<SpectateMessage> told;  // what is not the match: a welcome back, a return

    bool hello(int port, const char* ip, uint64_t token = 0) {
        if (!m.connect(port, ip)) return false;
        if (!m.until([&] { gamePass(); return m.find(NET_CHALLENGE) != nullptr; }, 3000)) return false;
        SpectateMessage hi{};
        hi.kind = token ? SPECTATE_REJOIN : SPECTATE_HELLO;
        hi.token = token;
        hi.humans = 1;
        hi.assets = ourFacts();
        hi.proof = netPasswordProof(std::string(), m.find(NET_CHALLENGE)->proof);
        uint8_t buf[SPECTATE_MESSAGE_MAX];
        m.sendBytes(buf, encodeSpectateMessage(hi, buf));
        return true;
    }
    const SpectateMessage* heard(SpectateKind kind) const {
        for (const SpectateMessage& msg : told)
            if (msg.kind == kind) return &msg;
        return nullptr;
    }
    void send(const SpectateMessage& msg) {
        uint8_t buf[SPECTATE_MESSAGE_MAX];
        m.sendBytes(buf, encodeSpectateMessage(msg, buf));
    }
    void read() {
        m.service();
        for (const std::vector<uint8_t>& bytes : m.other) {
            SpectateMessage msg;
            if (!decodeSpectateMessage(bytes.data(), bytes.size(), msg))
                broken = true;
            else if (msg.kind == SPECTATE_WELCOME || msg.kind == SPECTATE_BACK)
                told.push_back(msg);
            else if (!feed.take(msg))
                broken = true;
        }
        m.other.clear();
    }
};

class SpectateSessionTest : public LoopbackNetTest {
protected:
    void SetUp() override {
        LoopbackNetTest::SetUp();
        port = freeLoopbackPort();
    }
    int port = 0;
};

}  // namespace

// The joiner's frames come some ticks late and its intents change often, so
// that the host runs ahead on predictions and corrects them: the spectator
// joining mid-match must still be sent only final ticks, from a final
// snapshot, and play from them the very states the host's hashes name.
TEST_F(SpectateSessionTest, ASpectatorGetsOnlyFinalTicksAndPlaysTheHostsHashes) {
    ASSERT_TRUE(netHost(port, 1, 0));
    FakeMachine joiner;
    ASSERT_TRUE(joiner.connect(port));
    ASSERT_TRUE(joiner.until([&] { gamePass(false); return joiner.find(NET_CHALLENGE) != nullptr; }, 3000));
    joiner.hello(1, ourFacts());
    ASSERT_TRUE(joiner.until([&] { gamePass(false); return joiner.find(NET_WELCOME) != nullptr; }, 3000));
    const uint32_t pings = SDL_GetTicks() + 1000;  // a second of pings
    while (SDL_GetTicks() < pings) {
        gamePass(false);
        joiner.service();
        SDL_Delay(5);
    }
    ASSERT_TRUE(netStartMatch());
    ASSERT_TRUE(joiner.until([&] { gamePass(); return joiner.started; }, 3000));

    FakeSpectator spectator;
    const uint32_t start = SDL_GetTicks();
    uint32_t next = start;
    bool watching = false;
    while (SDL_GetTicks() - start < 5000) {
        if (static_cast<int32_t>(SDL_GetTicks() - next) >= 0) {
            next += TICK_MS;
            gamePass();
            joiner.service();
            const uint32_t t = joiner.lastFrame.tick;
            joiner.intent = static_cast<uint8_t>(((t / 9) * 2654435761u) >> 24) & INTENT_ALL;
            joiner.frame(t > 5 ? t - 5 : 0);  // five ticks behind the host
            if (watching) spectator.read();
        }
        if (!watching && SDL_GetTicks() - start > 1500) {
            ASSERT_TRUE(spectator.hello(port, "127.0.0.2"));
            watching = true;
        }
        SDL_Delay(1);
    }
    const RollbackStats stats = net::rollbackState().stats;
    EXPECT_GT(stats.rollbacks, 10u);  // the host did run on wrong predictions
    EXPECT_TRUE(netMatchRunning());
    EXPECT_FALSE(spectator.broken);
    ASSERT_TRUE(spectator.feed.haveShot);
    ASSERT_GT(spectator.feed.waiting(), 100u);
    // The host's hashes of final ticks, as the joiner has them.
    std::vector<std::pair<uint32_t, uint64_t>> hostHashes;
    for (const NetMessage& msg : joiner.got)
        if (msg.kind == NET_HASH && msg.machine == 0) hostHashes.emplace_back(msg.tick, msg.hash);
    netClose();
    netShutdown();

    // The spectator's match: the snapshot, then every tick sent, in order.
    liveMatch = Match();
    ASSERT_TRUE(decodeSnapshot(spectator.feed.shot.data(), spectator.feed.shot.size(), liveMatch));
    bool paused = spectator.feed.shotPaused;
    int compared = 0;
    uint32_t t = spectator.feed.shotTick;
    SpectateTick tick;
    while (spectator.feed.next(tick)) {
        runSpectatedTick(tick, t, paused);
        clearDirtyRects();
        for (const auto& h : hostHashes)
            if (h.first == t) {
                EXPECT_EQ(h.second, matchStateHash()) << "tick " << t;
                ++compared;
            }
        ++t;
    }
    EXPECT_GE(compared, 2);
}

// Eight spectators watch at once, a ninth is refused; one that takes in
// nothing is sent away as too slow while the match runs on at full speed.
TEST_F(SpectateSessionTest, EightAtMostAndASlowOneIsSentAwayWithoutHoldingTheMatch) {
    ASSERT_TRUE(netHost(port, 1, 1));
    ASSERT_TRUE(netStartMatch());
    std::vector<std::unique_ptr<FakeSpectator>> watching;
    for (int i = 0; i <= SPECTATORS_MAX; ++i) {
        watching.push_back(std::make_unique<FakeSpectator>());
        const std::string ip = "127.0.1." + std::to_string(i + 1);
        ASSERT_TRUE(watching.back()->hello(port, ip.c_str()));
        FakeSpectator& sp = *watching.back();
        sp.m.until([&] { gamePass(); sp.read(); return sp.feed.haveShot || sp.m.find(NET_REFUSE) != nullptr; }, 3000);
    }
    for (int i = 0; i < SPECTATORS_MAX; ++i) EXPECT_TRUE(watching[i]->feed.haveShot) << i;
    ASSERT_NE(nullptr, watching[SPECTATORS_MAX]->m.find(NET_REFUSE));
    EXPECT_EQ(REFUSE_FULL, watching[SPECTATORS_MAX]->m.find(NET_REFUSE)->reason);
    EXPECT_EQ(SPECTATORS_MAX, spectateHostCount());

    // The first one stops reading: nothing it is sent is acknowledged.
    watching[0]->m.hoard = true;
    const uint32_t before = netTicksRun;
    const uint32_t start = SDL_GetTicks();
    uint32_t next = start;
    while (SDL_GetTicks() - start < 12000 && !watching[0]->m.disconnected) {
        if (static_cast<int32_t>(SDL_GetTicks() - next) >= 0) {
            next += TICK_MS;
            gamePass();
            for (auto& sp : watching) sp->read();
        }
        SDL_Delay(1);
    }
    ASSERT_TRUE(watching[0]->m.disconnected);
    EXPECT_EQ(REASON_SLOW, watching[0]->m.disconnectData);
    EXPECT_EQ(SPECTATORS_MAX - 1, spectateHostCount());
    // Not held up meanwhile: well over half speed (a busy machine's passes give fewer than 50 a second).
    EXPECT_GT(netTicksRun - before, (SDL_GetTicks() - start) / TICK_MS / 2);
    for (int i = 1; i < SPECTATORS_MAX; ++i) EXPECT_FALSE(watching[i]->broken) << i;
}

// A joiner is given a token at the start; once it has left, a connection
// with another token is refused, one with its token is let in to watch as
// that machine, and once it says it has caught up the host names the tick
// from which it plays again (at or after the snapshot's); a second
// connection with the same token meanwhile is refused.
TEST_F(SpectateSessionTest, AMachineComesBackOnlyWithItsTokenAtATickTheHostNames) {
    ASSERT_TRUE(netHost(port, 1, 0));
    FakeMachine joiner;
    ASSERT_TRUE(joiner.connect(port));
    ASSERT_TRUE(joiner.until([&] { gamePass(false); return joiner.find(NET_CHALLENGE) != nullptr; }, 3000));
    joiner.hello(1, ourFacts());
    ASSERT_TRUE(joiner.until([&] { gamePass(false); return joiner.find(NET_WELCOME) != nullptr; }, 3000));
    const uint32_t pings = SDL_GetTicks() + 1000;
    while (SDL_GetTicks() < pings) {
        gamePass(false);
        joiner.service();
        SDL_Delay(5);
    }
    ASSERT_TRUE(netStartMatch());
    uint64_t token = 0;
    ASSERT_TRUE(joiner.until([&] {
        gamePass();
        for (const std::vector<uint8_t>& bytes : joiner.other) {
            SpectateMessage msg;
            if (decodeSpectateMessage(bytes.data(), bytes.size(), msg) && msg.kind == SPECTATE_TOKEN &&
                msg.machine == joiner.self)
                token = msg.token;
        }
        if (joiner.started) joiner.frame(joiner.lastFrame.tick + joiner.start.delay);
        return token != 0;
    }, 3000));
    NetMessage leave{};
    leave.kind = NET_LEAVE;
    leave.reason = REASON_LEFT;
    joiner.send(leave);
    ASSERT_TRUE(joiner.until([&] { gamePass(); return joiner.disconnected; }, 3000));

    FakeSpectator stranger;
    ASSERT_TRUE(stranger.hello(port, "127.0.0.2", token ^ 1));
    ASSERT_TRUE(stranger.m.until([&] { gamePass(); return stranger.m.find(NET_REFUSE) != nullptr; }, 3000));
    EXPECT_EQ(REFUSE_STARTED, stranger.m.find(NET_REFUSE)->reason);

    FakeSpectator back;
    ASSERT_TRUE(back.hello(port, "127.0.0.3", token));
    ASSERT_TRUE(back.m.until([&] { gamePass(); back.read(); return back.feed.haveShot; }, 3000));
    ASSERT_NE(nullptr, back.heard(SPECTATE_WELCOME));
    EXPECT_EQ(joiner.self, back.heard(SPECTATE_WELCOME)->machine);
    EXPECT_NE(SPECTATE_NO_TICK, back.heard(SPECTATE_WELCOME)->handover[joiner.self]);
    FakeSpectator twice;
    ASSERT_TRUE(twice.hello(port, "127.0.0.4", token));
    ASSERT_TRUE(twice.m.until([&] { gamePass(); return twice.m.find(NET_REFUSE) != nullptr; }, 3000));
    EXPECT_EQ(REFUSE_STARTED, twice.m.find(NET_REFUSE)->reason);

    SpectateMessage ready{};
    ready.kind = SPECTATE_READY;
    back.send(ready);
    ASSERT_TRUE(back.m.until([&] { gamePass(); back.read(); return back.heard(SPECTATE_BACK) != nullptr; }, 3000));
    EXPECT_EQ(joiner.self, back.heard(SPECTATE_BACK)->machine);
    EXPECT_GE(back.heard(SPECTATE_BACK)->tick, back.feed.shotTick);
    EXPECT_FALSE(back.broken);
    EXPECT_TRUE(netMatchRunning());
}
