/*
 * Turns a NetMessage into the bytes of one message and back, and computes the password proof
 * carried in the hello. Both directions meet in validMessage: the encoder runs it before it writes
 * a byte, the decoder after it has read the last one, so both ends hold to the same ranges. Sizes
 * are computed ahead of writing, by payloadSize or frameSize, and must agree exactly with what the
 * Writer then emits. A run of intents has one permitted byte form, chosen by packed(), and the
 * decoder repeats that choice to refuse the other form. No state is kept between calls.
 */
#include "net/message.h"

#include <cstring>

#include "core/input.h"
#include "core/limits.h"
#include "core/state.h"

namespace {

// Two bytes for each count and four for each digest: 2 * 6 + 4 * 9 = 48, which must match what
// Writer::facts emits and Reader::facts takes.
constexpr size_t FACTS_SIZE = 2 * NET_ASSET_SERIES + 4 * NET_ASSET_GROUPS;
constexpr size_t FRAME_MASKS = 1;  // the ack mask (low half) and the run mask (high half)

// A tick in 7-bit groups, low first, the top bit set on all but the last:
// 1 to 5 bytes.
size_t tickBytes(uint32_t tick) {
    // Must count the way Writer::tick writes, because frameSize relies on it: 127 takes one byte,
    // 128 takes two, 300 takes two (0xAC 0x02).
    size_t n = 1;
    for (; tick >= 0x80; tick >>= 7) ++n;
    return n;
}

// Payload length of each kind but FRAME, whose length its masks and counts fix.
size_t payloadSize(uint8_t kind) {
    // Each sum follows the order of writes in encodeNetMessage, so a field added there has to be
    // added here and in the decoder. HELLO comes to 1 + 48 + 8 = 57 and START to 8 + 1 + 1 + 4 +
    // 12 + 64 = 90.
    switch (kind) {
    case NET_CHALLENGE: return 8;
    case NET_HELLO: return 1 + FACTS_SIZE + 8;
    case NET_WELCOME: return 1 + FACTS_SIZE;
    case NET_REFUSE: return 2;
    case NET_LOBBY: return 1;
    case NET_PING: return 4;
    case NET_PONG: return 4;
    case NET_START: return 8 + 1 + 1 + 4 + 2 * NET_ASSET_SERIES + 4 * NET_SETTINGS_FIELDS;
    case NET_HANDOVER: return 1 + 4 + 1;
    case NET_NOTICE: return 1 + 1;
    case NET_HASH: return 1 + 4 + 8;
    case NET_DESYNC: return 4;
    case NET_LEAVE: return 1;
    default: return 0;
    }
}

// Appends little-endian values at p without checking any bound. The caller must have compared the
// whole size with the buffer's before the first write.
struct Writer {
    uint8_t* p;
    void u8(uint8_t v) { *p++ = v; }
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) u8(static_cast<uint8_t>(v >> (8 * i)));
    }
    void u64(uint64_t v) {
        for (int i = 0; i < 8; ++i) u8(static_cast<uint8_t>(v >> (8 * i)));
    }
    void tick(uint32_t v) {
        for (; v >= 0x80; v >>= 7) u8(static_cast<uint8_t>(v | 0x80));
        u8(static_cast<uint8_t>(v));
    }
    void facts(const NetAssetFacts& f) {
        for (uint16_t c : f.counts) u16(c);
        for (uint32_t d : f.digests) u32(d);
    }
};

