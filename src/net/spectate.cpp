/*
 * Passes a running match to machines that watch it or come back to it, and plays it on their side.
 * The message codec comes first, then SpectateFeed, which joins the snapshot's pieces and queues
 * the ticks after it. On the host, spectateHostStart sends the snapshot and spectateHostTick
 * follows with the ticks run from there on, so the two must meet at the same tick number. On the
 * watching side spectatePoll receives into the one Watch, and spectatePlayPass runs the queued
 * ticks through runSpectatedTick. A rejoining machine also exchanges welcome, ready and back
 * messages, then hands its connection to the session.
 */
#include "net/spectate.h"

#include <enet/enet.h>

#include <SDL/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/dirty.h"
#include "core/input.h"
#include "core/state.h"
#include "match/hash.h"
#include "match/match.h"
#include "match/round.h"
#include "net/discovery.h"
#include "net/session.h"
#include "net/session_state.h"
#include "net/snapshot.h"
#include "players/player.h"
#include "render/sheets.h"
#include "render/text.h"
#include "shell/pause.h"

namespace {

// The payload sizes below must agree with what encodeSpectateMessage writes and
// decodeSpectateMessage reads. Reader has no end of its own, so the comparison with these sizes is
// what keeps it within the bytes received.
constexpr size_t FACTS_SIZE = 2 * NET_ASSET_SERIES + 4 * NET_ASSET_GROUPS;
constexpr size_t HELLO_SIZE = FACTS_SIZE + 8;
// Tick, total length and offset at four bytes each, then the paused flag: 13 bytes before the
// piece itself.
constexpr size_t SHOT_HEAD = 4 + 4 + 4 + 1;
// One byte of intents per slot, then the flags and the slots given back.
constexpr size_t TICK_SIZE = PLAYER_COUNT_MAX + 2;
constexpr size_t TOKEN_SIZE = 1 + 8;
constexpr size_t REJOIN_SIZE = FACTS_SIZE + 8 + 8 + 1;
constexpr size_t WELCOME_SIZE = 1 + 1 + PLAYER_COUNT_MAX + 1 + 4 * NET_MACHINES_MAX;
constexpr size_t BACK_SIZE = 1 + 4;
constexpr uint8_t TICK_FLAGS_ALL = TICK_NEXT_ROUND | TICK_PAUSE | (0x0F << TICK_HANDOVER_SHIFT);

// Writes integers low byte first, whatever the machine's own order: 0x11223344 goes out as 44 33
// 22 11. It moves p along and checks no bound, so the caller must know beforehand that the buffer
// is large enough.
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

// The counterpart of Writer: the bytes 34 12 read as a u16 give 0x1234. Reading past the end is
// not noticed here; callers compare the payload size first.
struct Reader {
    const uint8_t* p;
    uint8_t u8() { return *p++; }
    uint16_t u16() {
        uint16_t v = u8();
        return static_cast<uint16_t>(v | u8() << 8);
    }
    uint32_t u32() {
        uint32_t v = 0;
        // The byte is widened before the shift, as a plain int shifted by 24 could run into the
        // sign bit.
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(u8()) << (8 * i);
        return v;
    }
    uint64_t u64() {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(u8()) << (8 * i);
        return v;
    }
};

// Refuses a tick with any bit set that has no meaning here. Both directions use it, so a tick the
// host can encode is one the receiver accepts.
bool validTick(const SpectateTick& t) {
    for (uint8_t bits : t.intents)
        if (bits & ~INTENT_ALL) return false;
    return (t.flags & ~TICK_FLAGS_ALL) == 0 && (t.back & ~0x0F) == 0;
}

// Machine 0 is refused: a Spectator uses 0 for "comes back as nobody", and so it can't name a
// returning machine.
bool validMachine(uint8_t m) { return m >= 1 && m < NET_MACHINES_MAX; }

// The machine being welcomed must itself be marked in inMatch, which also keeps its number within
// the mask's four bits. Slot owners are either the CPU or a machine number below NET_MACHINES_MAX,
// since the owners are later compared with machine numbers.
bool validWelcome(const SpectateMessage& m) {
    if (!validMachine(m.machine) || m.delay > 2 || (m.inMatch & ~0x0F) || !(m.inMatch & (1u << m.machine))) return false;
    for (uint8_t owner : m.slotOwner)
        if (owner != NET_SLOT_CPU && owner >= NET_MACHINES_MAX) return false;
    return m.handover[m.machine] != SPECTATE_NO_TICK;  // it comes back from the CPU
}

}  // namespace

// Looks at the two leading letters only, enough to tell these messages from the session's own on
// the same connection. Version, length and content are left to decodeSpectateMessage.
bool isSpectateMessage(const uint8_t* data, size_t size) {
    return size >= 2 && data[0] == 'V' && data[1] == 'W';
}

