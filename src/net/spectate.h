// Watching a network match from a machine with no players: it connects to
// the host, says it only watches, and receives the match as it stands (a
// snapshot after the host's newest tick), then every tick's intents from
// there (with the players handed to the CPU, the pauses and the new rounds
// in them), and shows the match as it runs, a few ticks behind. The host
// never waits for a spectator: one that cannot take what it is sent in time
// is dropped. Up to SPECTATORS_MAX at once, each in a connection place of
// the host like any machine's (the same caps, the same password).
//
// The messages of watching have their own family: the letters 'V' 'W', the
// family's version, the kind and the payload length (16 bits,
// little-endian), then exactly that many bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/settings.h"
#include "net/message.h"

constexpr uint8_t SPECTATE_VERSION = 1;
constexpr int SPECTATORS_MAX = 8;
constexpr size_t SPECTATE_HEADER_SIZE = 6;
constexpr size_t SHOT_PIECE_MAX = 768;      // snapshot bytes in one message
constexpr int SPECTATE_TICKS_MAX = 32;      // ticks in one message
constexpr size_t SPECTATE_MESSAGE_MAX = SPECTATE_HEADER_SIZE + 13 + SHOT_PIECE_MAX;

// A tick as the host ran it: the four slots' intents and what else happened
// before it ran.
constexpr uint8_t TICK_NEXT_ROUND = 1;  // F2 was held
constexpr uint8_t TICK_PAUSE = 2;       // the match paused or resumed here
// Bits 4..7: the slots handed to the CPU at this tick.
constexpr int TICK_HANDOVER_SHIFT = 4;

struct SpectateTick {
    uint8_t intents[PLAYER_COUNT_MAX];
    uint8_t flags;
};

enum SpectateKind : uint8_t {
    SPECTATE_HELLO = 1,  // spectator -> host: its assets and its password proof
    SPECTATE_SHOT,       // host -> spectator: a piece of the snapshot
    SPECTATE_TICKS,      // host -> spectator: ticks in a row
    SPECTATE_KIND_END
};

struct SpectateMessage {
    SpectateKind kind;
    // HELLO
    NetAssetFacts assets;
    uint64_t proof;
    // SHOT: the snapshot is of the match before tick `tick`, `total` bytes
    // long, paused or not; this piece starts at `offset`.
    // TICKS: `count` ticks from `tick`.
    uint32_t tick;
    uint32_t total;
    uint32_t offset;
    bool paused;
    uint16_t length;  // SHOT: bytes of this piece, 1..SHOT_PIECE_MAX
    uint8_t piece[SHOT_PIECE_MAX];
    uint8_t count;    // TICKS: 1..SPECTATE_TICKS_MAX
    SpectateTick ticks[SPECTATE_TICKS_MAX];
};

// Writes msg into out (at least SPECTATE_MESSAGE_MAX bytes); its length, 0
// when a field is out of range.
size_t encodeSpectateMessage(const SpectateMessage& msg, uint8_t* out);
// Reads one message; false when the bytes are not exactly one valid message.
bool decodeSpectateMessage(const uint8_t* data, size_t size, SpectateMessage& msg);
// Whether the bytes start as a message of watching (and so are no other kind).
bool isSpectateMessage(const uint8_t* data, size_t size);

// The spectator's side, without the network: it puts the snapshot's pieces
// together (in order, bounded), keeps the ticks that follow (bounded), and
// gives them out as they are due.
struct SpectateFeed {
    static constexpr size_t TICKS_KEPT_MAX = 50 * 60;  // a minute of ticks waiting: more is a spectator too slow

    bool haveShot = false;     // the whole snapshot has come
    uint32_t shotTick = 0;     // the tick the snapshot stands before
    bool shotPaused = false;
    std::vector<uint8_t> shot;
    uint32_t nextTick = 0;     // the tick the next one kept is
    std::vector<SpectateTick> ticks;  // from nextTick on
    size_t taken = 0;          // of those, handed out already

    // False when the message does not fit what came before (a piece out of
    // order, ticks with a gap, too much kept): the spectator leaves.
    bool take(const SpectateMessage& msg);
    size_t waiting() const { return ticks.size() - taken; }
    // The next tick to run, or false for none yet.
    bool next(SpectateTick& out);
};

// Runs received tick number t on the live match as the host ran it:
// handovers, pause, then the tick itself unless paused.
void runSpectatedTick(const SpectateTick& tick, uint32_t t, bool& paused);

// The host's side: the spectators admitted, each fed from the tick after it
// came. The host calls these; they send on ENet themselves.
struct _ENetPeer;
bool spectateHostHas(_ENetPeer* peer);
int spectateHostCount();
// Admits a spectator whose hello the host accepted; false when every place is taken.
bool spectateHostAdmit(_ENetPeer* peer);
void spectateHostForget(_ENetPeer* peer);
void spectateHostClear();
// Tick `tick` is final on the host, with these intents and flags: the
// spectators that have their snapshot get it. Returns how many were dropped
// as too slow (their queues full).
int spectateHostTick(uint32_t tick, const SpectateTick& ran);
// New spectators get `before`, the match before tick `next` (final up to there), paused or not.
struct Match;
void spectateHostStart(const Match& before, uint32_t next, bool paused);

// The spectator: --watch ADDRESS[:PORT] or "Ogladaj" on the network page.
bool spectateStart(const std::string& target, const std::string& password);
void spectateClose();      // leaves, back to the menus, the settings as they were
bool spectateOpen();       // connecting or watching
bool spectateRunning();    // a match is being shown
void spectatePoll(uint32_t now);
void spectatePlayPass(int ticksDue);
void spectateDrawOverlay();
bool spectateKeyDown(int sym);  // Escape leaves
void spectateShutdown();