// Reads within [p, end); a read past the end yields zeros and marks the reader broken.
struct Reader {
    const uint8_t* p;
    const uint8_t* end;
    bool broken = false;
    uint8_t u8() {
        if (p >= end) {
            broken = true;
            return 0;
        }
        return *p++;
    }
    uint16_t u16() {
        // The low byte is read in a statement of its own, since two u8() calls in one expression
        // could run in either order and swap the bytes.
        uint16_t v = u8();
        return static_cast<uint16_t>(v | u8() << 8);
    }
    uint32_t u32() {
        uint32_t v = 0;
        // Widened before the shift: a byte promotes to int, and 0x80 shifted by 24 would not fit a
        // signed 32-bit int.
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(u8()) << (8 * i);
        return v;
    }
    uint64_t u64() {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(u8()) << (8 * i);
        return v;
    }
    // Only the shortest form of a tick that fits 32 bits is read.
    uint32_t tick() {
        // Five groups hold 35 bits, so the sum is kept in 64 bits to make an overflow visible. A
        // fifth byte of 0x10 sets bit 32 and is refused instead of wrapping to a small tick.
        uint64_t v = 0;
        for (int i = 0; i < 5; ++i) {
            const uint8_t b = u8();
            v |= static_cast<uint64_t>(b & 0x7F) << (7 * i);
            if (!(b & 0x80)) {
                // A last byte of zero after the first adds nothing, so 0x85 0x00 is refused as a
                // longer spelling of 0x05. Tick 0 itself is the single byte 0x00, which the test
                // on i lets through.
                if ((i > 0 && b == 0) || v > 0xFFFFFFFFull) broken = true;
                return static_cast<uint32_t>(v);
            }
        }
        // The fifth byte still announced another one.
        broken = true;
        return 0;
    }
    void facts(NetAssetFacts& f) {
        for (uint16_t& c : f.counts) c = u16();
        for (uint32_t& d : f.digests) d = u32();
    }
};

// The range the game keeps for each match field (the menus' lower bounds,
// the caps of core/limits.h; the set indices only below the series size,
// which the asset counts of the same message bound).
struct FieldRange {
    int32_t lo, hi;
};
// Indexed by a field's position in the message, which is its position in MATCH_SETTINGS.
// Reordering that list means reordering these rows and the FIELD_ constants below with it.
constexpr FieldRange SETTINGS_RANGES[NET_SETTINGS_FIELDS] = {
    {1, MAX_BOMB_COUNT},     {1, MAX_BOMB_POWER},     {0, MAX_DURATION_TICKS}, {1, MAX_MOVE_SPEED},
    {1, MAX_LIVES},          {0, 100},                {0, MAX_DURATION_TICKS}, {0, MAX_DURATION_TICKS},
    {0, MAX_DURATION_TICKS}, {0, MAX_DURATION_TICKS}, {2, PLAYER_COUNT_MAX},   {0, PLAYER_COUNT_MAX},
    {0, 65535},              {0, 65535},              {0, 65535},              {0, CPU_LEVEL_COUNT - 1},
};
constexpr int FIELD_PLAYER_COUNT = 10;
constexpr int FIELD_CPU_COUNT = 11;
constexpr int FIELD_TILE_SET = 12;  // then the player and the bonus set

// A tick as a signed byte from the frame's own tick; false when it is farther away.
bool tickOffset(uint32_t tick, uint32_t base, int8_t& out) {
    // The unsigned difference wraps, so nearness holds across the end of the tick range: tick 5
    // seen from base 0xFFFFFFFE gives 7. Tick 97 from base 100 gives -3, sent as 0xFD.
    const int32_t d = static_cast<int32_t>(tick - base);
    if (d < -128 || d > 127) return false;
    out = static_cast<int8_t>(d);
    return true;
}

// Only the first tick has to lie near the frame's tick; the later ones follow from count.
// Everything past count or width must be zero: those bytes are not sent, and the decoder leaves
// them zero, so leftovers would be lost without notice.
bool validRun(const NetRun& r, uint32_t base) {
    int8_t offset;
    if (r.count < 1 || r.count > NET_RUN_MAX || r.width < 1 || r.width > 4) return false;
    if (!tickOffset(r.first, base, offset)) return false;
    for (int t = 0; t < NET_RUN_MAX; ++t) {
        if (t >= r.count && r.flags[t] != 0) return false;
        if (r.flags[t] & ~NET_FLAGS_ALL) return false;
        for (int k = 0; k < 4; ++k) {
            const uint8_t bits = r.intents[t][k];
            if (bits & ~INTENT_ALL) return false;
            if ((t >= r.count || k >= r.width) && bits) return false;
        }
    }
    return true;
}

