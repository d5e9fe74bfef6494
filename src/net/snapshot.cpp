/*
 * Packs a whole match into a short byte string and rebuilds a match from one. encodeSnapshot walks
 * the match once through Writer; decodeSnapshot runs the same walk through Reader into a Staged
 * copy, checks how the pieces fit together, and only then lets buildLive touch a match. Both walks
 * are driven by shared field tables and must keep the same order, since the bytes carry no field
 * names. buildLive works on the live match and its global lists, so any other match is swapped in
 * for the time of the build.
 */
#include "net/snapshot.h"

#include <cstring>
#include <optional>

#include "core/facts.h"
#include "core/grid.h"
#include "core/limits.h"
#include "core/settings.h"
#include "entities/bomb.h"
#include "entities/bonus.h"
#include "entities/explosion.h"
#include "match/match.h"
#include "players/player.h"
#include "players/smart_cpu.h"

namespace {

// The ranges a field of a real match stays in. Values that only bonuses
// raise (speed, bomb count, power, flame time) may pass their setting's cap
// by a bonus for each cell of the board; counters and clocks stay far below
// 2^28 in any match that a machine could have played.
struct Range {
    // Both ends belong to the range. Reader::num yields lo when a read fails, so even a failed
    // read gives a value inside the range.
    int32_t lo, hi;
};
constexpr int32_t BIG = 1 << 28;
constexpr Range ANY_COUNT = {0, BIG};
constexpr Range SIGNED = {-BIG, BIG};
constexpr Range PIXEL = {-2 * TILE_SIZE, SCREEN_W + 2 * TILE_SIZE};  // a position, x or y
constexpr Range SHEET_X = {0, 1 << 16};  // where a frame lies on its sheet
// The setting's cap plus five ticks for a bonus on each cell of the board.
constexpr Range DURATION = {0, MAX_DURATION_TICKS + 5 * CELL_COUNT};

// Matched to MATCH_SETTINGS by position. The array's length is fixed by MATCH_SETTING_COUNT, so a
// setting added without a row here compiles, but gets the range {0, 0} and any other value of it
// is refused.
constexpr Range SETTING_RANGES[MATCH_SETTING_COUNT] = {
    {1, MAX_BOMB_COUNT},     {1, MAX_BOMB_POWER},     {0, MAX_DURATION_TICKS}, {1, MAX_MOVE_SPEED},
    {1, MAX_LIVES},          {0, 100},                {0, MAX_DURATION_TICKS}, {0, MAX_DURATION_TICKS},
    {0, MAX_DURATION_TICKS}, {0, MAX_DURATION_TICKS}, {0, PLAYER_COUNT_MAX},   {0, PLAYER_COUNT_MAX},
    {0, 65535},              {0, 65535},              {0, 65535},              {0, CPU_LEVEL_COUNT - 1},
};
// Places in SETTING_RANGES and MATCH_SETTINGS alike; they have to move along when a setting is put
// in before them.
constexpr int SETTING_PLAYER_COUNT = 10;
constexpr int SETTING_CPU_COUNT = 11;

// The range of each field of a figure; a field the table gains later than
// this list is held to SIGNED until it has a range of its own here.
Range playerRange(int Player::* field) {
    // Keyed by the member itself, not by position, so the order of PLAYER_INT_FIELDS may change
    // without giving a field another one's range. The bomb, flame and bonus tables below do go by
    // position.
    const struct {
        int Player::*field;
        Range range;
    } known[] = {
        {&Player::startX, PIXEL}, {&Player::startY, PIXEL}, {&Player::animTicks, ANY_COUNT},
        {&Player::x, PIXEL}, {&Player::y, PIXEL}, {&Player::speed, {0, MAX_MOVE_SPEED + CELL_COUNT}},
        {&Player::bombLimit, {0, MAX_BOMB_COUNT + CELL_COUNT}}, {&Player::bombsOut, {0, SNAPSHOT_BOMBS_MAX}},
        {&Player::power, {0, MAX_BOMB_POWER + CELL_COUNT}}, {&Player::fuse, {0, MAX_DURATION_TICKS}},
        {&Player::flameTicks, DURATION}, {&Player::lives, {0, MAX_LIVES}}, {&Player::hitTicks, ANY_COUNT},
        {&Player::autofireTimer, ANY_COUNT}, {&Player::noBombsTimer, ANY_COUNT}, {&Player::ghostTimer, ANY_COUNT},
        {&Player::keySwapTimer, ANY_COUNT}, {&Player::targetX, PIXEL}, {&Player::targetY, PIXEL},
        {&Player::damageDealt, ANY_COUNT}, {&Player::selfDamage, ANY_COUNT}, {&Player::wins, ANY_COUNT},
        {&Player::losses, ANY_COUNT}, {&Player::cpuBombTicks, SIGNED}, {&Player::cpuStallTicks, SIGNED},
        {&Player::cpuLastDistance, SIGNED}, {&Player::srcX, SHEET_X}, {&Player::srcY, {0, FIGURE_ROW_DEAD}},
    };
    for (const auto& k : known)
        if (k.field == field) return k.range;
    return SIGNED;
}

// In the order of BOMB_INT_FIELDS: the position comes on its own, as a cell.
constexpr Range BOMB_RANGES[] = {
    PIXEL,  PIXEL, {0, MAX_DURATION_TICKS + DURATION.hi}, {0, MAX_BOMB_POWER + CELL_COUNT}, {0, MAX_DURATION_TICKS},
    DURATION, {0, SCREEN_W}, {0, SCREEN_W}, {0, SCREEN_W}, {0, SCREEN_W},
    SHEET_X, SHEET_X,
};
// Compares the number of entries only. Two fields swapped in BOMB_INT_FIELDS would still compile
// and be held to each other's ranges, so the order has to be kept by hand; the same goes for
// flames and bonuses.
static_assert(sizeof BOMB_RANGES / sizeof BOMB_RANGES[0] == sizeof BOMB_INT_FIELDS / sizeof BOMB_INT_FIELDS[0],
              "a range for each field of a bomb");

// In the order of FLAME_INT_FIELDS.
constexpr Range FLAME_RANGES[] = {
    PIXEL, PIXEL, DURATION, {0, MAX_BOMB_POWER + CELL_COUNT}, DURATION, {0, FLAME_END_UP * TILE_SIZE}, SHEET_X,
};
static_assert(sizeof FLAME_RANGES / sizeof FLAME_RANGES[0] == sizeof FLAME_INT_FIELDS / sizeof FLAME_INT_FIELDS[0],
              "a range for each field of a flame");

// In the order of BONUS_INT_FIELDS.
constexpr Range BONUS_RANGES[] = {
    PIXEL, PIXEL, {BONUS_MYSTERY, BONUS_LAST_ON_BOARD}, {0, 9}, SHEET_X, SHEET_X, SHEET_X,
};
static_assert(sizeof BONUS_RANGES / sizeof BONUS_RANGES[0] == sizeof BONUS_INT_FIELDS / sizeof BONUS_INT_FIELDS[0],
              "a range for each field of a bonus");

// What a smart player remembers, field by field (players/smart_cpu.h).
struct PlanInt {
    int SmartPlan::*field;
    Range range;
};
constexpr Range CELL = {NO_CELL, CELL_COUNT - 1};
constexpr Range NEVER_OR_CLOCK = {-BIG, 1 << 30};  // a look planned for "never" is at 2^30
// writeMemory and readMemory both loop over this table, so a row added here is written and read at
// once. It also changes the byte layout, and the version byte is all by which readStaged can tell
// one layout from another.
constexpr PlanInt PLAN_INTS[] = {
    {&SmartPlan::waypoint, CELL}, {&SmartPlan::goal, CELL},         {&SmartPlan::clock, SIGNED},
    {&SmartPlan::replanAt, NEVER_OR_CLOCK}, {&SmartPlan::targetX, PIXEL},   {&SmartPlan::targetY, PIXEL},
    {&SmartPlan::lastX, PIXEL},   {&SmartPlan::lastY, PIXEL},       {&SmartPlan::stuck, ANY_COUNT},
    {&SmartPlan::refusedAt, SIGNED}, {&SmartPlan::nextShotAt, SIGNED}, {&SmartPlan::plansMade, ANY_COUNT},
};
constexpr bool SmartPlan::* PLAN_FLAGS[] = {&SmartPlan::valid,   &SmartPlan::layAtGoal, &SmartPlan::waiting,
                                            &SmartPlan::upOrDown, &SmartPlan::staying,
                                            &SmartPlan::goalReachesOpponent};
constexpr uint32_t SmartPlan::* PLAN_WORDS[] = {&SmartPlan::signature, &SmartPlan::refusedSignature};
struct MemoryInt {
    int CpuMemory::*field;
    Range range;
};
// The two fields that may start at -1 are given it as their lower end; num carries negative
// values, so they need no special case.
constexpr MemoryInt MEMORY_INTS[] = {
    {&CpuMemory::searchesLeft, SIGNED}, {&CpuMemory::lastSlot, {-1, PLAYER_COUNT_MAX}},
    {&CpuMemory::tick, SIGNED},         {&CpuMemory::livesSeen, {-1, PLAYER_COUNT_MAX * MAX_LIVES}},
    {&CpuMemory::quietTicks, SIGNED},   {&CpuMemory::idleTicks, SIGNED},
};

// The asset facts, as ranges: counts of sheets and sounds, heights and widths.
constexpr Range FACT_SIZE = {0, 1 << 16};
constexpr Range FACT_SOUNDS = {0, 1 << 10};

// Rounded up to whole 64-bit words: 65 cells would need two. It must equal the length of
// Bomb::markedCells, because the writer goes through that array while the reader and the copy in
// buildLive go by this count.
constexpr int MARK_WORDS = (BOARD_COLS * BOARD_ROWS + 63) / 64;

// Appends to a vector it does not own. It holds no value to a range; that is left to the reader.
struct Writer {
    std::vector<uint8_t>& out;
    void u8(uint8_t v) { out.push_back(v); }
    // Lowest byte first, whatever the machine's own byte order: 0x0102 in four bytes goes out as
    // 02 01 00 00.
    void word(uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) u8(static_cast<uint8_t>(v >> (8 * i)));
    }
    // Small numbers of either sign take one byte. The sign is folded into the lowest bit (0, -1,
    // 1, -2 become 0, 1, 2, 3), then seven bits go into each byte, with the top bit set while more
    // follow. 300 becomes 600 and is written as D8 04; -3 becomes 5 and is written as 05.
    void num(int32_t v) {
        uint32_t z = (static_cast<uint32_t>(v) << 1) ^ static_cast<uint32_t>(v >> 31);
        while (z >= 0x80) {
            u8(static_cast<uint8_t>(z | 0x80));
            z >>= 7;
        }
        u8(static_cast<uint8_t>(z));
    }
    // A run of flags, eight to a byte from the lowest bit.
    template <typename Flag>
    void bits(int count, Flag flag) {
        // Ten flags take two bytes; the six bits left over in the second stay 0, as Reader::bits
        // demands.
        for (int i = 0; i < count; i += 8) {
            uint8_t b = 0;
            for (int k = 0; k < 8 && i + k < count; ++k)
                if (flag(i + k)) b = static_cast<uint8_t>(b | 1u << k);
            u8(b);
        }
    }
};