// Works in two passes: the first switch checks the fields and finds the payload's size, the second
// writes. A message that can't be sent therefore returns 0 with nothing written to out. The caller
// provides a buffer of SPECTATE_MESSAGE_MAX bytes.
size_t encodeSpectateMessage(const SpectateMessage& m, uint8_t* out) {
    size_t payload = 0;
    switch (m.kind) {
    case SPECTATE_HELLO: payload = HELLO_SIZE; break;
    case SPECTATE_TOKEN:
        if (!validMachine(m.machine)) return 0;
        payload = TOKEN_SIZE;
        break;
    case SPECTATE_REJOIN:
        if (m.humans > PLAYER_COUNT_MAX) return 0;
        payload = REJOIN_SIZE;
        break;
    case SPECTATE_WELCOME:
        if (!validWelcome(m)) return 0;
        payload = WELCOME_SIZE;
        break;
    case SPECTATE_READY: payload = 0; break;
    case SPECTATE_BACK:
        if (!validMachine(m.machine)) return 0;
        payload = BACK_SIZE;
        break;
    case SPECTATE_SHOT:
        if (m.length < 1 || m.length > SHOT_PIECE_MAX || m.total > SNAPSHOT_BYTES_MAX ||
            m.offset + m.length > m.total)
            return 0;
        payload = SHOT_HEAD + m.length;
        break;
    case SPECTATE_TICKS:
        if (m.count < 1 || m.count > SPECTATE_TICKS_MAX) return 0;
        for (int i = 0; i < m.count; ++i)
            if (!validTick(m.ticks[i])) return 0;
        payload = 4 + 1 + TICK_SIZE * m.count;
        break;
    default: return 0;
    }
    // The header is the two letters, version, kind and a 16-bit payload length, in the order the
    // decoder indexes them as data[0] to data[5].
    Writer w{out};
    w.u8('V');
    w.u8('W');
    w.u8(SPECTATE_VERSION);
    w.u8(m.kind);
    w.u16(static_cast<uint16_t>(payload));
    switch (m.kind) {
    case SPECTATE_HELLO:
    case SPECTATE_REJOIN:
        for (uint16_t c : m.assets.counts) w.u16(c);
        for (uint32_t d : m.assets.digests) w.u32(d);
        w.u64(m.proof);
        if (m.kind == SPECTATE_REJOIN) {
            w.u64(m.token);
            w.u8(m.humans);
        }
        break;
    case SPECTATE_TOKEN:
        w.u8(m.machine);
        w.u64(m.token);
        break;
    case SPECTATE_WELCOME:
        w.u8(m.machine);
        w.u8(m.delay);
        for (uint8_t owner : m.slotOwner) w.u8(owner);
        w.u8(m.inMatch);
        for (uint32_t h : m.handover) w.u32(h);
        break;
    case SPECTATE_READY: break;
    case SPECTATE_BACK:
        w.u8(m.machine);
        w.u32(m.tick);
        break;
    case SPECTATE_SHOT:
        w.u32(m.tick);
        w.u32(m.total);
        w.u32(m.offset);
        w.u8(m.paused ? 1 : 0);
        std::memcpy(w.p, m.piece, m.length);
        w.p += m.length;
        break;
    // Only SPECTATE_TICKS gets here, as the first switch has already returned for unknown kinds.
    default:
        w.u32(m.tick);
        w.u8(m.count);
        for (int i = 0; i < m.count; ++i) {
            for (uint8_t bits : m.ticks[i].intents) w.u8(bits);
            w.u8(m.ticks[i].flags);
            w.u8(m.ticks[i].back);
        }
        break;
    }
    return SPECTATE_HEADER_SIZE + payload;
}

// Accepts only a message that fills its datagram exactly. On false, m may already be cleared or
// partly filled, so its content must not be used.
bool decodeSpectateMessage(const uint8_t* data, size_t size, SpectateMessage& m) {
    if (size < SPECTATE_HEADER_SIZE || size > SPECTATE_MESSAGE_MAX || !isSpectateMessage(data, size)) return false;
    if (data[2] != SPECTATE_VERSION) return false;
    // Low byte first, as written: the bytes 2C 01 mean a payload of 300.
    const size_t payload = static_cast<size_t>(data[4] | data[5] << 8);
    if (payload != size - SPECTATE_HEADER_SIZE) return false;
    m = SpectateMessage{};
    m.kind = static_cast<SpectateKind>(data[3]);
    Reader r{data + SPECTATE_HEADER_SIZE};
    switch (m.kind) {
    case SPECTATE_HELLO:
    case SPECTATE_REJOIN:
        if (payload != (m.kind == SPECTATE_HELLO ? HELLO_SIZE : REJOIN_SIZE)) return false;
        for (uint16_t& c : m.assets.counts) c = r.u16();
        for (uint32_t& d : m.assets.digests) d = r.u32();
        m.proof = r.u64();
        if (m.kind == SPECTATE_REJOIN) {
            m.token = r.u64();
            m.humans = r.u8();
            if (m.humans > PLAYER_COUNT_MAX) return false;
        }
        return true;
    case SPECTATE_TOKEN:
        if (payload != TOKEN_SIZE) return false;
        m.machine = r.u8();
        m.token = r.u64();
        return validMachine(m.machine);
    case SPECTATE_WELCOME:
        if (payload != WELCOME_SIZE) return false;
        m.machine = r.u8();
        m.delay = r.u8();
        for (uint8_t& owner : m.slotOwner) owner = r.u8();
        m.inMatch = r.u8();
        for (uint32_t& h : m.handover) h = r.u32();
        return validWelcome(m);
    case SPECTATE_READY:
        return payload == 0;
    case SPECTATE_BACK:
        if (payload != BACK_SIZE) return false;
        m.machine = r.u8();
        m.tick = r.u32();
        return validMachine(m.machine);
    case SPECTATE_SHOT: {
        // The piece's length is not sent but follows from the payload, so the payload must hold at
        // least one byte after the head and no more than m.piece has room for.
        if (payload <= SHOT_HEAD || payload > SHOT_HEAD + SHOT_PIECE_MAX) return false;
        m.tick = r.u32();
        m.total = r.u32();
        m.offset = r.u32();
        const uint8_t paused = r.u8();
        if (paused > 1) return false;
        m.paused = paused == 1;
        m.length = static_cast<uint16_t>(payload - SHOT_HEAD);
        // The offset is compared with the total first, so that the subtraction can't wrap. With a
        // total of 1000 and an offset of 900, a length of 100 passes and 101 is refused.
        if (m.total > SNAPSHOT_BYTES_MAX || m.offset > m.total || m.length > m.total - m.offset) return false;
        std::memcpy(m.piece, r.p, m.length);
        return true;
    }
    case SPECTATE_TICKS: {
        if (payload < 4 + 1 + TICK_SIZE) return false;
        m.tick = r.u32();
        m.count = r.u8();
        // The count is checked against the array's size before the loop writes into m.ticks, and
        // the payload must be exactly as long as that many ticks.
        if (m.count < 1 || m.count > SPECTATE_TICKS_MAX || payload != 4 + 1 + TICK_SIZE * m.count) return false;
        for (int i = 0; i < m.count; ++i) {
            for (uint8_t& bits : m.ticks[i].intents) bits = r.u8();
            m.ticks[i].flags = r.u8();
            m.ticks[i].back = r.u8();
            if (!validTick(m.ticks[i])) return false;
        }
        return true;
    }
    default:
        return false;
    }
}

