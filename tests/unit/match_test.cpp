// A match is a value: saved and put back it runs on as before, and two
// matches stepped in turn in one process each run as they would alone. Its
// tick reports what the game is to play and show, and does neither itself.
#include "match/match.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "assets/audio.h"
#include "core/input.h"
#include "entities/bomb.h"
#include "entities/bonus.h"
#include "match/hash.h"
#include "match/round.h"
#include "players/smart_cpu.h"
#include "test_env.h"

namespace {

class MatchValueTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        settings.playerCount = 4;
        settings.cpuPlayerCount = 2;
        settings.bonusChance = 60;
    }

    // A fresh match from a seed under the current settings, its first round begun.
    static Match freshMatch(uint64_t seed) {
        Match fresh;
        fresh.rules = settings;
        liveMatch = fresh;
        seedGameRandom(seed);
        newRound();
        return liveMatch;
    }

    // One tick of the live match: the two human players press what a fixed
    // script of the tick gives, F2 is held so that rounds follow each other.
    // A tick run again has nobody listening.
    static uint64_t step(long t, bool heardByNobody = false) {
        InputFrame f{};
        const uint32_t script = static_cast<uint32_t>(t / 9) * 2654435761u;
        f.intents[0] = static_cast<uint8_t>(script >> 8) & INTENT_ALL;
        f.intents[1] = static_cast<uint8_t>(script >> 20) & INTENT_ALL;
        f.nextRound = true;
        inputFrame = f;
        if (heardByNobody) {
            TickReport* const fixture = tickReport;
            tickReport = nullptr;
            matchTick();
            tickReport = fixture;
        } else
            gameTick();
        clearDirtyRects();
        return matchStateHash();
    }

    // The hash after every tick; with `every` set, the match is saved every
    // that many ticks, run on, put back and those ticks run again.
    static std::vector<uint64_t> chain(uint64_t seed, long ticks, int every) {
        liveMatch = freshMatch(seed);
        std::vector<uint64_t> hashes;
        for (long t = 0; t < ticks;) {
            const int run = every > 0 ? every : 1;
            if (every > 0) {
                const Match saved = liveMatch;
                for (int i = 0; i < run; ++i) step(t + i, true);
                liveMatch = saved;
            }
            for (int i = 0; i < run && t < ticks; ++i, ++t) hashes.push_back(step(t));
        }
        return hashes;
    }
};

}  // namespace

TEST_F(MatchValueTest, SavedAndPutBackEverySevenTicksGivesTheSameHashChain) {
    const struct {
        const char* name;
        int cpuPlayers;
        int32_t level;
    } cases[] = {
        {"two humans, two classic", 2, CPU_LEVEL_CLASSIC},
        {"four smart", 4, CPU_LEVEL_SMART},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.cpuPlayerCount = c.cpuPlayers;
        settings.cpuLevel = c.level;
        const long ticks = 100000;
        const std::vector<uint64_t> plain = chain(3, ticks, 0);
        const std::vector<uint64_t> rerun = chain(3, ticks, 7);
        ASSERT_EQ(plain.size(), rerun.size());
        for (long t = 0; t < ticks; ++t)
            ASSERT_EQ(plain[t], rerun[t]) << "tick " << t;
        EXPECT_GT(players[0].wins + players[0].losses, 3);  // the chain crosses several round ends
    }
}

TEST_F(MatchValueTest, TwoMatchesSteppedInTurnEachRunAsAloneUnderTheirOwnRules) {
    const long ticks = 20000;
    const Settings first = settings;
    Settings second = settings;
    second.lives = 3;
    second.bombCount = 3;
    second.moveSpeed = 2;
    second.cpuLevel = CPU_LEVEL_SMART;
    const std::vector<uint64_t> aloneA = chain(5, ticks, 0);
    settings = second;
    const std::vector<uint64_t> aloneB = chain(6, ticks, 0);
    ASSERT_NE(aloneA.back(), aloneB.back());
    settings = first;
    Match a = freshMatch(5);
    settings = second;
    Match b = freshMatch(6);
    for (long t = 0; t < ticks; ++t) {
        liveMatch = a;
        ASSERT_EQ(step(t), aloneA[t]) << "first match, tick " << t;
        a = liveMatch;
        liveMatch = b;
        ASSERT_EQ(step(t), aloneB[t]) << "second match, tick " << t;
        b = liveMatch;
    }
    EXPECT_EQ(b.rules.lives, 3);  // each match keeps its own rules
    EXPECT_EQ(a.rules.lives, first.lives);
}