// Reads within [p, end). Anything out of place (past the end, a number out
// of its range or not in its shortest form, a spare bit set) marks the
// reader broken and yields values that are never used.
struct Reader {
    const uint8_t* p;
    const uint8_t* end;
    // Once set it is not cleared, so callers may read on and test it later. They must test it
    // before they act on what they read.
    bool broken = false;
    uint8_t u8() {
        // At the end p stays where it is, so further reads keep returning 0 and do not run past
        // the buffer.
        if (p >= end) {
            broken = true;
            return 0;
        }
        return *p++;
    }
    uint64_t word(int bytes) {
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(u8()) << (8 * i);
        return v;
    }
    // Undoes Writer::num: D8 04 gives 88 + 4 * 128 = 600, which is even and so stands for 300. An
    // odd value such as 5 turns into -3.
    int32_t num(Range r) {
        uint32_t z = 0;
        for (int i = 0;; ++i) {
            const uint8_t b = u8();
            if (broken) return r.lo;
            // The fifth byte starts at bit 28, where only four bits of the 32 are left. The test
            // also refuses a continuation bit there, so the loop ends after five bytes at most.
            if (i == 4 && b > 0x0F) return fail(r);
            if (i > 0 && b == 0) return fail(r);  // a longer form than needed
            z |= static_cast<uint32_t>(b & 0x7F) << (7 * i);
            if (!(b & 0x80)) break;
        }
        const int32_t v = static_cast<int32_t>((z >> 1) ^ (0u - (z & 1)));
        if (v < r.lo || v > r.hi) return fail(r);
        return v;
    }
    int32_t fail(Range r) {
        broken = true;
        return r.lo;
    }
    template <typename Flag>
    void bits(int count, Flag flag) {
        for (int i = 0; i < count; i += 8) {
            const uint8_t b = u8();
            const int here = count - i < 8 ? count - i : 8;
            // For ten flags the second byte holds two, so anything above its lowest two bits
            // breaks the reader. Without this, different bytes could mean the same flags.
            if (here < 8 && (b >> here) != 0) broken = true;
            for (int k = 0; k < here; ++k) flag(i + k, ((b >> k) & 1) != 0);
        }
    }
};

