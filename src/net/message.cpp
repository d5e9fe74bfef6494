#include "net/message.h"

#include <cstring>

#include "core/input.h"
#include "core/limits.h"
#include "core/state.h"

namespace {

constexpr size_t INPUTS_HEAD = 1 + 1 + 4;  // machine, count, first tick
constexpr size_t INPUTS_EACH = 4 + 1;      // intents, flags

// Payload length of each kind (of INPUTS with `count` ticks).
size_t payloadSize(uint8_t kind, size_t count = 0) {
    switch (kind) {
    case NET_INPUTS: return INPUTS_HEAD + INPUTS_EACH * count;
    case NET_HELLO: return 1 + 2 * NET_ASSET_SERIES;
    case NET_WELCOME: return 1 + 2 * NET_ASSET_SERIES;
    case NET_REFUSE: return 1;
    case NET_LOBBY: return 1;
    case NET_PING: return 4;
    case NET_PONG: return 4;
    case NET_START: return 8 + 1 + 1 + 4 + 2 * NET_ASSET_SERIES + 4 * NET_SETTINGS_FIELDS;
    case NET_INPUT: return 1 + 4 + 4 + 1;
    case NET_HANDOVER: return 1 + 4;
    case NET_HASH: return 1 + 4 + 8;
    case NET_DESYNC: return 4;
    case NET_LEAVE: return 1;
    default: return 0;
    }
}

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
};

struct Reader {
    const uint8_t* p;
    uint8_t u8() { return *p++; }
    uint16_t u16() {
        uint16_t v = p[0] | static_cast<uint16_t>(p[1] << 8);
        p += 2;
        return v;
    }
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
        p += 4;
        return v;
    }
    uint64_t u64() {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
        p += 8;
        return v;
    }
};

// The range the game keeps for each match field (the menus' lower bounds,
// the caps of core/limits.h; the set indices only below the series size,
// which the asset counts of the same message bound).
struct FieldRange {
    int32_t lo, hi;
};
constexpr FieldRange SETTINGS_RANGES[NET_SETTINGS_FIELDS] = {
    {1, MAX_BOMB_COUNT},     {1, MAX_BOMB_POWER},     {0, MAX_DURATION_TICKS}, {1, MAX_MOVE_SPEED},
    {1, MAX_LIVES},          {0, 100},                {0, MAX_DURATION_TICKS}, {0, MAX_DURATION_TICKS},
    {0, MAX_DURATION_TICKS}, {0, MAX_DURATION_TICKS}, {2, PLAYER_COUNT_MAX},   {0, PLAYER_COUNT_MAX},
    {0, 65535},              {0, 65535},              {0, 65535},              {0, CPU_LEVEL_COUNT - 1},
};
constexpr int FIELD_PLAYER_COUNT = 10;
constexpr int FIELD_CPU_COUNT = 11;
constexpr int FIELD_TILE_SET = 12;  // then the player and the bonus set

bool validMessage(const NetMessage& m) {
    switch (m.kind) {
    case NET_HELLO:
        return m.humans <= PLAYER_COUNT_MAX;
    case NET_WELCOME:
        return m.machine >= 1 && m.machine < NET_MACHINES_MAX;
    case NET_REFUSE:
        return m.reason >= REFUSE_ASSETS && m.reason < REFUSE_KIND_END;
    case NET_LOBBY:
        return m.machines >= 1 && m.machines <= NET_MACHINES_MAX;
    case NET_START: {
        if (m.delay < 1 || m.delay > NET_DELAY_MAX) return false;
        if (m.machines < 1 || m.machines > NET_MACHINES_MAX) return false;
        for (int i = 0; i < NET_SETTINGS_FIELDS; ++i)
            if (m.settings[i] < SETTINGS_RANGES[i].lo || m.settings[i] > SETTINGS_RANGES[i].hi) return false;
        const int count = m.settings[FIELD_PLAYER_COUNT];
        if (m.settings[FIELD_CPU_COUNT] > count) return false;
        for (int s = 0; s < 3; ++s)
            if (m.settings[FIELD_TILE_SET + s] >= m.assetCounts[s]) return false;
        int humans = 0;
        for (int i = 0; i < PLAYER_COUNT_MAX; ++i) {
            if (m.slotOwner[i] == NET_SLOT_CPU) continue;
            if (m.slotOwner[i] >= m.machines || i >= count) return false;
            ++humans;
        }
        // The human slots come first; the CPU players are the last ones.
        return humans == count - m.settings[FIELD_CPU_COUNT];
    }
    case NET_INPUT:
        for (uint8_t bits : m.intents)
            if (bits & ~INTENT_ALL) return false;
        return m.machine < NET_MACHINES_MAX && (m.flags & ~NET_FLAGS_ALL) == 0;
    case NET_INPUTS:
        if (m.count < 1 || m.count > NET_BUNDLE_MAX || m.machine >= NET_MACHINES_MAX) return false;
        for (int i = 0; i < m.count; ++i) {
            for (uint8_t bits : m.bundleIntents[i])
                if (bits & ~INTENT_ALL) return false;
            if (m.bundleFlags[i] & ~NET_FLAGS_ALL) return false;
        }
        return true;
    case NET_HANDOVER:
        return m.machine >= 1 && m.machine < NET_MACHINES_MAX;
    case NET_HASH:
    case NET_LEAVE:
        return m.machine < NET_MACHINES_MAX;
    case NET_PING:
    case NET_PONG:
    case NET_DESYNC:
        return true;
    default:
        return false;
    }
}

}  // namespace

