// Watching a network match from a machine with no players: it connects to
// the host, says it only watches, and receives the match as it stands (a
// snapshot after the host's newest tick), then every tick's intents from
// there (with the players handed to the CPU, the pauses and the new rounds
// in them), and shows the match as it runs, a few ticks behind. The host
// never waits for a spectator: one that cannot take what it is sent in time
// is dropped. Up to SPECTATORS_MAX at once, each in a connection place of
// the host like any machine's (the same caps, the same password).
//
// A joiner that dropped out of a match (killed, timed out) comes back the
// same way: it was given a token of its own at the start of the match (kept
// in the file "rejoin", since the process may be killed), brings it back,
// watches until it has caught up, and the host then names the tick from
// which it plays again, in a message to every machine and as a flag in its
// own intents for that tick (NET_FLAG_BACK): the tick is final on a machine
// only with the host's real intents for it, so every machine confirms the
// same return. Its players come back from the CPU at the next round's start.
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

constexpr uint8_t SPECTATE_VERSION = 2;
constexpr int SPECTATORS_MAX = 8;
constexpr size_t SPECTATE_HEADER_SIZE = 6;
constexpr size_t SHOT_PIECE_MAX = 768;      // snapshot bytes in one message
constexpr int SPECTATE_TICKS_MAX = 32;      // ticks in one message
constexpr size_t SPECTATE_MESSAGE_MAX = SPECTATE_HEADER_SIZE + 13 + SHOT_PIECE_MAX;
constexpr uint32_t SPECTATE_NO_TICK = 0xFFFFFFFFu;
constexpr const char* REJOIN_FILE = "rejoin";
constexpr size_t REJOIN_ADDRESS_MAX = 300;  // a host's name and port, as the command line gave them
constexpr int REJOINS_MAX = 4;  // returns of one machine in one match

// A tick as the host ran it: the four slots' intents and what else happened
// before it ran.
constexpr uint8_t TICK_NEXT_ROUND = 1;  // F2 was held
constexpr uint8_t TICK_PAUSE = 2;       // the match paused or resumed here
// Bits 4..7: the slots handed to the CPU at this tick.
constexpr int TICK_HANDOVER_SHIFT = 4;

struct SpectateTick {
    uint8_t intents[PLAYER_COUNT_MAX];
    uint8_t flags;
    uint8_t back;  // slots of a machine that plays again from this tick (CPU players until the next round)
};

enum SpectateKind : uint8_t {
    SPECTATE_HELLO = 1,  // spectator -> host: its assets and its password proof
    SPECTATE_SHOT,       // host -> spectator: a piece of the snapshot
    SPECTATE_TICKS,      // host -> spectator: ticks in a row
    SPECTATE_TOKEN,      // host -> joiner, at the start: what it brings back should it drop out
    SPECTATE_REJOIN,     // machine that dropped out -> host: its assets, password proof, token, players
    SPECTATE_WELCOME,    // host -> that machine: it is taken back as this machine, on these terms
    SPECTATE_READY,      // that machine -> host: it has caught up and may play again
    SPECTATE_BACK,       // host -> every machine: the machine that plays again from the tick of the host's flag
    SPECTATE_KIND_END
};

struct SpectateMessage {
    SpectateKind kind;
    // HELLO, REJOIN
    NetAssetFacts assets;
    uint64_t proof;
    // TOKEN, REJOIN
    uint64_t token;
    // TOKEN, WELCOME, BACK: the machine, 1..3; REJOIN: its human players, 0..4
    uint8_t machine;
    uint8_t humans;
    // WELCOME: the match's input delay, who plays each slot, which machines
    // are in the match and from which tick each one's players are CPU players
    uint8_t delay;
    uint8_t slotOwner[PLAYER_COUNT_MAX];
    uint8_t inMatch;
    uint32_t handover[NET_MACHINES_MAX];
    // SHOT: the snapshot is of the match before tick `tick`, `total` bytes
    // long, paused or not; this piece starts at `offset`.
    // TICKS: `count` ticks from `tick`. BACK: the tick.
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
// Admits a spectator whose hello the host accepted (rejoining: the machine it
// comes back as, else 0); false when every place is taken.
bool spectateHostAdmit(_ENetPeer* peer, int rejoining = 0);
// The machine a spectator comes back as, 0 for a plain spectator.
int spectateHostRejoining(_ENetPeer* peer);
// Whether a spectator is coming back as machine m.
bool spectateHostAwaits(int machine);
// The peer of the spectator that comes back as machine m, no longer a
// spectator (what it was held back is sent first); null for none.
_ENetPeer* spectateHostRelease(int machine);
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

// A machine that comes back: watches the match at target until the host
// takes it back (false: nothing to come back to; join afresh instead).
bool spectateRejoin(const std::string& target, int humans, const std::string& password);
// The rejoin file: written by a joiner when the match starts (readable by
// this user only), forgotten when it ends as it should; read as a machine
// starts, for the same host only.
void rememberRejoin(const std::string& address, int machine, uint64_t token);
void forgetRejoin();
bool recallRejoin(const std::string& address, int& machine, uint64_t& token);

// What the session takes over from a machine that comes back, at the tick
// from which it plays again (the live match is the state before it).
struct RejoinTerms {
    int self;
    int delay;
    uint8_t slotOwner[PLAYER_COUNT_MAX];
    uint8_t inMatch;
    uint32_t handover[NET_MACHINES_MAX];  // its own: the tick it was handed to the CPU
    uint32_t backTick;
    bool paused;
    int humans;
    std::string address;
    std::string password;
    Settings saved;  // this machine's own settings, given back at the end
};
struct _ENetHost;
void netResumeAsJoiner(_ENetHost* enet, _ENetPeer* host, const RejoinTerms& terms);