// A snapshot as read, before any of it goes into a match.
struct Staged {
    // Taken from the field tables, so the staged arrays grow along with them.
    static constexpr int PLAYER_INTS = sizeof PLAYER_INT_FIELDS / sizeof PLAYER_INT_FIELDS[0];
    static constexpr int PLAYER_FLAGS = sizeof PLAYER_FLAG_FIELDS / sizeof PLAYER_FLAG_FIELDS[0];
    static constexpr int BOMB_INTS = sizeof BOMB_INT_FIELDS / sizeof BOMB_INT_FIELDS[0];
    static constexpr int BOMB_FLAGS = sizeof BOMB_FLAG_FIELDS / sizeof BOMB_FLAG_FIELDS[0];
    static constexpr int FLAME_INTS = sizeof FLAME_INT_FIELDS / sizeof FLAME_INT_FIELDS[0];
    static constexpr int BONUS_INTS = sizeof BONUS_INT_FIELDS / sizeof BONUS_INT_FIELDS[0];
    static constexpr int ROUND_FLAGS = sizeof ROUND_FLAG_FIELDS / sizeof ROUND_FLAG_FIELDS[0];

    struct Figure {
        int32_t ints[PLAYER_INTS];
        bool flags[PLAYER_FLAGS];
        int32_t screenX, screenY;
    };
    struct Flame {
        int8_t owner;
        int32_t ints[FLAME_INTS];
    };
    struct Laid {
        int8_t owner;
        int32_t ints[BOMB_INTS];
        bool flags[BOMB_FLAGS];
        uint64_t marks[MARK_WORDS];
        std::vector<Flame> flames;
    };
    struct Lying {
        int32_t ints[BONUS_INTS];
    };