size_t encodeNetMessage(const NetMessage& m, uint8_t* out) {
    if (!validMessage(m)) return 0;
    const size_t size = payloadSize(m.kind, m.count);
    Writer w{out};
    w.u8('V');
    w.u8('N');
    w.u8(NET_VERSION);
    w.u8(m.kind);
    w.u16(static_cast<uint16_t>(size));
    switch (m.kind) {
    case NET_HELLO:
    case NET_WELCOME:
        w.u8(m.kind == NET_HELLO ? m.humans : m.machine);
        for (uint16_t c : m.assetCounts) w.u16(c);
        break;
    case NET_REFUSE: w.u8(m.reason); break;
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
    case NET_INPUT:
        w.u8(m.machine);
        w.u32(m.tick);
        for (uint8_t b : m.intents) w.u8(b);
        w.u8(m.flags);
        break;
    case NET_INPUTS:
        w.u8(m.machine);
        w.u8(m.count);
        w.u32(m.tick);
        for (int i = 0; i < m.count; ++i) {
            for (uint8_t b : m.bundleIntents[i]) w.u8(b);
            w.u8(m.bundleFlags[i]);
        }
        break;
    case NET_HANDOVER:
        w.u8(m.machine);
        w.u32(m.tick);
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
    return NET_HEADER_SIZE + size;
}

bool decodeNetMessage(const uint8_t* data, size_t size, NetMessage& m) {
    m = NetMessage{};
    if (!data || size < NET_HEADER_SIZE || size > NET_MESSAGE_MAX) return false;
    if (data[0] != 'V' || data[1] != 'N' || data[2] != NET_VERSION) return false;
    const uint8_t kind = data[3];
    if (kind < NET_HELLO || kind >= NET_KIND_END) return false;
    const size_t length = data[4] | static_cast<size_t>(data[5]) << 8;
    if (size != NET_HEADER_SIZE + length) return false;
    if (kind == NET_INPUTS) {
        // The count, the second payload byte, fixes the length.
        if (length < INPUTS_HEAD || length != payloadSize(kind, data[NET_HEADER_SIZE + 1])) return false;
    } else if (length != payloadSize(kind)) {
        return false;
    }
    m.kind = static_cast<NetKind>(kind);
    Reader r{data + NET_HEADER_SIZE};
    switch (m.kind) {
    case NET_HELLO:
    case NET_WELCOME:
        (m.kind == NET_HELLO ? m.humans : m.machine) = r.u8();
        for (uint16_t& c : m.assetCounts) c = r.u16();
        break;
    case NET_REFUSE: m.reason = r.u8(); break;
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
    case NET_INPUT:
        m.machine = r.u8();
        m.tick = r.u32();
        for (uint8_t& b : m.intents) b = r.u8();
        m.flags = r.u8();
        break;
    case NET_INPUTS:
        m.machine = r.u8();
        m.count = r.u8();
        m.tick = r.u32();
        if (m.count > NET_BUNDLE_MAX) return false;
        for (int i = 0; i < m.count; ++i) {
            for (uint8_t& b : m.bundleIntents[i]) b = r.u8();
            m.bundleFlags[i] = r.u8();
        }
        break;
    case NET_HANDOVER:
        m.machine = r.u8();
        m.tick = r.u32();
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
    return validMessage(m);
}

static_assert(NET_SETTINGS_FIELDS == MATCH_SETTING_COUNT, "START carries every match setting");

void netSettingsFields(const Settings& s, int32_t out[NET_SETTINGS_FIELDS]) {
    for (int i = 0; i < NET_SETTINGS_FIELDS; ++i) out[i] = s.*MATCH_SETTINGS[i];
}

void applyNetSettingsFields(const int32_t in[NET_SETTINGS_FIELDS], Settings& s) {
    for (int i = 0; i < NET_SETTINGS_FIELDS; ++i) s.*MATCH_SETTINGS[i] = in[i];
}