// Takes the next piece of the snapshot or the next run of ticks, strictly in order; false means
// the message doesn't fit what came before. The ticks' numbers are not stored: nextTick is the
// number of ticks[0], and the others follow by position.
bool SpectateFeed::take(const SpectateMessage& msg) {
    if (msg.kind == SPECTATE_SHOT) {
        if (haveShot) return false;  // one snapshot a watch
        // Offset 0 starts the snapshot afresh and fixes its tick and paused flag. A later piece
        // must carry the same tick and begin exactly where the bytes so far end, so gaps, repeats
        // and overlaps are refused.
        if (msg.offset == 0) {
            shot.clear();
            shotTick = msg.tick;
            shotPaused = msg.paused;
        } else if (msg.tick != shotTick || msg.offset != shot.size()) {
            return false;
        }
        if (msg.offset != shot.size()) return false;
        shot.insert(shot.end(), msg.piece, msg.piece + msg.length);
        // The snapshot is whole: the first tick expected is the one it was taken before.
        if (shot.size() == msg.total) {
            haveShot = true;
            nextTick = shotTick;
            ticks.clear();
            taken = 0;
        }
        return true;
    }
    if (msg.kind != SPECTATE_TICKS || !haveShot) return false;
    // Ticks come in order from the snapshot's on, each once.
    if (msg.tick != nextTick + ticks.size()) return false;
    // When everything queued has been run, the queue is emptied and nextTick moved on by as much,
    // so the tick expected next stays the same: 100 + 8 before, 108 + 0 after.
    if (taken > 0 && taken == ticks.size()) {
        nextTick += static_cast<uint32_t>(taken);
        ticks.clear();
        taken = 0;
    }
    // Bounds the backlog if ticks arrive faster than they are run. The refusal ends the watching,
    // since a dropped message would leave a gap that can't be filled.
    if (waiting() + msg.count > TICKS_KEPT_MAX) return false;
    ticks.insert(ticks.end(), msg.ticks, msg.ticks + msg.count);
    return true;
}

// Copies out the oldest tick not yet run and counts it as taken; false when none is waiting. The
// tick is erased later, in bulk, because erasing at a vector's front moves everything behind it.
// After 1024 ticks taken from nextTick 500, nextTick becomes 1524 and the ticks still waiting move
// to the front.
bool SpectateFeed::next(SpectateTick& out) {
    if (taken >= ticks.size()) return false;
    out = ticks[taken++];
    // What has been run is let go now and then, keeping the ticks in order.
    if (taken >= 1024) {
        ticks.erase(ticks.begin(), ticks.begin() + static_cast<long>(taken));
        nextTick += static_cast<uint32_t>(taken);
        taken = 0;
    }
    return true;
}

// Repeats on this machine what the host did in tick t. The order matters: slots given back are
// cleared before the handovers are applied, so a slot in both masks ends up with the CPU, and both
// are settled before gameTick runs.
void runSpectatedTick(const SpectateTick& tick, uint32_t t, bool& paused) {
    // Back from the CPU at the next round's start (then handed over again, if so).
    forcedCpuSlots = static_cast<uint8_t>(forcedCpuSlots & ~tick.back);
    const uint8_t handed = static_cast<uint8_t>(tick.flags >> TICK_HANDOVER_SHIFT);
    for (int slot = 0; slot < PLAYER_COUNT_MAX; ++slot) {
        if (!(handed & (1u << slot))) continue;
        // The slot is marked even when it is beyond the active players; becomeCpu is called only
        // for a player in play.
        forcedCpuSlots |= static_cast<uint8_t>(1u << slot);
        if (slot < activePlayerCount()) players[slot].becomeCpu();
    }
    InputFrame frame{};
    for (int slot = 0; slot < PLAYER_COUNT_MAX; ++slot) frame.intents[slot] = tick.intents[slot];
    frame.nextRound = (tick.flags & TICK_NEXT_ROUND) != 0;
    // The flag switches the pause over rather than setting it, so each tick must be run exactly
    // once. The switch comes before gameTick: the tick that pauses no longer moves the match, the
    // one that resumes does.
    if (tick.flags & TICK_PAUSE) {
        paused = !paused;
        invalidateRect(0, 0, SCREEN_W, SCREEN_H);
    }
    inputFrame = frame;
    // Remembered before the tick, so that the line is printed once, at the tick in which the round
    // ends.
    const bool wasActive = roundActive;
    if (!paused) gameTick();
    if (wasActive && !roundActive) {
        // The same line the playing machines print at the same tick.
        std::printf("Koniec rundy w takcie %u, stan %016llx\n", static_cast<unsigned>(t), static_cast<unsigned long long>(matchStateHash()));
        std::fflush(stdout);
    }
}

// ---------------------------------------------------------------- host side