TEST_F(MatchValueTest, ATickReportsItsSoundsAndTheRoundsEndAndPlaysAndDrawsNothing) {
    const bool wasOpen = audioDeviceOpen;
    audioDeviceOpen = true;
    settings.playerCount = 2;
    settings.cpuPlayerCount = 0;
    newRound();
    stopAllSounds();
    auto anyPlaying = [] {
        for (const MixerChannel& ch : mixerChannels)
            if (ch.position < ch.length) return true;
        return false;
    };
    players[1].lives = 0;
    bombList.push_back(Bomb(&players[0], 5 * TILE_SIZE, 5 * TILE_SIZE, 1, 0, 8));
    players[0].bombsOut = 1;
    const Uint32 blank = SDL_MapRGB(scoreSurface->format, 1, 2, 3);
    SDL_FillRect(scoreSurface, nullptr, blank);
    auto tableWritten = [&] {
        SDL_LockSurface(scoreSurface);
        bool written = false;
        const Uint32* px = static_cast<const Uint32*>(scoreSurface->pixels);
        for (int i = 0; i < scoreSurface->w * scoreSurface->h && !written; ++i) written = px[i] != blank;
        SDL_UnlockSurface(scoreSurface);
        return written;
    };

    TickReport report;
    tickReport = &report;
    matchTick();
    ASSERT_EQ(report.sounds.size(), 1u);
    EXPECT_EQ(report.sounds[0].kind, CUE_BOMB);
    EXPECT_FALSE(report.roundEnded);
    int ticks = 1;
    while (!report.roundEnded && ticks < 200) {
        report.clear();
        matchTick();
        ++ticks;
    }
    tickReport = nullptr;
    ASSERT_TRUE(report.roundEnded);
    EXPECT_EQ(report.winner, 0);
    EXPECT_EQ(players[0].wins, 1);
    EXPECT_FALSE(anyPlaying());
    EXPECT_FALSE(tableWritten());

    // The game acts on the report: the results table appears.
    presentReport(report);
    EXPECT_TRUE(tableWritten());

    // A new round on F2 reports its start sound after everything stops.
    report.clear();
    tickReport = &report;
    inputFrame.nextRound = true;
    matchTick();
    tickReport = nullptr;
    EXPECT_TRUE(report.roundStarted);
    ASSERT_GE(report.sounds.size(), 2u);
    EXPECT_EQ(report.sounds[0].kind, CUE_STOP_ALL);
    EXPECT_EQ(report.sounds[1].kind, CUE_START);
    EXPECT_FALSE(anyPlaying());
    presentReport(report);
    EXPECT_TRUE(anyPlaying());
    stopAllSounds();
    audioDeviceOpen = wasOpen;
}