    // Nothing here has a starting value; the contents count only after readStaged has returned
    // true.
    int32_t settings[MATCH_SETTING_COUNT];
    int32_t tiles[BOARD_ROWS][BOARD_COLS];
    Figure figures[PLAYER_COUNT_MAX];
    bool roundFlags[ROUND_FLAGS];
    uint8_t forcedCpuSlots;
    uint64_t random, demoRandom;
    AssetFacts facts;
    std::vector<Laid> bombs;
    std::vector<Lying> bonuses;
    CpuMemory cpu;
};

constexpr int32_t OWNER_NOBODY = -1;
constexpr Range OWNER = {OWNER_NOBODY, PLAYER_COUNT_MAX - 1};

// The sheet widths go out for the whole arrays, whatever the counts before them say, so this part
// has a fixed number of values. readFacts takes them in the same order.
void writeFacts(Writer& w, const AssetFacts& f) {
    for (int32_t v : {f.flameSheetH, f.bombSoundCount, f.bonusSoundCount, f.bombSheetCount, f.kurabSheetW,
                      f.bonusSetCount})
        w.num(v);
    for (int32_t v : f.bombSheetW) w.num(v);
    for (int32_t v : f.bonusSheetW) w.num(v);
}

void readFacts(Reader& r, AssetFacts& f) {
    f.flameSheetH = r.num(FACT_SIZE);
    f.bombSoundCount = r.num(FACT_SOUNDS);
    f.bonusSoundCount = r.num(FACT_SOUNDS);
    f.bombSheetCount = r.num({0, FACT_BOMB_SHEETS_MAX});
    f.kurabSheetW = r.num(FACT_SIZE);
    f.bonusSetCount = r.num({0, FACT_BONUS_SETS_MAX});
    for (int32_t& v : f.bombSheetW) v = r.num(FACT_SIZE);
    for (int32_t& v : f.bonusSheetW) v = r.num(FACT_SIZE);
}