namespace {

// Ticks go out four to a message (80 ms of the match): a spectator is
// shown the match that much later, for a quarter of the messages.
constexpr int TICKS_A_MESSAGE = 4;
constexpr size_t SPECTATOR_QUEUE_MAX = 64;  // messages held for a spectator: some five seconds of ticks

// One place for a watching machine; a null peer means the place is free. Up to three ticks stay in
// it between calls, the fourth sends them off.
struct Spectator {
    ENetPeer* peer = nullptr;
    bool fed = false;  // has had its snapshot
    uint32_t from = 0;  // the first tick of those held back
    uint8_t held = 0;
    SpectateTick ticks[TICKS_A_MESSAGE];
    size_t pieces = 0;  // of its snapshot, which may be queued beside the ticks
    int rejoining = 0;  // the machine it comes back as, 0 for none
};
Spectator spectators[SPECTATORS_MAX];

// Queues the message as a reliable packet on channel 0. ENet copies the bytes, so the static
// buffer may be used again at once, and it owns the packet after a successful send; only after a
// failed one must the packet be destroyed here.
void sendPeer(ENetPeer* peer, const SpectateMessage& msg) {
    static uint8_t buf[SPECTATE_MESSAGE_MAX];
    const size_t size = encodeSpectateMessage(msg, buf);
    if (size == 0) return;
    ENetPacket* packet = enet_packet_create(buf, size, ENET_PACKET_FLAG_RELIABLE);
    if (packet && enet_peer_send(peer, 0, packet) != 0) enet_packet_destroy(packet);
}

// Counts the commands not yet sent and the reliable ones sent but not yet acknowledged. A receiver
// that falls behind shows up here as a growing number.
size_t queuedFor(ENetPeer* peer) {
    return enet_list_size(&peer->outgoingCommands) + enet_list_size(&peer->sentReliableCommands);
}

}  // namespace

bool spectateHostHas(ENetPeer* peer) {
    for (const Spectator& sp : spectators)
        if (peer && sp.peer == peer) return true;
    return false;
}

int spectateHostCount() {
    int n = 0;
    for (const Spectator& sp : spectators) n += sp.peer ? 1 : 0;
    return n;
}

// Gives the peer a free place, or returns false when there is none. A peer already admitted keeps
// its place as it is, including the machine it was first said to come back as. The place starts
// unfed, so the next spectateHostStart sends it the snapshot.
bool spectateHostAdmit(ENetPeer* peer, int rejoining) {
    if (spectateHostHas(peer)) return true;
    for (Spectator& sp : spectators)
        if (!sp.peer) {
            sp = Spectator{};
            sp.peer = peer;
            sp.rejoining = rejoining;
            return true;
        }
    return false;
}

int spectateHostRejoining(ENetPeer* peer) {
    for (const Spectator& sp : spectators)
        if (peer && sp.peer == peer) return sp.rejoining;
    return 0;
}

bool spectateHostAwaits(int machine) {
    for (const Spectator& sp : spectators)
        if (sp.peer && machine > 0 && sp.rejoining == machine) return true;
    return false;
}

// Frees the place of a machine that comes back and returns its peer still connected, or null when
// no place waits for that machine.
ENetPeer* spectateHostRelease(int machine) {
    for (Spectator& sp : spectators)
        if (sp.peer && machine > 0 && sp.rejoining == machine) {
            ENetPeer* peer = sp.peer;
            // Ticks held for a fuller message go out now, or the machine would miss them just
            // before it plays again. With 100 to 102 held, the message has tick 100 and count 3.
            if (sp.fed && sp.held > 0) {
                SpectateMessage msg{};
                msg.kind = SPECTATE_TICKS;
                msg.tick = sp.from;
                msg.count = sp.held;
                std::memcpy(msg.ticks, sp.ticks, sizeof sp.ticks);
                sendPeer(peer, msg);
            }
            sp = Spectator{};
            return peer;
        }
    return nullptr;
}

void spectateHostForget(ENetPeer* peer) {
    for (Spectator& sp : spectators)
        if (sp.peer == peer) sp = Spectator{};
}

void spectateHostClear() {
    for (Spectator& sp : spectators) sp = Spectator{};
}

// To be called once for each tick run, in order, because only the first tick's number is kept with
// those held. Returns how many spectators were dropped for falling behind.
int spectateHostTick(uint32_t tick, const SpectateTick& ran) {
    int dropped = 0;
    for (Spectator& sp : spectators) {
        if (!sp.peer || !sp.fed) continue;
        // The snapshot's pieces are allowed on top of the limit, so that a large snapshot doesn't
        // count as slowness: with 20 pieces the spectator is dropped beyond 84 queued commands.
        if (queuedFor(sp.peer) > SPECTATOR_QUEUE_MAX + sp.pieces) {
            // Told after what is queued, or without waiting once its place is reclaimed.
            net::sendAway(sp.peer, REASON_SLOW);
            sp = Spectator{};
            ++dropped;
            continue;
        }
        if (sp.held == 0) sp.from = tick;
        sp.ticks[sp.held++] = ran;
        if (sp.held < TICKS_A_MESSAGE) continue;
        SpectateMessage msg{};
        msg.kind = SPECTATE_TICKS;
        msg.tick = sp.from;
        msg.count = sp.held;
        std::memcpy(msg.ticks, sp.ticks, sizeof sp.ticks);
        sendPeer(sp.peer, msg);
        sp.held = 0;
    }
    return dropped;
}