bool validMessage(const NetMessage& m) {
    switch (m.kind) {
    case NET_HELLO:
        return m.humans <= PLAYER_COUNT_MAX;
    case NET_WELCOME:
        return m.machine >= 1 && m.machine < NET_MACHINES_MAX;
    case NET_REFUSE:
        return m.reason >= REFUSE_ASSETS && m.reason < REFUSE_KIND_END &&
               (m.detail < NET_ASSET_GROUPS || m.detail == NET_NO_DETAIL);
    case NET_LOBBY:
        return m.machines >= 1 && m.machines <= NET_MACHINES_MAX;
    case NET_START: {
        if (m.delay > NET_OWN_DELAY_MAX) return false;
        if (m.machines < 1 || m.machines > NET_MACHINES_MAX) return false;
        // Runs before the checks below, which rely on these bounds: a set index is then known not
        // to be negative, and the player count is within its range.
        for (int i = 0; i < NET_SETTINGS_FIELDS; ++i)
            if (m.settings[i] < SETTINGS_RANGES[i].lo || m.settings[i] > SETTINGS_RANGES[i].hi) return false;
        const int count = m.settings[FIELD_PLAYER_COUNT];
        if (m.settings[FIELD_CPU_COUNT] > count) return false;
        // The three set fields line up with the first three asset counts. An index must be below
        // its count, so a series with a count of zero admits no index at all.
        for (int s = 0; s < 3; ++s)
            if (m.settings[FIELD_TILE_SET + s] >= m.assetCounts[s]) return false;
        int humans = 0;
        // A slot with an owner must lie below the player count and name a machine that takes part.
        // With 4 players and 1 CPU player, exactly 3 slots must have an owner.
        for (int i = 0; i < PLAYER_COUNT_MAX; ++i) {
            if (m.slotOwner[i] == NET_SLOT_CPU) continue;
            if (m.slotOwner[i] >= m.machines || i >= count) return false;
            ++humans;
        }
        // The human slots come first; the CPU players are the last ones.
        return humans == count - m.settings[FIELD_CPU_COUNT];
    }
    case NET_FRAME: {
        // The two masks share one byte on the wire, so neither may use more than four bits.
        if ((m.ackMask | m.runMask) & ~0x0F) return false;
        int8_t offset;
        for (int i = 0; i < NET_MACHINES_MAX; ++i) {
            // An acknowledgement whose bit is clear must be zero, as it is not sent; the same goes
            // for the runs below.
            if (m.ackMask & (1u << i) ? !tickOffset(m.acks[i], m.tick, offset) : m.acks[i] != 0) return false;
            if (m.runMask & (1u << i)) {
                if (!validRun(m.runs[i], m.tick)) return false;
            } else {
                static const NetRun none{};
                if (std::memcmp(&m.runs[i], &none, sizeof none) != 0) return false;
            }
        }
        return true;
    }
    case NET_HANDOVER:
        return m.machine >= 1 && m.machine < NET_MACHINES_MAX && m.reason >= REASON_LEFT &&
               m.reason < REASON_KIND_END;
    case NET_NOTICE:
        return m.machine < NET_MACHINES_MAX && m.reason >= REASON_LEFT && m.reason < REASON_KIND_END;
    case NET_HASH:
    case NET_LEAVE:
        return m.machine < NET_MACHINES_MAX;
    case NET_CHALLENGE:
    case NET_PING:
    case NET_PONG:
    case NET_DESYNC:
        return true;
    default:
        return false;
    }
}

int bitCount(uint8_t v) {
    int n = 0;
    // Each pass clears the lowest set bit, so 0b1010 takes two passes.
    for (; v; v &= static_cast<uint8_t>(v - 1)) ++n;
    return n;
}

// A run's ticks go either one by one or, when that is shorter, packed: each
// stretch of ticks with the same bytes as its length and those bytes once.
bool sameTicks(const NetRun& r, int a, int b) {
    // Compares all four slots whatever the width. Slots past the width are zero in a valid run and
    // in one being decoded, so they never split a stretch.
    return r.flags[a] == r.flags[b] && std::memcmp(r.intents[a], r.intents[b], sizeof r.intents[a]) == 0;
}