void writeMemory(Writer& w, const CpuMemory& m) {
    for (const SmartPlan& plan : m.plans) {
        for (const PlanInt& f : PLAN_INTS) w.num(plan.*f.field);
        w.bits(static_cast<int>(sizeof PLAN_FLAGS / sizeof PLAN_FLAGS[0]), [&](int i) { return plan.*PLAN_FLAGS[i]; });
        for (auto f : PLAN_WORDS) w.word(plan.*f, 4);
        w.bits(CELL_COUNT, [&](int i) { return plan.refused[i]; });
    }
    for (const MemoryInt& f : MEMORY_INTS) w.num(m.*f.field);
}

void readMemory(Reader& r, CpuMemory& m) {
    // A field that is in none of the tables does not travel and comes out at its default.
    m = CpuMemory{};
    for (SmartPlan& plan : m.plans) {
        for (const PlanInt& f : PLAN_INTS) plan.*f.field = r.num(f.range);
        r.bits(static_cast<int>(sizeof PLAN_FLAGS / sizeof PLAN_FLAGS[0]),
               [&](int i, bool v) { plan.*PLAN_FLAGS[i] = v; });
        for (auto f : PLAN_WORDS) plan.*f = static_cast<uint32_t>(r.word(4));
        r.bits(CELL_COUNT, [&](int i, bool v) { plan.refused[i] = v; });
    }
    for (const MemoryInt& f : MEMORY_INTS) m.*f.field = r.num(f.range);
}

// True for the corner of a cell inside the border wall. The remainder alone would let 0 and
// negative multiples of TILE_SIZE through, so the lower bound is needed too; callers turn the
// position into a cell index after this test.
bool onInnerCell(int32_t x, int32_t y) {
    return x % TILE_SIZE == 0 && y % TILE_SIZE == 0 && x >= TILE_SIZE && y >= TILE_SIZE &&
           x < (BOARD_COLS - 1) * TILE_SIZE && y < (BOARD_ROWS - 1) * TILE_SIZE;
}

// Fills s in exactly the order encodeSnapshot writes. On false, s may be half filled and must be
// dropped.
bool readStaged(const uint8_t* data, size_t size, Staged& s) {
    // The lower bound comes first because the next line reads three bytes without a Reader.
    if (size < 3 || size > SNAPSHOT_BYTES_MAX) return false;
    if (data[0] != 'V' || data[1] != 'S' || data[2] != SNAPSHOT_VERSION) return false;
    Reader r{data + 3, data + size};

    for (int i = 0; i < MATCH_SETTING_COUNT; ++i) s.settings[i] = r.num(SETTING_RANGES[i]);
    // Each count may be within its own range and still not fit the other: four CPU players among
    // three players are refused.
    if (s.settings[SETTING_CPU_COUNT] > s.settings[SETTING_PLAYER_COUNT]) return false;

    // Two bits a cell: floor, block or wall; the border is wall all round.
    for (int i = 0; i < CELL_COUNT; i += 4) {
        const uint8_t b = r.u8();
        for (int k = 0; k < 4; ++k) {
            // Cell i + k lies in bits 2k and 2k + 1 of its byte, so cell 6 comes from bits 4 and 5
            // of the second byte. Two bits can also hold a code above CELL_WALL, hence the next
            // test.
            const int code = (b >> (2 * k)) & 3;
            if (code > CELL_WALL) return false;
            const int column = cellColumn(i + k), row = cellRow(i + k);
            const bool border = column == 0 || row == 0 || column == BOARD_COLS - 1 || row == BOARD_ROWS - 1;
            if (border && code != CELL_WALL) return false;
            s.tiles[row][column] = code;
        }
    }

    for (Staged::Figure& f : s.figures) {
        for (int i = 0; i < Staged::PLAYER_INTS; ++i) f.ints[i] = r.num(playerRange(PLAYER_INT_FIELDS[i]));
        r.bits(Staged::PLAYER_FLAGS, [&](int i, bool v) { f.flags[i] = v; });
        f.screenX = r.num(PIXEL);
        f.screenY = r.num(PIXEL);
    }
    r.bits(Staged::ROUND_FLAGS, [&](int i, bool v) { s.roundFlags[i] = v; });
    // One bit a slot; a bit beyond the last slot puts the number out of range.
    s.forcedCpuSlots = static_cast<uint8_t>(r.num({0, (1 << PLAYER_COUNT_MAX) - 1}));
    s.random = r.word(8);
    s.demoRandom = r.word(8);
    readFacts(r, s.facts);

    const int32_t bombCount = r.num({0, SNAPSHOT_BOMBS_MAX});
    // Tested before the count is used, as are the counts of flames and bonuses below: a list is
    // sized only from a number that was really read.
    if (r.broken) return false;
    // Every bomb takes more than one byte: a count larger than what is left is a lie.
    if (bombCount > r.end - r.p) return false;
    s.bombs.resize(static_cast<size_t>(bombCount));
    for (Staged::Laid& b : s.bombs) {
        // The narrowing loses nothing, since OWNER ends at the last slot.
        b.owner = static_cast<int8_t>(r.num(OWNER));
        for (int i = 0; i < Staged::BOMB_INTS; ++i) b.ints[i] = r.num(BOMB_RANGES[i]);
        r.bits(Staged::BOMB_FLAGS, [&](int i, bool v) { b.flags[i] = v; });
        for (uint64_t& w : b.marks) w = r.word(8);
        const int32_t flames = r.num({0, SNAPSHOT_FLAMES_PER_BOMB_MAX});
        if (r.broken) return false;
        b.flames.resize(static_cast<size_t>(flames));
        for (Staged::Flame& f : b.flames) {
            f.owner = static_cast<int8_t>(r.num(OWNER));
            for (int i = 0; i < Staged::FLAME_INTS; ++i) f.ints[i] = r.num(FLAME_RANGES[i]);
            // Leaves at the first bad flame instead of going through the rest of the announced
            // lists on a broken reader.
            if (r.broken) return false;
        }
    }
    const int32_t bonusCount = r.num({0, CELL_COUNT});
    if (r.broken) return false;
    s.bonuses.resize(static_cast<size_t>(bonusCount));
    for (Staged::Lying& b : s.bonuses)
        for (int i = 0; i < Staged::BONUS_INTS; ++i) b.ints[i] = r.num(BONUS_RANGES[i]);
    readMemory(r, s.cpu);
    // Bonuses and memory are read without tests of their own, as their lengths are bounded; this
    // catches whatever broke there. Bytes left over are refused as well, so a snapshot has to end
    // exactly where its data does.
    if (r.broken || r.p != r.end) return false;
    return true;
}