// Sends the snapshot to places that have not had it. `before` must be the match as it stands
// before tick `next`, and that tick must then be the first passed to spectateHostTick, since the
// receiver refuses any other number.
void spectateHostStart(const Match& before, uint32_t next, bool paused) {
    std::vector<uint8_t> bytes;
    for (Spectator& sp : spectators) {
        if (!sp.peer || sp.fed) continue;
        // Encoded when the first unfed place is found and shared by the others. If encoding fails,
        // nobody is marked as fed and a later call tries again.
        if (bytes.empty() && !encodeSnapshot(before, bytes)) return;
        SpectateMessage msg{};
        msg.kind = SPECTATE_SHOT;
        msg.tick = next;
        msg.total = static_cast<uint32_t>(bytes.size());
        msg.paused = paused;
        for (size_t at = 0; at < bytes.size(); at += SHOT_PIECE_MAX) {
            msg.offset = static_cast<uint32_t>(at);
            // The last piece takes what is left: 2500 bytes in pieces of 1000 would go as 1000,
            // 1000 and 500.
            msg.length = static_cast<uint16_t>(bytes.size() - at < SHOT_PIECE_MAX ? bytes.size() - at : SHOT_PIECE_MAX);
            std::memcpy(msg.piece, bytes.data() + at, msg.length);
            sendPeer(sp.peer, msg);
            ++sp.pieces;
        }
        sp.fed = true;
    }
}

// ----------------------------------------------------------- spectator side