// One more than the number of changes between neighbouring ticks: A A B B A makes 3. A run without
// ticks has none.
size_t stretches(const NetRun& r) {
    size_t n = r.count > 0 ? 1 : 0;
    for (int t = 1; t < r.count; ++t) n += sameTicks(r, t, t - 1) ? 0 : 1;
    return n;
}

// A packed stretch costs a length byte plus width bytes. Ten ticks of width 1 in 3 stretches take
// 3 * 2 = 6 bytes against 10, so they go packed; on a tie the run goes tick by tick. Encoder and
// decoder both decide through this function, so changing it changes the protocol.
bool packed(const NetRun& r) {
    return stretches(r) * (1u + r.width) < static_cast<size_t>(r.count) * r.width;
}

// The 2 bytes in front are the shape byte and the offset of the first tick.
size_t runBytes(const NetRun& r) {
    return 2 + (packed(r) ? stretches(r) * (1u + r.width) : static_cast<size_t>(r.count) * r.width);
}

// The payload without the header. The largest valid frame has a 5-byte tick, four acknowledgements
// and four runs of 32 ticks by 4 slots: 5 + 1 + 4 + 4 * 130 = 530 bytes.
size_t frameSize(const NetMessage& m) {
    size_t n = tickBytes(m.tick) + FRAME_MASKS + static_cast<size_t>(bitCount(m.ackMask));
    for (int i = 0; i < NET_MACHINES_MAX; ++i)
        if (m.runMask & (1u << i)) n += runBytes(m.runs[i]);
    return n;
}

// The flags travel in the top three bits of the first slot's byte, so the intent bits must stay
// within the low five. Flags 2 with intents 0x01 become 0x41.
void writeTick(Writer& w, const NetRun& r, int t) {
    for (int k = 0; k < r.width; ++k) w.u8(static_cast<uint8_t>(r.intents[t][k] | (k == 0 ? r.flags[t] << 5 : 0)));
}

// One tick's bytes into the run; false for bits no tick carries.
bool readTick(Reader& rd, NetRun& run, int t) {
    for (int k = 0; k < run.width; ++k) {
        const uint8_t b = rd.u8();
        if ((k == 0 && (b >> 5) & ~NET_FLAGS_ALL) || (k > 0 && b & ~INTENT_ALL)) return false;
        run.intents[t][k] = b & INTENT_ALL;
        if (k == 0) run.flags[t] = static_cast<uint8_t>(b >> 5);
    }
    return true;
}

// Needs b between 1 and 63, as a shift by 64 is undefined.
uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

// SipHash-2-4 of `data` under the key (k0, k1).
uint64_t sipHash(uint64_t k0, uint64_t k1, const uint8_t* data, size_t size) {
    uint64_t v0 = 0x736f6d6570736575ULL ^ k0, v1 = 0x646f72616e646f6dULL ^ k1;
    uint64_t v2 = 0x6c7967656e657261ULL ^ k0, v3 = 0x7465646279746573ULL ^ k1;
    auto round = [&] {
        v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
        v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
        v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
        v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
    };
    // Whole 8-byte words are mixed first; with 11 bytes that is one word, and 3 bytes remain for
    // the last one.
    const size_t whole = size - size % 8;
    for (size_t i = 0; i < whole; i += 8) {
        uint64_t w = 0;
        // Built byte by byte, low first, so that machines of either byte order get the same hash
        // and their proofs can be compared.
        for (int b = 0; b < 8; ++b) w |= static_cast<uint64_t>(data[i + b]) << (8 * b);
        v3 ^= w;
        round();
        round();
        v0 ^= w;
    }
    // The length sits in the top byte of the last word, so inputs that differ only in trailing
    // zero bytes still hash differently. This word is mixed in even when no bytes remain.
    uint64_t last = static_cast<uint64_t>(size & 0xFF) << 56;
    for (size_t b = 0; b < size % 8; ++b) last |= static_cast<uint64_t>(data[whole + b]) << (8 * b);
    v3 ^= last;
    round();
    round();
    v0 ^= last;
    v2 ^= 0xFF;
    for (int i = 0; i < 4; ++i) round();
    return v0 ^ v1 ^ v2 ^ v3;
}

}  // namespace

