/*
 * Feeds the live match into one running 64-bit value, a byte at a time and in a fixed order.
 * matchStateHash walks the board, players, bombs, bonuses, round data, settings, asset facts and
 * CPU memory, mostly through tables of member pointers. The order is part of the result, so two
 * machines agree only if both run the same walk over the same tables.
 */
#include "match/hash.h"

#include "core/facts.h"
#include "core/input.h"
#include "core/random.h"
#include "core/settings.h"
#include "core/sheets.h"
#include "entities/bomb.h"
#include "entities/bonus.h"
#include "entities/explosion.h"
#include "match/match.h"
#include "players/player.h"
#include "players/smart_cpu.h"

namespace {

constexpr uint64_t FNV_OFFSET = 14695981039346656037ULL;
constexpr uint64_t FNV_PRIME = 1099511628211ULL;

struct Fnv {
    uint64_t h = FNV_OFFSET;
    // Xor before multiply is what makes this FNV-1a; swapping the two steps gives a different
    // hash.
    void byte(uint8_t b) {
        h ^= b;
        h *= FNV_PRIME;
    }
    void u64(uint64_t v) {
        for (int i = 0; i < 8; ++i) byte(static_cast<uint8_t>(v >> (8 * i)));
    }
    // Shifting out the low byte first makes the result independent of the machine's byte order.
    // The conversion to unsigned wraps, so -1 goes in as four bytes of 255.
    void i32(int64_t v) {
        const uint32_t u = static_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i) byte(static_cast<uint8_t>(u >> (8 * i)));
    }
    void flag(bool b) { byte(b ? 1 : 0); }
};

// Every field of a record's table, in order.
template <typename Record, typename Ints>
void hashInts(Fnv& f, const Record& r, const Ints& fields) {
    for (auto field : fields) f.i32(r.*field);
}
template <typename Record, typename Flags>
void hashFlags(Fnv& f, const Record& r, const Flags& fields) {
    for (auto field : fields) f.flag(r.*field);
}

}  // namespace

uint64_t matchStateHash() {
    Fnv f;
    for (int r = 0; r < BOARD_ROWS; ++r)
        for (int c = 0; c < BOARD_COLS; ++c) {
            f.i32(tileMap[r][c]);
            f.byte(dangerMap[r][c]);
        }
    for (const Player& p : players) {
        hashInts(f, p, PLAYER_INT_FIELDS);
        hashFlags(f, p, PLAYER_FLAG_FIELDS);
    }
    // The length goes in ahead of the elements, here and for the flames and bonuses, so that a
    // shorter list followed by other data cannot feed the same bytes as a longer one.
    f.i32(static_cast<int64_t>(bombList.size()));
    for (const Bomb& b : bombList) {
        f.i32(b.owner.slot);
        hashInts(f, b, BOMB_INT_FIELDS);
        hashFlags(f, b, BOMB_FLAG_FIELDS);
        f.i32(static_cast<int64_t>(b.flames.size()));
        for (const Explosion& e : b.flames) {
            f.i32(e.owner.slot);
            hashInts(f, e, FLAME_INT_FIELDS);
        }
    }
    f.i32(static_cast<int64_t>(bonusList.size()));
    for (const Bonus& b : bonusList) hashInts(f, b, BONUS_INT_FIELDS);
    hashFlags(f, liveMatch, ROUND_FLAG_FIELDS);
    hashInts(f, liveMatch, ROUND_INT_FIELDS);
    f.byte(forcedCpuSlots);
    for (int level : liveMatch.cpuLevels) f.i32(level);
    for (int32_t Settings::* field : MATCH_SETTINGS) f.i32(settings.*field);
    f.u64(drawingRandom().state);
    const int32_t facts[] = {assetFacts.flameSheetH, assetFacts.bombSoundCount, assetFacts.bonusSoundCount,
                             assetFacts.bombSheetCount, assetFacts.kurabSheetW, assetFacts.bonusSetCount};
    for (int32_t v : facts) f.i32(v);
    for (int32_t w : assetFacts.bombSheetW) f.i32(w);
    for (int32_t w : assetFacts.bonusSheetW) f.i32(w);
    for (const SmartPlan& plan : cpuMemory.plans) {
        hashInts(f, plan, SMART_PLAN_INT_FIELDS);
        hashFlags(f, plan, SMART_PLAN_FLAG_FIELDS);
        hashInts(f, plan, SMART_PLAN_WORD_FIELDS);
        for (bool b : plan.*SMART_PLAN_CELL_FLAGS) f.flag(b);
    }
    hashInts(f, cpuMemory, CPU_MEMORY_INT_FIELDS);
    return f.h;
}