namespace {

constexpr uint32_t CONNECT_MS = 5000;   // the host has this long to let the spectator in
constexpr uint32_t SILENT_MS = 3000;    // a host heard nothing from this long has gone
constexpr size_t RECEIVE_MAX = 512;     // messages read a pass
constexpr int CATCH_UP_AFTER = 10;      // ticks waiting beyond which a pass runs more than one

// Connecting lasts until the host's challenge is answered, waiting until the snapshot is whole,
// running while ticks are played. endWatch leads back to W_OFF from any of them.
enum WatchPhase { W_OFF, W_CONNECTING, W_WAITING, W_RUNNING };

// The state of the one watch this machine can have. It owns the ENet host until destroyWatch or
// comeBack, and holds this machine's settings while the host's match is shown in their place.
struct Watch {
    WatchPhase phase = W_OFF;
    ENetHost* enet = nullptr;
    ENetPeer* peer = nullptr;
    std::string address;
    std::string password;
    uint32_t since = 0;
    uint32_t lastHeard = 0;
    SpectateFeed feed;
    bool paused = false;
    uint32_t tick = 0;  // the next tick to run
    int budget = 0;
    Settings saved{};
    bool savedValid = false;
    std::string status;
    // A machine that comes back: what it brings and the terms it is taken back on.
    bool rejoin = false;
    int humans = 0;
    uint64_t token = 0;
    bool welcomed = false;
    bool readySent = false;
    uint32_t backTick = SPECTATE_NO_TICK;  // the host's tick from which it plays again
    RejoinTerms terms{};
};
Watch w;

// The owners turned into a mask, one bit a slot: a machine that owns slots 1 and 2 gives 0110, or
// 6.
uint8_t slotsOf(const uint8_t owners[PLAYER_COUNT_MAX], int machine) {
    uint8_t slots = 0;
    for (int slot = 0; slot < PLAYER_COUNT_MAX; ++slot)
        if (owners[slot] == machine) slots = static_cast<uint8_t>(slots | 1u << slot);
    return slots;
}

void sendToHost(const SpectateMessage& msg) {
    uint8_t buf[SPECTATE_MESSAGE_MAX];
    const size_t n = encodeSpectateMessage(msg, buf);
    if (n == 0 || !w.peer) return;
    ENetPacket* packet = enet_packet_create(buf, n, ENET_PACKET_FLAG_RELIABLE);
    if (packet && enet_peer_send(w.peer, 0, packet) != 0) enet_packet_destroy(packet);
}

uint32_t nowMs() { return SDL_GetTicks(); }

// Said as the session says its own: printed, and on the menus it stays
// (why the watching ended, say) until another message comes.
void sayWatch(const std::string& text) {
    w.status = text;
    net::say(text, true);
}

void destroyWatch() {
    if (w.enet) enet_host_destroy(w.enet);
    w.enet = nullptr;
    w.peer = nullptr;
}

// Ends watching with a message; the menus come back, with this machine's settings.
void endWatch(const std::string& message) {
    const uint32_t ms = nowMs() - w.since;
    // Below a second the rates would mean little, and a time of 0 would divide by zero. The
    // products are 64-bit because a count of some 4.3 million times 1000 no longer fits 32 bits.
    if (w.enet && w.phase == W_RUNNING && ms >= 1000) {
        // What watching cost, from the connect on (the snapshot in it).
        std::printf("Widz: odebrano %u B/s w %u datagramach/s, wyslano %u B/s, %u taktow w %u ms\n",
                    static_cast<unsigned>(static_cast<uint64_t>(w.enet->totalReceivedData) * 1000 / ms),
                    static_cast<unsigned>(static_cast<uint64_t>(w.enet->totalReceivedPackets) * 1000 / ms),
                    static_cast<unsigned>(static_cast<uint64_t>(w.enet->totalSentData) * 1000 / ms),
                    static_cast<unsigned>(w.tick - w.feed.shotTick), static_cast<unsigned>(ms));
        std::fflush(stdout);
    }
    // The notice is sent at once without waiting for an answer, so the host can be destroyed right
    // after. The peer is null here when the other side has already disconnected.
    if (w.peer) enet_peer_disconnect_now(w.peer, REASON_LEFT);
    destroyWatch();
    if (w.savedValid) settings = w.saved;
    w.savedValid = false;
    // Kept before the phase is cleared. Only a watch that reached W_RUNNING has replaced the live
    // match, so only then are the menu and a new round set up; a failed connect leaves the live
    // match alone.
    const bool wasShowing = w.phase == W_RUNNING;
    w.phase = W_OFF;
    w.feed = SpectateFeed{};
    w.rejoin = false;
    if (wasShowing) {
        menuActive = true;
        menuPage = MENU_MAIN;
        menuCursor = 0;
        newRound();
        for (Player& p : players) p.becomeCpu();
    }
    invalidateRect(0, 0, SCREEN_W, SCREEN_H);
    if (!message.empty()) sayWatch(message);
}

const char* refusalWords(int reason) {
    switch (reason) {
    case REFUSE_ASSETS: return "inne pliki gry niz u gospodarza";
    case REFUSE_FULL: return "brak miejsc dla widzow";
    case REFUSE_PASSWORD: return "zle haslo";
    default: return "gospodarz nie przyjal";
    }
}

// Between rounds: the slot the last round's winner is in (the one player
// with lives left), -1 after a draw, as the playing machines mark it.
int lastWinner() {
    int alive = 0, last = -1;
    for (int i = 0; i < activePlayerCount(); ++i)
        if (players[i].lives != 0) {
            ++alive;
            last = i;
        }
    return alive == 1 ? last : -1;
}

// The snapshot has come whole: the match it holds is shown from here on.
void showSnapshot() {
    // Saved before the host's rules take the place of this machine's, so that endWatch or the
    // resumed session can put them back.
    if (!w.savedValid) {
        w.saved = settings;
        w.savedValid = true;
    }
    // Into a fresh match: what the snapshot does not carry is as the host's
    // match has it, not as this machine's demonstration left it.
    Match fresh;
    fresh.rules = settings;  // this machine's keys and sound switch
    // The figures keep their sheets and companions (aura, danger sign): the snapshot sets what they do.
    for (int i = 0; i < PLAYER_COUNT_MAX; ++i) fresh.players[i] = liveMatch.players[i];
    if (!decodeSnapshot(w.feed.shot.data(), w.feed.shot.size(), fresh)) {
        endWatch("Zly stan gry od gospodarza");
        return;
    }
    // The live match is replaced only after the whole snapshot has decoded; a bad one ends the
    // watch with the live match's state not yet overwritten.
    liveMatch = fresh;
    w.paused = w.feed.shotPaused;
    menuActive = false;
    buildPlayerSheets();
    for (int i = 0; i < PLAYER_COUNT_MAX; ++i) players[i].surface = playerSheets[i];
    // A snapshot taken between rounds has no round end to run, so the score table is written here.
    if (!roundActive) writeScoreTable(lastWinner());
    invalidateRect(0, 0, SCREEN_W, SCREEN_H);
    w.phase = W_RUNNING;
    w.tick = w.feed.shotTick;
    w.budget = 0;
    sayWatch("Ogladasz gre u " + w.address);
}

void receive(const uint8_t* data, size_t size) {
    if (isSpectateMessage(data, size)) {
        SpectateMessage msg;
        const bool ok = decodeSpectateMessage(data, size, msg);
        // A rejoining machine accepts one welcome. A second, or one sent to a plain spectator,
        // falls through to the feed, which refuses it and so ends the watch.
        if (ok && msg.kind == SPECTATE_WELCOME && w.rejoin && !w.welcomed) {
            w.welcomed = true;
            w.terms.self = msg.machine;
            w.terms.delay = msg.delay;
            std::memcpy(w.terms.slotOwner, msg.slotOwner, sizeof w.terms.slotOwner);
            w.terms.inMatch = msg.inMatch;
            std::memcpy(w.terms.handover, msg.handover, sizeof w.terms.handover);
            return;
        }
        // The tick to play from again is accepted once, only after this machine has said it is
        // ready, and only if it is not already behind. An earlier tick could never be reached by
        // spectatePlayPass, which waits for w.tick to equal it.
        if (ok && msg.kind == SPECTATE_BACK && w.rejoin && w.welcomed && msg.machine == w.terms.self &&
            w.backTick == SPECTATE_NO_TICK && w.readySent && msg.tick >= w.tick) {
            w.backTick = msg.tick;
            return;
        }
        if (!ok || !w.feed.take(msg)) {
            endWatch("Gospodarz przyslal cos, czego gra nie wysyla");
            return;
        }
        if (w.phase == W_WAITING && w.feed.haveShot) showSnapshot();
        return;
    }
    NetMessage msg;
    if (!decodeNetMessage(data, size, msg)) return;
    // Answers the challenge with the asset facts and the password's proof, which is made from the
    // challenge's own value. The token and the number of humans are set either way, but the
    // encoder writes them only for a rejoin.
    if (msg.kind == NET_CHALLENGE && w.phase == W_CONNECTING) {
        SpectateMessage hello{};
        hello.kind = w.rejoin ? SPECTATE_REJOIN : SPECTATE_HELLO;
        netAssetFacts(hello.assets);
        hello.proof = netPasswordProof(w.password, msg.proof);
        hello.token = w.token;
        hello.humans = static_cast<uint8_t>(w.humans);
        sendToHost(hello);
        w.phase = W_WAITING;
        sayWatch((w.rejoin ? "Wracam do gry u " : "Czekam na gre u ") + w.address);
    } else if (msg.kind == NET_REFUSE && w.rejoin && msg.reason == REFUSE_STARTED) {
        // Nothing to come back to (the match it left has ended): this machine joins afresh.
        const std::string address = w.address, password = w.password;
        const int humans = w.humans;
        // With the file gone, recallRejoin finds nothing, so spectateRejoin won't try for the
        // ended match again.
        forgetRejoin();
        endWatch(std::string());
        netJoin(address, humans, password);
    } else if (msg.kind == NET_REFUSE) {
        endWatch(std::string("Odmowa: ") + refusalWords(msg.reason));
    }
}

}  // namespace