// The names stand in the order of NetAssetFacts::digests. An index outside the table,
// NET_NO_DETAIL included, yields "?", so a refusal's detail can be passed on unchecked.
const char* netAssetGroupName(int group) {
    static const char* const names[NET_ASSET_GROUPS] = {
        "gfx/platform*.bmp", "gfx/player*.bmp", "gfx/bonus*.bmp",  "gfx/bomb*.bmp",  "gfx/explosion.bmp",
        "gfx/kurap.bmp, gfx/kurab.bmp", "gfx/aura.bmp, gfx/warning.bmp", "sfx/bomb*.wav", "sfx/bonus*.wav"};
    return group >= 0 && group < NET_ASSET_GROUPS ? names[group] : "?";
}

uint64_t netPasswordProof(const std::string& password, uint64_t challenge) {
    // The password is the key, the host's number the message: the proof
    // answers this one challenge only.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(password.data());
    // Two chained hashes stretch a password of any length into the 128-bit key; the second is
    // keyed with the result of the first. An empty password takes the same path with a size of 0.
    const uint64_t k0 = sipHash(0x766f7274656c696eULL, password.size(), bytes, password.size());
    const uint64_t k1 = sipHash(k0, 0x70617373776f7264ULL, bytes, password.size());
    uint8_t number[8];
    // A fixed byte order, low first, so host and joiner hash the same eight bytes.
    for (int i = 0; i < 8; ++i) number[i] = static_cast<uint8_t>(challenge >> (8 * i));
    return sipHash(k0, k1, number, sizeof number);
}

// Both checks that return 0 come before the first write, so a refused message leaves out
// untouched. The result counts the header too.
size_t encodeNetMessage(const NetMessage& m, uint8_t* out) {
    if (!validMessage(m)) return 0;
    const bool frame = m.kind == NET_FRAME;
    const size_t size = frame ? frameSize(m) : payloadSize(m.kind);
    const size_t header = frame ? NET_FRAME_HEADER_SIZE : NET_HEADER_SIZE;
    // The only bound on what the Writer puts out, so it has to stay ahead of it.
    if (header + size > NET_MESSAGE_MAX) return 0;
    Writer w{out};
    w.u8('V');
    w.u8('N');
    w.u8(NET_VERSION);
    w.u8(m.kind);
    // A frame goes as one datagram of its own: its length is the datagram's.
    if (!frame) w.u16(static_cast<uint16_t>(size));
    switch (m.kind) {
    case NET_CHALLENGE: w.u64(m.proof); break;
    case NET_HELLO:
        w.u8(m.humans);
        w.facts(m.assets);
        w.u64(m.proof);
        break;
    case NET_WELCOME:
        w.u8(m.machine);
        w.facts(m.assets);
        break;
    case NET_REFUSE:
        w.u8(m.reason);
        w.u8(m.detail);
        break;
    case NET_LOBBY: w.u8(m.machines); break;
    case NET_PING:
    case NET_PONG: w.u32(m.stamp); break;
    case NET_START:
        w.u64(m.seed);
        w.u8(m.delay);
        w.u8(m.machines);
        for (uint8_t o : m.slotOwner) w.u8(o);
        for (uint16_t c : m.assetCounts) w.u16(c);
        for (int32_t v : m.settings) w.u32(static_cast<uint32_t>(v));
        break;
    case NET_FRAME: {
        w.tick(m.tick);
        // Acknowledgement mask 0b0011 with run mask 0b0101 gives 0x53.
        w.u8(static_cast<uint8_t>(m.ackMask | m.runMask << 4));
        int8_t offset = 0;
        for (int i = 0; i < NET_MACHINES_MAX; ++i)
            if (m.ackMask & (1u << i)) {
                // The result can be ignored here and for the run's first tick below, because
                // validMessage has already found both offsets in range.
                tickOffset(m.acks[i], m.tick, offset);
                w.u8(static_cast<uint8_t>(offset));
            }
        for (int i = 0; i < NET_MACHINES_MAX; ++i) {
            if (!(m.runMask & (1u << i))) continue;
            const NetRun& r = m.runs[i];
            const bool pack = packed(r);
            // Bits 0 to 4 hold count - 1, bits 5 and 6 width - 1, and bit 7 says packed. Ten
            // packed ticks of width 2 give 9 + 32 + 128 = 0xA9. Storing one less lets 32 ticks and
            // 4 slots fit.
            w.u8(static_cast<uint8_t>((r.count - 1) | (r.width - 1) << 5 | (pack ? 0x80 : 0)));
            tickOffset(r.first, m.tick, offset);
            w.u8(static_cast<uint8_t>(offset));
            for (int t = 0; t < r.count;) {
                int end = t + 1;
                if (pack)
                    while (end < r.count && sameTicks(r, end, t)) ++end;
                // One less than the stretch's length, so a lone tick sends 0 and a full run of
                // equal ticks sends 31.
                if (pack) w.u8(static_cast<uint8_t>(end - t - 1));
                writeTick(w, r, t);
                t = end;
            }
        }
        break;
    }
    case NET_HANDOVER:
        w.u8(m.machine);
        w.u32(m.tick);
        w.u8(m.reason);
        break;
    case NET_NOTICE:
        w.u8(m.machine);
        w.u8(m.reason);
        break;
    case NET_HASH:
        w.u8(m.machine);
        w.u32(m.tick);
        w.u64(m.hash);
        break;
    case NET_DESYNC: w.u32(m.tick); break;
    case NET_LEAVE: w.u8(m.machine); break;
    default: return 0;
    }
    return header + size;
}