// The tick lists the places and cells it changed and marks nothing for the
// screen; the game marks them when it presents the report, the whole window
// for a report that ran over, and a tick nobody listens to marks nothing.
TEST_F(MatchValueTest, ATicksChangedPlacesAndCellsAreMarkedOnlyFromItsPresentedReport) {
    settings.playerCount = 2;
    settings.cpuPlayerCount = 0;
    settings.bonusChance = 0;
    newRound();
    const Match start = liveMatch;
    auto layBomb = [] {
        tileMap[5][6] = CELL_BLOCK;
        tileMap[5][4] = tileMap[4][5] = tileMap[6][5] = CELL_WALL;
        bombList.push_back(Bomb(&players[0], 5 * TILE_SIZE, 5 * TILE_SIZE, 1, 0, 8));
        players[0].bombsOut = 1;
    };
    auto has = [](const std::vector<SDL_Rect>& list, int x, int y) {
        for (const SDL_Rect& r : list)
            if (r.x == x && r.y == y && r.w == TILE_SIZE && r.h == TILE_SIZE) return true;
        return false;
    };
    layBomb();
    TickReport report;
    tickReport = &report;
    clearDirtyRects();
    matchTick();
    EXPECT_EQ(tileMap[5][6], CELL_EMPTY);
    ASSERT_EQ(report.cellCount, 1);
    EXPECT_EQ(report.cells[0], cellIndex(6, 5));
    bool flameAtBomb = false;
    for (int i = 0; i < report.placeCount; ++i)
        flameAtBomb |= report.places[i].x == 5 * TILE_SIZE && report.places[i].y == 5 * TILE_SIZE;
    EXPECT_TRUE(flameAtBomb);
    EXPECT_FALSE(report.everythingChanged);
    EXPECT_TRUE(rects().empty());
    presentReport(report);
    EXPECT_EQ(static_cast<int>(rects().size()), report.placeCount + report.cellCount);
    EXPECT_TRUE(has(rects(), 6 * TILE_SIZE, 5 * TILE_SIZE));
    EXPECT_TRUE(has(rects(), 5 * TILE_SIZE, 5 * TILE_SIZE));

    // The same tick with nobody listening.
    liveMatch = start;
    layBomb();
    tickReport = nullptr;
    clearDirtyRects();
    matchTick();
    EXPECT_EQ(tileMap[5][6], CELL_EMPTY);
    EXPECT_TRUE(rects().empty());

    // More places than the report holds stand for the whole window.
    report.clear();
    for (int i = 0; i <= REPORT_PLACES_MAX; ++i) report.notePlace(i % 600, i % 440, TILE_SIZE, TILE_SIZE);
    EXPECT_TRUE(report.everythingChanged);
    EXPECT_EQ(report.placeCount, REPORT_PLACES_MAX);
    presentReport(report);
    ASSERT_EQ(rects().size(), 1u);
    EXPECT_EQ(rects()[0].w, SCREEN_W);
    EXPECT_EQ(rects()[0].h, SCREEN_H);
}

TEST_F(MatchValueTest, TheHashCoversWhatSteersPlayTheCpuMemoryAndTheFactsAmongIt) {
    settings.cpuPlayerCount = 4;
    settings.cpuLevel = CPU_LEVEL_SMART;
    liveMatch = freshMatch(11);
    for (int t = 0; t < 40; ++t) step(t);
    tileMap[7][9] = CELL_EMPTY;
    bombList.push_back(Bomb(&players[0], 9 * TILE_SIZE, 7 * TILE_SIZE, 2, 0, 26));
    step(40);
    bonusList.push_back(Bonus(3 * TILE_SIZE, 13 * TILE_SIZE));
    ASSERT_FALSE(bombList.empty() || bombList.back().flames.empty());
    const struct {
        const char* name;
        void (*change)(int delta);
    } cases[] = {
        {"a classic player's stalled ticks", [](int d) { players[1].cpuStallTicks += d; }},
        {"a classic player's last distance", [](int d) { players[2].cpuLastDistance += d; }},
        {"a classic player's ticks in the round", [](int d) { players[3].cpuRoundTicks += d; }},
        {"a classic player's quiet ticks", [](int d) { players[0].cpuQuietTicks += d; }},
        {"a classic player's stalled round", [](int d) { players[2].cpuHunting ^= d != 0; }},
        {"a smart player's goal", [](int d) { cpuMemory.plans[1].goal += d; }},
        {"a smart player's refused spot", [](int d) { cpuMemory.plans[3].refused[17] ^= d != 0; }},
        {"the smart level's quiet ticks", [](int d) { cpuMemory.quietTicks += d; }},
        {"the flame sheet's height", [](int d) { assetFacts.flameSheetH += d; }},
        {"the bomb sounds", [](int d) { assetFacts.bombSoundCount += d; }},
        {"the CPU level", [](int d) { settings.cpuLevel += d; }},
        {"a player's animation frame", [](int d) { players[0].srcX += d; }},
        {"the other look", [](int) { lookSet3 = !lookSet3; }},
    };
    const uint64_t base = matchStateHash();
    for (const auto& c : cases) {
        c.change(1);
        EXPECT_NE(matchStateHash(), base) << c.name;
        c.change(-1);
        ASSERT_EQ(matchStateHash(), base) << c.name;
    }
    // Each bomb, flame and bonus field of the tables.
    {
        Bomb& b = bombList.back();
        for (auto field : BOMB_INT_FIELDS) {
            b.*field += 1;
            EXPECT_NE(matchStateHash(), base);
            b.*field -= 1;
        }
        for (Explosion& e : b.flames)
            for (auto field : FLAME_INT_FIELDS) {
                e.*field += 1;
                EXPECT_NE(matchStateHash(), base);
                e.*field -= 1;
            }
    }
    for (Bonus& bonus : bonusList)
        for (auto field : BONUS_INT_FIELDS) {
            bonus.*field += 1;
            EXPECT_NE(matchStateHash(), base);
            bonus.*field -= 1;
        }
    // Each field of the smart level's memory, in every slot.
    for (SmartPlan& plan : cpuMemory.plans) {
        for (auto field : SMART_PLAN_INT_FIELDS) {
            plan.*field += 1;
            EXPECT_NE(matchStateHash(), base);
            plan.*field -= 1;
        }
        for (auto field : SMART_PLAN_WORD_FIELDS) {
            plan.*field += 1;
            EXPECT_NE(matchStateHash(), base);
            plan.*field -= 1;
        }
        for (auto field : SMART_PLAN_FLAG_FIELDS) {
            plan.*field = !(plan.*field);
            EXPECT_NE(matchStateHash(), base);
            plan.*field = !(plan.*field);
        }
    }
    for (auto field : CPU_MEMORY_INT_FIELDS) {
        cpuMemory.*field += 1;
        EXPECT_NE(matchStateHash(), base);
        cpuMemory.*field -= 1;
    }
    EXPECT_EQ(matchStateHash(), base);
}