// Begins a connection and returns without waiting for it; true means only that the attempt is
// under way, and spectatePoll carries it on. A watch already open is closed first, which restores
// its saved settings before w is reset.
bool spectateStart(const std::string& target, const std::string& password) {
    spectateClose();
    if (enet_initialize() != 0) {
        sayWatch("Siec niedostepna");
        return false;
    }
    ENetAddress address;
    std::string shown;
    if (!net::resolveTarget(target, address, shown)) {
        sayWatch("Zly adres: " + target);
        return false;
    }
    w = Watch{};
    w.enet = enet_host_create(nullptr, 1, 2, 0, 0);
    if (!w.enet) {
        sayWatch("Siec niedostepna");
        return false;
    }
    w.enet->maximumPacketSize = 1024;
    w.enet->maximumWaitingData = 64 * 1024;
    w.peer = enet_host_connect(w.enet, &address, 2, 0);
    if (!w.peer) {
        destroyWatch();
        sayWatch("Nie mozna polaczyc z " + target);
        return false;
    }
    w.address = shown;
    w.password = password;
    w.phase = W_CONNECTING;
    w.since = w.lastHeard = nowMs();
    sayWatch("Lacze z " + w.address + " jako widz");
    return true;
}

void spectateClose() {
    if (w.phase != W_OFF || w.enet) endWatch(std::string());
}

bool spectateOpen() { return w.phase != W_OFF; }
bool spectateRunning() { return w.phase == W_RUNNING; }

void spectatePoll(uint32_t now) {
    if (!w.enet) return;
    ENetEvent event;
    // Handling an event can end the watch and destroy the ENet host, so w.enet is tested before
    // every further call. The count bounds the pass even when the service call keeps failing.
    for (size_t n = 0; n < RECEIVE_MAX && w.enet; ++n) {
        const int r = enet_host_service(w.enet, &event, 0);
        if (r < 0) continue;
        if (r == 0) break;
        if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            w.lastHeard = now;
            receive(event.packet->data, event.packet->dataLength);
            // The received packet belongs to this code, not to the host, and is freed even when
            // receive has just destroyed the host.
            enet_packet_destroy(event.packet);
        } else if (event.type == ENET_EVENT_TYPE_CONNECT) {
            w.lastHeard = now;
        } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
            // ENet has already dropped the connection; with the pointer cleared, endWatch doesn't
            // disconnect it again.
            w.peer = nullptr;
            if (event.data == REASON_HOST_ENDED)
                endWatch("Gospodarz zakonczyl gre");
            else if (event.data == REASON_SLOW)
                endWatch("Gospodarz odlaczyl widza: nie nadaza");
            else if (w.phase == W_CONNECTING)
                endWatch("Nie mozna polaczyc z " + w.address);
            else
                endWatch("Utracono polaczenie z gospodarzem");
        }
    }
    if (!w.enet) return;
    if (w.phase == W_CONNECTING && now - w.since > CONNECT_MS) {
        endWatch("Nie mozna polaczyc z " + w.address);
        return;
    }
    // The limit on silence holds only for a match that is running and not paused.
    if (now - w.lastHeard > SILENT_MS && w.phase == W_RUNNING && !w.paused) {
        endWatch("Utracono polaczenie z gospodarzem");
        return;
    }
    if (w.enet) enet_host_flush(w.enet);
}

// The tick just run handed a machine's players to the CPU: from this tick on.
void noteHandovers(const SpectateTick& tick, uint32_t t) {
    const uint8_t handed = static_cast<uint8_t>(tick.flags >> TICK_HANDOVER_SHIFT);
    for (int m = 0; m < NET_MACHINES_MAX; ++m) {
        const uint8_t slots = slotsOf(w.terms.slotOwner, m);
        // A machine counts as handed over only when the mask covers all its slots. A tick already
        // noted is kept, so the first one stands.
        if (slots && (handed & slots) == slots && w.terms.handover[m] == SPECTATE_NO_TICK) w.terms.handover[m] = t;
        if (slots && (tick.back & slots) == slots) w.terms.handover[m] = SPECTATE_NO_TICK;
    }
}

// The match stands before the tick from which this machine plays again:
// the session goes on from here, on this connection.
void comeBack() {
    RejoinTerms terms = w.terms;
    terms.backTick = w.tick;
    terms.paused = w.paused;
    terms.humans = w.humans;
    terms.address = w.address;
    terms.password = w.password;
    terms.saved = w.savedValid ? w.saved : settings;
    ENetHost* enet = w.enet;
    ENetPeer* peer = w.peer;
    // Cleared before the session takes over: the ENet host now belongs to it, and a later
    // spectateClose finds nothing here to destroy.
    w = Watch{};
    netResumeAsJoiner(enet, peer, terms);
}