bool decodeNetMessage(const uint8_t* data, size_t size, NetMessage& m) {
    // Cleared first because validMessage requires the unsent parts of a frame to be zero. The
    // caller's message is overwritten even when decoding fails, and may then be partly filled, so
    // it must not be used after false.
    m = NetMessage{};
    // The first four bytes exist in both header forms, so this test must precede any look at data.
    if (!data || size < NET_FRAME_HEADER_SIZE || size > NET_MESSAGE_MAX) return false;
    if (data[0] != 'V' || data[1] != 'N' || data[2] != NET_VERSION) return false;
    const uint8_t kind = data[3];
    if (kind < NET_CHALLENGE || kind >= NET_KIND_END) return false;
    const bool frame = kind == NET_FRAME;
    if (!frame) {
        if (size < NET_HEADER_SIZE) return false;
        const size_t length = data[4] | static_cast<size_t>(data[5]) << 8;
        // The stated length has to agree with both the bytes received and the kind's fixed size: a
        // PING is exactly 6 + 4 = 10 bytes.
        if (size != NET_HEADER_SIZE + length || length != payloadSize(kind)) return false;
    }
    m.kind = static_cast<NetKind>(kind);
    Reader r{data + (frame ? NET_FRAME_HEADER_SIZE : NET_HEADER_SIZE), data + size};
    switch (m.kind) {
    case NET_CHALLENGE: m.proof = r.u64(); break;
    case NET_HELLO:
        m.humans = r.u8();
        r.facts(m.assets);
        m.proof = r.u64();
        break;
    case NET_WELCOME:
        m.machine = r.u8();
        r.facts(m.assets);
        break;
    case NET_REFUSE:
        m.reason = r.u8();
        m.detail = r.u8();
        break;
    case NET_LOBBY: m.machines = r.u8(); break;
    case NET_PING:
    case NET_PONG: m.stamp = r.u32(); break;
    case NET_START:
        m.seed = r.u64();
        m.delay = r.u8();
        m.machines = r.u8();
        for (uint8_t& o : m.slotOwner) o = r.u8();
        for (uint16_t& c : m.assetCounts) c = r.u16();
        for (int32_t& v : m.settings) v = static_cast<int32_t>(r.u32());
        break;
    case NET_FRAME: {
        m.tick = r.tick();
        const uint8_t masks = r.u8();
        m.ackMask = masks & 0x0F;
        m.runMask = static_cast<uint8_t>(masks >> 4);
        // The byte is widened with its sign and added modulo 2^32, undoing tickOffset: 0xFD at
        // tick 100 gives 97.
        for (int i = 0; i < NET_MACHINES_MAX; ++i)
            if (m.ackMask & (1u << i)) m.acks[i] = m.tick + static_cast<uint32_t>(static_cast<int8_t>(r.u8()));
        for (int i = 0; i < NET_MACHINES_MAX; ++i) {
            if (!(m.runMask & (1u << i))) continue;
            NetRun& run = m.runs[i];
            const uint8_t shape = r.u8();
            const bool pack = (shape & 0x80) != 0;
            // Five bits plus one can only give 1 to 32, and two bits plus one 1 to 4, so the loops
            // below stay inside the run's arrays whatever the byte says.
            run.count = static_cast<uint8_t>((shape & 0x1F) + 1);
            run.width = static_cast<uint8_t>(((shape >> 5) & 3) + 1);
            run.first = m.tick + static_cast<uint32_t>(static_cast<int8_t>(r.u8()));
            for (int t = 0; t < run.count;) {
                const int length = pack ? r.u8() + 1 : 1;
                // A length byte can claim up to 256 ticks, so it is held against the run's end
                // before anything is copied. Each length is at least 1, so the loop ends even when
                // the reader has run dry and returns zeros.
                if (t + length > run.count || !readTick(r, run, t)) return false;
                // Packed stretches are as long as they can be: the next one differs.
                if (pack && t > 0 && sameTicks(run, t, t - 1)) return false;
                // Repeats the stretch's first tick over the rest of it. This i hides the machine
                // index of the outer loop.
                for (int i = 1; i < length; ++i) {
                    std::memcpy(run.intents[t + i], run.intents[t], sizeof run.intents[t]);
                    run.flags[t + i] = run.flags[t];
                }
                t += length;
            }
            // Each run in its shorter form only.
            if (pack != packed(run)) return false;
        }
        break;
    }
    case NET_HANDOVER:
        m.machine = r.u8();
        m.tick = r.u32();
        m.reason = r.u8();
        break;
    case NET_NOTICE:
        m.machine = r.u8();
        m.reason = r.u8();
        break;
    case NET_HASH:
        m.machine = r.u8();
        m.tick = r.u32();
        m.hash = r.u64();
        break;
    case NET_DESYNC: m.tick = r.u32(); break;
    case NET_LEAVE: m.machine = r.u8(); break;
    default: return false;
    }
    // Every byte read, none left over, none missing.
    if (r.broken || r.p != r.end) return false;
    // The reads above settle only the layout; the ranges of the fields are judged here, once all
    // of them are known, since some bound each other.
    return validMessage(m);
}

static_assert(NET_SETTINGS_FIELDS == MATCH_SETTING_COUNT, "START carries every match setting");

// The order of MATCH_SETTINGS is the order on the wire, so moving an entry changes what every
// later field means to the other machine. The caller provides room for all NET_SETTINGS_FIELDS
// values.
void netSettingsFields(const Settings& s, int32_t out[NET_SETTINGS_FIELDS]) {
    for (int i = 0; i < NET_SETTINGS_FIELDS; ++i) out[i] = s.*MATCH_SETTINGS[i];
}

// Overwrites only the members listed in MATCH_SETTINGS and leaves the rest of s as it was. Values
// go in as they are, so they should come from a decoded START or from netSettingsFields.
void applyNetSettingsFields(const int32_t in[NET_SETTINGS_FIELDS], Settings& s) {
    for (int i = 0; i < NET_SETTINGS_FIELDS; ++i) s.*MATCH_SETTINGS[i] = in[i];
}
