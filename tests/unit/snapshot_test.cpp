// A match sent as bytes to a machine that comes into it plays on there as on
// the machine that sent it, and bytes that no real match gives are refused
// without touching anything.
#include "net/snapshot.h"

#include <functional>
#include <vector>

#include "core/input.h"
#include "entities/bomb.h"
#include "entities/bonus.h"
#include "match/hash.h"
#include "match/match.h"
#include "match/tick.h"
#include "players/smart_cpu.h"
#include "test_env.h"

namespace {

// A match of four smart CPU players, so that it plays itself without keys. The helpers work on the
// global liveMatch: step moves it on, and future looks ahead and puts it back.
class SnapshotTest : public GameTest {
protected:
    void SetUp() override {
        // The base set-up resets the process state and seeds with 1, so it must run before the
        // settings and the seed below, which would otherwise be lost. The rules are copied into
        // liveMatch before newRound starts the round by them. With a fixed seed a failing tick
        // number comes up again on the next run.
        GameTest::SetUp();
        settings.playerCount = 4;
        settings.cpuPlayerCount = 4;
        settings.cpuLevel = CPU_LEVEL_SMART;
        settings.bonusChance = 100;
        settings.bombCount = 3;
        liveMatch.rules = settings;
        seedGameRandom(7);
        newRound();
    }

    // One tick of the live match with F2 held, so that rounds follow each other.
    static uint64_t step() {
        // All input but F2 stays zero. The dirty rectangles are dropped after each tick, since
        // nothing draws here and they would otherwise pile up over thousands of ticks.
        InputFrame f{};
        f.nextRound = true;
        inputFrame = f;
        matchTick();
        clearDirtyRects();
        return matchStateHash();
    }

    // The live match's hashes over the next `ticks` ticks, the live match put back after.
    static std::vector<uint64_t> future(int ticks) {
        // Only liveMatch is put back. The input frame needs no saving because step writes it anew
        // each time.
        const Match kept = liveMatch;
        std::vector<uint64_t> hashes;
        for (int i = 0; i < ticks; ++i) hashes.push_back(step());
        liveMatch = kept;
        return hashes;
    }

    // EXPECT_TRUE and not ASSERT_TRUE, which does not compile in a function that returns a value.
    static std::vector<uint8_t> bytesOf(const Match& m) {
        std::vector<uint8_t> out;
        EXPECT_TRUE(encodeSnapshot(m, out));
        return out;
    }

    // Plays on until bombs, flames and bonuses are all on the board.
    static void playUntilBusy() {
        // The bound of 20000 ticks turns a match that never gets there into a failure instead of
        // an endless loop.
        for (int t = 0; t < 20000; ++t) {
            step();
            bool flames = false;
            for (const Bomb& b : bombList) flames = flames || !b.flames.empty();
            if (flames && bombList.size() >= 2 && !bonusList.empty()) return;
        }
        FAIL() << "no bombs, flames and bonuses together";
    }
};

}  // namespace

// Two checks at different cost: each tick is encoded, decoded and encoded again, while playing 60
// ticks ahead from both matches is done only on chosen ticks.
TEST_F(SnapshotTest, EveryTickOfSmartPlayersComesBackWithTheSameHashesAndPlaysOnAlike) {
    int busy = 0;
    for (int t = 0; t < 3000; ++t) {
        step();
        const std::vector<uint8_t> bytes = bytesOf(liveMatch);
        Match copy;  // another machine's: its own fresh match
        ASSERT_TRUE(decodeSnapshot(bytes.data(), bytes.size(), copy)) << "tick " << t;
        // Equal bytes after a second encoding show that decoding lost nothing that the format
        // carries.
        ASSERT_EQ(bytesOf(copy), bytes) << "tick " << t;
        bool flames = false;
        for (const Bomb& b : bombList) flames = flames || !b.flames.empty();
        // Tick 100 is played ahead in any case, tick 35 only if flames and bonuses are on the
        // board, and tick 37 never.
        if (t % 50 != 0 && !(flames && !bonusList.empty() && t % 5 == 0)) continue;
        busy += flames && !bonusList.empty();
        const uint64_t here = matchStateHash();
        // Taken from the original before the copy replaces it, as both runs go through liveMatch.
        const std::vector<uint64_t> ahead = future(60);
        const Match kept = liveMatch;
        liveMatch = copy;
        ASSERT_EQ(matchStateHash(), here) << "tick " << t;
        ASSERT_EQ(future(60), ahead) << "tick " << t;
        // The long run goes on from the original, so that one tick's copy cannot affect the checks
        // of later ticks.
        liveMatch = kept;
    }
    // Without this the test could pass on quiet boards alone, where flames and bonuses are never
    // carried across.
    EXPECT_GT(busy, 10);
}

// Decodes the same bytes first into a separate match and then over a live one that has moved on.
// Comparing 100 future ticks as well as the hash also catches a change that shows only in later
// play.
TEST_F(SnapshotTest, DecodingIntoTheLiveMatchOrAnotherLeavesTheRestAsItWas) {
    playUntilBusy();
    const std::vector<uint8_t> bytes = bytesOf(liveMatch);
    const uint64_t hash = matchStateHash();
    const std::vector<uint64_t> ahead = future(100);
    Match other;
    ASSERT_TRUE(decodeSnapshot(bytes.data(), bytes.size(), other));
    EXPECT_EQ(matchStateHash(), hash);
    EXPECT_EQ(future(100), ahead);

    // Into the live match that plays something else, keeping its own keys.
    for (int i = 0; i < 500; ++i) step();
    // Key bindings belong to the machine, not to the match sent: the 97 set here must still be
    // there after decoding.
    liveMatch.rules.keyBindings.keys[0][0] = 97;
    ASSERT_TRUE(decodeSnapshot(bytes.data(), bytes.size(), liveMatch));
    EXPECT_EQ(matchStateHash(), hash);
    EXPECT_EQ(liveMatch.rules.keyBindings.keys[0][0], 97);
    EXPECT_EQ(future(100), ahead);
}