// Runs the ticks that are due, as far as they have arrived. With 1 tick due and 12 waiting, the
// first uses up the budget, the second runs because 11 are still waiting, and at 10 the pass
// stops.
void spectatePlayPass(int ticksDue) {
    if (w.phase != W_RUNNING) return;
    // The back message may name the very tick this machine has reached, so this is tested before
    // any tick is run; the test in the loop catches a tick reached during the pass.
    if (w.rejoin && w.backTick != SPECTATE_NO_TICK && w.tick == w.backTick) {
        comeBack();
        return;
    }
    w.budget += ticksDue;
    // Time lost in a long stall is not all made up: at most four ticks stay owed.
    if (w.budget > 4) w.budget = 4;
    // A spectator some way behind runs a few ticks more a pass until it is level again.
    const int most = w.feed.waiting() > CATCH_UP_AFTER ? 4 : 2;
    for (int ran = 0; ran < most && (w.budget > 0 || w.feed.waiting() > CATCH_UP_AFTER); ++ran) {
        SpectateTick tick;
        if (!w.feed.next(tick)) {
            // With nothing to run the debt is dropped, or it would be paid in a burst when ticks
            // arrive again.
            w.budget = 0;
            break;
        }
        const uint32_t t = w.tick++;
        runSpectatedTick(tick, t, w.paused);
        if (w.budget > 0) --w.budget;
        if (w.rejoin && w.welcomed) noteHandovers(tick, t);
        if (w.rejoin && w.backTick != SPECTATE_NO_TICK && w.tick == w.backTick) {
            comeBack();
            return;
        }
    }
    // Caught up with the host: this machine may play again.
    if (w.rejoin && w.welcomed && !w.readySent && w.feed.waiting() <= 2) {
        // Sent once. The back message is accepted only after it, and ticks go on being run until
        // the one that message names.
        SpectateMessage ready{};
        ready.kind = SPECTATE_READY;
        sendToHost(ready);
        w.readySent = true;
    }
}

void spectateDrawOverlay() {
    if (w.phase == W_OFF) return;
    const int statusY = SCREEN_H - NET_STATUS_LINES * GLYPH_H - 6;
    if (w.phase == W_RUNNING && w.paused) {
        drawPauseOverlay(screen);
        sendPauseOverlay();
        return;
    }
    const std::vector<std::string> lines = netStatusLines(w.status);
    // Fewer lines than the area holds are placed at its bottom. The whole area is marked for
    // redrawing, not just the lines drawn, so that a longer message from before doesn't stay.
    int y = statusY + (NET_STATUS_LINES - static_cast<int>(lines.size())) * GLYPH_H;
    for (const std::string& line : lines) {
        drawText(line.c_str(), NET_TEXT_X, y, screen);
        y += GLYPH_H;
    }
    invalidateRect(0, statusY, SCREEN_W, NET_STATUS_LINES * GLYPH_H);
}

// Escape ends the watching; true tells the caller that the key has been used.
bool spectateKeyDown(int sym) {
    if (w.phase == W_OFF || sym != SDLK_ESCAPE) return false;
    endWatch("Koniec ogladania");
    return true;
}

void spectateShutdown() {
    spectateClose();
}

// A spectator's connection that brings the token remembered for this address; false when there is
// none or the connection can't be started. The fields are set after spectateStart, which resets w,
// and before the first poll, where the challenge's answer depends on them.
bool spectateRejoin(const std::string& target, int humans, const std::string& password) {
    int machine = 0;
    uint64_t token = 0;
    if (!recallRejoin(target, machine, token)) return false;
    if (!spectateStart(target, password)) return false;
    w.rejoin = true;
    w.humans = humans;
    w.token = token;
    for (uint32_t& h : w.terms.handover) h = SPECTATE_NO_TICK;
    sayWatch("Wracam do gry u " + w.address);
    return true;
}

// "VORTREJOIN 1", the host's address, the machine and its token, a line
// each; readable and writable by this user only (the token lets a machine
// take a place in the match).
void rememberRejoin(const std::string& address, int machine, uint64_t token) {
    if (address.size() > REJOIN_ADDRESS_MAX || machine < 1 || machine >= NET_MACHINES_MAX) return;
    const int fd = open(REJOIN_FILE, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return;
    fchmod(fd, 0600);  // one there from before keeps its own mode otherwise
    char text[REJOIN_ADDRESS_MAX + 64];
    // Apart from the address the text takes 33 bytes with a one-digit machine: 13 for the first
    // line, 1 to end the address and 19 for the last line. The 64 spare bytes therefore hold it.
    const int n = std::snprintf(text, sizeof text, "VORTREJOIN 1\n%s\n%d %016llx\n", address.c_str(), machine,
                                static_cast<unsigned long long>(token));
    const bool written = n > 0 && static_cast<size_t>(n) < sizeof text && write(fd, text, static_cast<size_t>(n)) == n;
    close(fd);
    // A file written only in part is removed rather than left for recallRejoin.
    if (!written) std::remove(REJOIN_FILE);
}

void forgetRejoin() {
    std::remove(REJOIN_FILE);
}

// Reads back what rememberRejoin wrote, for this exact address only. On false, machine and token
// are left as they were.
bool recallRejoin(const std::string& address, int& machine, uint64_t& token) {
    const int fd = open(REJOIN_FILE, O_RDONLY);
    if (fd < 0) return false;
    char text[REJOIN_ADDRESS_MAX + 64] = {};
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof text - 1) return false;  // none, or longer than any written
    text[n] = 0;
    const char head[] = "VORTREJOIN 1\n";
    if (std::strncmp(text, head, sizeof head - 1) != 0) return false;
    const char* where = text + sizeof head - 1;
    const char* end = std::strchr(where, '\n');
    // The length is compared first, so an address that merely begins like the stored one doesn't
    // match.
    if (!end || static_cast<size_t>(end - where) != address.size() || address.compare(0, address.size(), where, address.size()) != 0)
        return false;
    int m = 0;
    unsigned long long value = 0;
    int used = 0;
    // %n isn't counted in sscanf's result, so `used` staying 0 shows that the scan stopped early.
    // The text must end where the scan did, so anything after the token's line is refused.
    if (std::sscanf(end + 1, "%1d %16llx\n%n", &m, &value, &used) != 2 || used == 0 || end[1 + used] != 0) return false;
    if (m < 1 || m >= NET_MACHINES_MAX) return false;
    machine = m;
    token = value;
    return true;
}