// What the ranges alone do not say: where things lie and how they fit together.
bool fitsTogether(const Staged& s) {
    // Field positions in the tables' order (match/match.h and the entities).
    constexpr int BOMB_X = 0, BOMB_Y = 1, BOMB_TICKS = 2, BOMB_FUSE = 4;
    // Places in FLAME_INT_FIELDS. These numbers and those in buildLive have to follow any change
    // of order in the tables, which the compiler does not notice.
    constexpr int FLAME_X = 0, FLAME_Y = 1, FLAME_SHEET_X = 5;
    constexpr int BONUS_X = 0, BONUS_Y = 1, BONUS_KIND = 2, BONUS_SHEET_Y = 5;
    for (const Staged::Laid& b : s.bombs) {
        // PIXEL allows positions off the board and between cells; a bomb in the list has to lie on
        // a cell.
        if (!onInnerCell(b.ints[BOMB_X], b.ints[BOMB_Y])) return false;
        if (!b.flags[0]) return false;  // placed: every bomb of the list is on the board
        // Marks only on the board's cells.
        if (b.marks[MARK_WORDS - 1] >> (CELL_COUNT - 64 * (MARK_WORDS - 1)) != 0) return false;
        // Flames burn only once the fuse has run out.
        if (!b.flames.empty() && b.ints[BOMB_TICKS] < b.ints[BOMB_FUSE]) return false;
        for (const Staged::Flame& f : b.flames) {
            if (!onInnerCell(f.ints[FLAME_X], f.ints[FLAME_Y])) return false;
            // buildLive divides this by TILE_SIZE to get the piece of flame to make, so it has to
            // be a whole number of tiles: 3 * TILE_SIZE gives piece 3.
            if (f.ints[FLAME_SHEET_X] % TILE_SIZE != 0) return false;
        }
    }
    bool taken[CELL_COUNT] = {};
    for (const Staged::Lying& b : s.bonuses) {
        const int32_t x = b.ints[BONUS_X], y = b.ints[BONUS_Y];
        if (!onInnerCell(x, y)) return false;
        // Within the bounds of taken only because onInnerCell has passed.
        const int cell = cellIndex(x / TILE_SIZE, y / TILE_SIZE);
        if (taken[cell]) return false;  // one bonus a cell
        taken[cell] = true;
        // The row on the sheet follows from the kind: 0 for BONUS_MYSTERY, TILE_SIZE for the kind
        // after it, and so on.
        if (b.ints[BONUS_SHEET_Y] != (b.ints[BONUS_KIND] - BONUS_MYSTERY) * TILE_SIZE) return false;
    }
    return true;
}