namespace {

// Where each field of a table lies in its record, as [begin, end) byte offsets.
template <typename Record, typename Table>
void addSpans(std::vector<std::pair<size_t, size_t>>& spans, const Table& table) {
    static const Record r{};
    for (auto field : table) {
        const size_t at = static_cast<size_t>(reinterpret_cast<const char*>(&(r.*field)) -
                                              reinterpret_cast<const char*>(&r));
        spans.emplace_back(at, at + sizeof(r.*field));
    }
}

// The bytes no field of the tables covers: the gaps between the fields and
// after the last one that are more than the alignment of what follows needs.
size_t uncovered(std::vector<std::pair<size_t, size_t>> spans, size_t recordSize) {
    std::sort(spans.begin(), spans.end());
    size_t end = 0;
    size_t lost = 0;
    for (const auto& s : spans) {
        if (s.first > end && s.first - end >= sizeof(int)) lost += s.first - end;
        end = std::max(end, s.second);
    }
    if (recordSize > end && recordSize - end >= sizeof(int)) lost += recordSize - end;
    return lost;
}

}  // namespace

// Every field of the smart level's memory is in a table the hash walks: a
// field left out leaves a hole of at least an int in the record.
TEST(CpuMemoryTableTest, TheTablesCoverEveryFieldOfTheSmartLevelsMemory) {
    std::vector<std::pair<size_t, size_t>> plan;
    addSpans<SmartPlan>(plan, SMART_PLAN_INT_FIELDS);
    addSpans<SmartPlan>(plan, SMART_PLAN_FLAG_FIELDS);
    addSpans<SmartPlan>(plan, SMART_PLAN_WORD_FIELDS);
    {
        static const SmartPlan r{};
        const size_t at = static_cast<size_t>(reinterpret_cast<const char*>(&(r.*SMART_PLAN_CELL_FLAGS)) -
                                              reinterpret_cast<const char*>(&r));
        plan.emplace_back(at, at + sizeof(r.*SMART_PLAN_CELL_FLAGS));
    }
    EXPECT_EQ(uncovered(plan, sizeof(SmartPlan)), 0u);

    std::vector<std::pair<size_t, size_t>> memory;
    addSpans<CpuMemory>(memory, CPU_MEMORY_INT_FIELDS);
    memory.emplace_back(offsetof(CpuMemory, plans), offsetof(CpuMemory, plans) + sizeof(CpuMemory::plans));
    EXPECT_EQ(uncovered(memory, sizeof(CpuMemory)), 0u);
}