TEST_F(SnapshotTest, DamagedSnapshotsAreRefusedAndChangeNothing) {
    // The damage functions below call front() on bombs and bonuses, which needs both lists filled,
    // and some of them change only bombs that have flames.
    playUntilBusy();
    const Match busy = liveMatch;
    const std::vector<uint8_t> good = bytesOf(busy);

    // A field of a real match set where no match puts it.
    const struct {
        const char* name;
        std::function<void(Match&)> damage;
    } fields[] = {
        {"border cell not a wall", [](Match& m) { m.tileMap[0][3] = CELL_EMPTY; }},
        {"unknown cell", [](Match& m) { m.tileMap[5][5] = 3; }},
        {"negative lives", [](Match& m) { m.players[1].lives = -1; }},
        {"speed past every bonus", [](Match& m) { m.players[2].speed = 100000; }},
        {"figure far off the board", [](Match& m) { m.players[0].x = 5000; }},
        {"CPU level", [](Match& m) { m.rules.cpuLevel = 7; }},
        {"more CPU players than players", [](Match& m) {
             // The contradiction lies in the pair: three CPU players do not fit into two places.
             m.rules.playerCount = 2;
             m.rules.cpuPlayerCount = 3;
         }},
        {"forced CPU slot five", [](Match& m) { m.forcedCpuSlots = 0x10; }},
        {"bomb between cells", [](Match& m) { m.bombs.front().posX += 5; }},
        {"bomb in the wall border", [](Match& m) { m.bombs.front().posY = 0; }},
        {"bomb of a fifth player", [](Match& m) { m.bombs.front().owner.slot = 4; }},
        {"bomb marks off the board", [](Match& m) { m.bombs.front().markedCells[4] |= uint64_t{1} << 50; }},
        {"bomb not placed", [](Match& m) { m.bombs.front().placed = false; }},
        {"flames before the fuse is out", [](Match& m) {
             // One tick short of the fuse while flames already burn. Bombs without flames are left
             // alone, as such a count is ordinary for them.
             for (Bomb& b : m.bombs)
                 if (!b.flames.empty()) b.ticks = b.fuse - 1;
         }},
        {"too many flames", [](Match& m) {
             Bomb& b = m.bombs.front();
             // The <= makes the loop end at one flame more than the maximum.
             while (b.flames.size() <= SNAPSHOT_FLAMES_PER_BOMB_MAX)
                 b.flames.push_back(Explosion(nullptr, 64, 64, FLAME_CENTRE, 1, 8));
         }},
        {"flame of an unknown shape", [](Match& m) {
             for (Bomb& b : m.bombs)
                 if (!b.flames.empty()) b.flames.front().srcX = 7 * TILE_SIZE;
         }},
        {"bonus only the mystery box gives", [](Match& m) { m.bonuses.front().kind = BONUS_GHOST; }},
        {"bonus picture of another kind", [](Match& m) { m.bonuses.front().srcY += TILE_SIZE; }},
        {"two bonuses on a cell", [](Match& m) { m.bonuses.push_back(m.bonuses.front()); }},
        {"smart waypoint off the board", [](Match& m) { m.cpu.plans[1].waypoint = CELL_COUNT; }},
        {"smart slot of a fifth player", [](Match& m) { m.cpu.lastSlot = 6; }},
        {"bomb sheets beyond the table", [](Match& m) { m.facts.bombSheetCount = FACT_BOMB_SHEETS_MAX + 1; }},
    };
    // Bytes that are not a snapshot's.
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    std::vector<uint8_t> magic = good;
    magic[0] = 'X';
    std::vector<uint8_t> version = good;
    version[2] = SNAPSHOT_VERSION + 1;
    std::vector<uint8_t> overlong = good;  // the first setting as two bytes where one does
    // The top bit says that another byte follows, and the added zero byte contributes nothing: a 4
    // written as 04 becomes 84 00 and still reads as 4. It must be refused so that a match has
    // only one form in bytes.
    overlong[3] |= 0x80;
    overlong.insert(overlong.begin() + 4, 0);
    std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
        {"a byte more", longer}, {"not a snapshot", magic}, {"another version", version},
        {"a number in a longer form", overlong}, {"nothing", {}}};
    for (const auto& f : fields) {
        // A fresh copy for each entry, so that every case carries just its own damage.
        Match m = busy;
        f.damage(m);
        std::vector<uint8_t> bytes;
        encodeSnapshot(m, bytes);
        cases.emplace_back(f.name, bytes);
    }

    // Every refusal is tried on a separate match and on the live one, whose hash must stay at the
    // value taken here.
    liveMatch = busy;
    const uint64_t hash = matchStateHash();
    for (const auto& [name, bytes] : cases) {
        Match other = busy;
        EXPECT_FALSE(decodeSnapshot(bytes.data(), bytes.size(), other)) << name;
        EXPECT_FALSE(decodeSnapshot(bytes.data(), bytes.size(), liveMatch)) << name;
        EXPECT_EQ(matchStateHash(), hash) << name;
    }
    // Cut anywhere, it is not a snapshot either.
    for (size_t n = 0; n < good.size(); ++n)
        ASSERT_FALSE(decodeSnapshot(good.data(), n, liveMatch)) << "cut to " << n << " bytes";
    // One look after all the cuts is enough, since nothing in the loop would put back a change
    // made by one of them.
    EXPECT_EQ(matchStateHash(), hash);
}