// Puts the staged snapshot into the live match: its lists rebuilt through
// their own insertions (each bomb's cell chain, sheets and places), then
// the fields from the snapshot, the danger grids from the bombs' marks.
void buildLive(const Staged& s) {
    while (!bombList.empty()) bombList.pop_front();
    // Both lists are emptied before anything is put in, so nothing of the earlier match mixes with
    // the snapshot's bombs and bonuses.
    bonusList.clear();
    for (int i = 0; i < MATCH_SETTING_COUNT; ++i) settings.*MATCH_SETTINGS[i] = s.settings[i];
    std::memcpy(tileMap, s.tiles, sizeof tileMap);
    for (int i = 0; i < Staged::ROUND_FLAGS; ++i) liveMatch.*ROUND_FLAG_FIELDS[i] = s.roundFlags[i];
    liveMatch.forcedCpuSlots = s.forcedCpuSlots;
    assetFacts = s.facts;
    for (int p = 0; p < PLAYER_COUNT_MAX; ++p) {
        const Staged::Figure& f = s.figures[p];
        Player& player = players[p];
        for (int i = 0; i < Staged::PLAYER_INTS; ++i) player.*PLAYER_INT_FIELDS[i] = f.ints[i];
        for (int i = 0; i < Staged::PLAYER_FLAGS; ++i) player.*PLAYER_FLAG_FIELDS[i] = f.flags[i];
        player.screenX = f.screenX;
        player.screenY = f.screenY;
    }
    constexpr int BOMB_X = 0, BOMB_Y = 1, BOMB_POWER = 3, BOMB_FUSE = 4, BOMB_FLAME_TICKS = 5;
    constexpr int FLAME_X = 0, FLAME_Y = 1, FLAME_DAMAGE = 3, FLAME_TICKS = 4, FLAME_SHEET_X = 5;
    for (const Staged::Laid& laid : s.bombs) {
        Bomb bomb(nullptr, laid.ints[BOMB_X], laid.ints[BOMB_Y], laid.ints[BOMB_POWER], laid.ints[BOMB_FUSE],
                  laid.ints[BOMB_FLAME_TICKS]);
        // The bomb is made with no owning player; the slot number alone says whose it is, and -1
        // stands for nobody.
        bomb.owner.slot = laid.owner;
        // From here on b is the bomb in the list, not the local one. It was inserted at the
        // snapshot's own position, so writing the same x and y again below does not part it from
        // its cell.
        Bomb& b = bombList.push_back(bomb);
        for (int i = 0; i < Staged::BOMB_INTS; ++i) b.*BOMB_INT_FIELDS[i] = laid.ints[i];
        for (int i = 0; i < Staged::BOMB_FLAGS; ++i) b.*BOMB_FLAG_FIELDS[i] = laid.flags[i];
        std::memcpy(b.markedCells, laid.marks, sizeof b.markedCells);
        for (const Staged::Flame& f : laid.flames) {
            Explosion segment(nullptr, f.ints[FLAME_X], f.ints[FLAME_Y], f.ints[FLAME_SHEET_X] / TILE_SIZE,
                              f.ints[FLAME_DAMAGE], f.ints[FLAME_TICKS]);
            segment.owner.slot = f.owner;
            b.flames.push_back(segment);
            Explosion& e = b.flames.back();
            // Lit before the fields are copied, so that the snapshot's values are the ones that
            // remain.
            e.light();
            for (int i = 0; i < Staged::FLAME_INTS; ++i) e.*FLAME_INT_FIELDS[i] = f.ints[i];
        }
    }
    constexpr int BONUS_X = 0, BONUS_Y = 1;
    for (const Staged::Lying& lying : s.bonuses) {
        Bonus bonus(lying.ints[BONUS_X], lying.ints[BONUS_Y]);
        for (int i = 0; i < Staged::BONUS_INTS; ++i) bonus.*BONUS_INT_FIELDS[i] = lying.ints[i];
        // Does not travel in the snapshot; it starts out equal to srcY, which the loop above has
        // just set.
        bonus.drawnSrcY = bonus.srcY;
        bonusList.push_back(bonus);
    }
    // Cleared after the bombs went in, so the grids hold the bombs' marks and nothing else. A cell
    // marked by two bombs ends with a count of 2 and a map value of 1. Cell 70 is bit 6 of the
    // second word.
    std::memset(dangerCount, 0, sizeof dangerCount);
    std::memset(dangerMap, 0, sizeof dangerMap);
    for (const Bomb& b : bombList)
        for (int i = 0; i < CELL_COUNT; ++i)
            if ((b.markedCells[i / 64] >> (i % 64)) & 1) {
                dangerCount[cellRow(i)][cellColumn(i)] += 1;
                dangerMap[cellRow(i)][cellColumn(i)] = 1;
            }
    // Last, as the bonuses' making drew from them.
    gameRandomState.state = s.random;
    demoRandomState.state = s.demoRandom;
    cpuMemory = s.cpu;
}

}  // namespace

// Adds the snapshot behind whatever out already holds. False when it would be longer than
// SNAPSHOT_BYTES_MAX, with out back at its earlier length.
bool encodeSnapshot(const Match& m, std::vector<uint8_t>& out) {
    const size_t start = out.size();
    Writer w{out};
    w.u8('V');
    w.u8('S');
    w.u8(SNAPSHOT_VERSION);
    for (int32_t Settings::* field : MATCH_SETTINGS) w.num(m.rules.*field);
    for (int i = 0; i < CELL_COUNT; i += 4) {
        uint8_t b = 0;
        // Packs four cells into a byte, the first in the lowest two bits, as readStaged unpacks
        // them.
        for (int k = 0; k < 4; ++k)
            b = static_cast<uint8_t>(b | (m.tileMap[cellRow(i + k)][cellColumn(i + k)] & 3) << (2 * k));
        w.u8(b);
    }
    for (const Player& p : m.players) {
        for (auto field : PLAYER_INT_FIELDS) w.num(p.*field);
        w.bits(Staged::PLAYER_FLAGS, [&](int i) { return p.*PLAYER_FLAG_FIELDS[i]; });
        w.num(p.screenX);
        w.num(p.screenY);
    }
    w.bits(Staged::ROUND_FLAGS, [&](int i) { return m.*ROUND_FLAG_FIELDS[i]; });
    w.num(m.forcedCpuSlots);
    w.word(m.random.state, 8);
    w.word(m.demoRandom.state, 8);
    writeFacts(w, m.facts);
    // Each list is preceded by its length, and each bomb's flames follow directly after the bomb,
    // so the reader can size a list before filling it.
    w.num(static_cast<int32_t>(m.bombs.size()));
    for (const Bomb& b : m.bombs) {
        w.num(b.owner.slot);
        for (auto field : BOMB_INT_FIELDS) w.num(b.*field);
        w.bits(Staged::BOMB_FLAGS, [&](int i) { return b.*BOMB_FLAG_FIELDS[i]; });
        for (uint64_t word : b.markedCells) w.word(word, 8);
        w.num(static_cast<int32_t>(b.flames.size()));
        for (const Explosion& e : b.flames) {
            w.num(e.owner.slot);
            for (auto field : FLAME_INT_FIELDS) w.num(e.*field);
        }
    }
    w.num(static_cast<int32_t>(m.bonuses.size()));
    for (const Bonus& b : m.bonuses)
        for (auto field : BONUS_INT_FIELDS) w.num(b.*field);
    writeMemory(w, m.cpu);
    // The same limit readStaged sets, measured from start so that bytes already in out do not
    // count.
    if (out.size() - start > SNAPSHOT_BYTES_MAX) {
        out.resize(start);
        return false;
    }
    return true;
}

bool decodeSnapshot(const uint8_t* data, size_t size, Match& match) {
    Staged staged;
    // Every check is done before the first change: on false, both match and the live match are as
    // they were.
    if (!readStaged(data, size, staged) || !fitsTogether(staged)) return false;
    std::optional<Match> kept;
    // Another match than the live one takes its place for the build, and the live one is kept
    // aside. Copying match in first lets whatever the snapshot does not carry stay as it was in
    // match.
    if (&match != &liveMatch) {
        kept.emplace(liveMatch);
        liveMatch = match;
    }
    buildLive(staged);
    // The order matters: the result has to be copied out before the kept match overwrites it. When
    // match is the live match itself, kept is empty and the build stays in place.
    if (kept) {
        match = liveMatch;
        liveMatch = *kept;
    }
    return true;
}
