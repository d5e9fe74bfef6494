// The messages machines of one network match exchange, and their byte form.
// Encoding and decoding are pure functions of their arguments: no globals, no
// sockets, so that the decoder can be fed arbitrary bytes.
//
// Every message is a six-byte header, the letters 'V' 'N', the protocol
// version, the message kind and the payload length (16 bits, little-endian),
// followed by exactly that many payload bytes. Each kind has a fixed payload
// length (FRAME: fixed by its masks and counts); a message of the wrong
// length, an unknown kind or version, or a field out of its range does not
// decode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// 3: a password proof and a digest of the assets in the hello, the intents in
// frames that carry what the other side has not acknowledged, reasons with a
// handover, notices of a machine that falls behind.
// 5: a frame's header without its length (the datagram's), its tick in as
// few bytes as it needs and both masks in one byte.
// 6: the host's intents may say that a machine plays again (NET_FLAG_BACK,
// in the first slot's top bit).
constexpr uint8_t NET_VERSION = 6;
constexpr size_t NET_HEADER_SIZE = 6;        // magic, version, kind, payload length
constexpr size_t NET_FRAME_HEADER_SIZE = 4;  // a frame's: magic, version, kind
constexpr size_t NET_MESSAGE_MAX = 640;  // larger than any message of this version
constexpr int NET_MACHINES_MAX = 4;      // the host and three joining machines
constexpr int NET_ASSET_SERIES = 6;      // tile, player and bonus sets, bomb sheets, bomb and bonus sounds
constexpr int NET_ASSET_GROUPS = 9;      // digests of what shapes play, group by group (see netAssetGroupName)
constexpr uint8_t NET_SLOT_CPU = 0xFF;   // a player slot no machine plays
constexpr int NET_SETTINGS_FIELDS = 16;  // the match's settings, without the key bindings
constexpr int NET_DELAY_MAX = 16;        // a lockstep input delay in ticks: four machines 100 ms each way from the host
constexpr int NET_OWN_DELAY_MAX = 2;     // the delay of a machine's own intents in a match that rolls back
constexpr int NET_RUN_MAX = 32;          // ticks of one machine's intents in one frame
constexpr uint8_t NET_NO_DETAIL = 0xFF;  // REFUSE: nothing more to say

enum NetKind : uint8_t {
    NET_CHALLENGE = 1,  // host -> joiner: a number the password proof is made with
    NET_HELLO,          // joiner -> host: its human players, its assets, its password proof
    NET_WELCOME,        // host -> joiner: accepted as this machine
    NET_REFUSE,         // host -> joiner: not accepted, and why
    NET_LOBBY,          // host -> joiners: how many machines are in
    NET_PING,           // either way: a clock reading to echo (in the lobby)
    NET_PONG,           // the echo
    NET_START,          // host -> joiners: settings, seed, slots, input delay
    NET_FRAME,          // either way, unreliably, once a pass: the sender's tick, what it holds,
                        // and the intents the other side has not acknowledged yet
    NET_HANDOVER,       // host -> joiners: a machine's players go to the CPU from a tick on, and why
    NET_NOTICE,         // host -> joiners: a machine keeps the match waiting
    NET_HASH,           // a machine's state hash after a tick
    NET_DESYNC,         // a joiner's hashes differ from the host's: it leaves the match
    NET_LEAVE,          // the sender leaves (a host that leaves ends the match)
    NET_KIND_END
};

enum NetRefusal : uint8_t {
    REFUSE_ASSETS = 1,  // other pictures or sounds (detail: the group that differs)
    REFUSE_FULL,        // no free player slot or machine place
    REFUSE_STARTED,     // the match has started
    REFUSE_PASSWORD,    // the password is wrong or missing
    REFUSE_KIND_END
};

// Why a machine left a match or was sent away: HANDOVER and NOTICE carry it,
// and so does the disconnect a host sends to a machine it drops.
enum NetReason : uint8_t {
    REASON_LEFT = 1,     // it left by itself
    REASON_SILENT,       // nothing came from it
    REASON_MUTE,         // it answers but sends no intents
    REASON_SLOW,         // it cannot keep up with the match
    REASON_DESYNC,       // its state differs from the host's
    REASON_BROKEN,       // it sent a message the game does not send
    REASON_HOARD,        // it acknowledges nothing the host sends
    REASON_HOST_ENDED,   // the host ended the match (only in a disconnect)
    REASON_KIND_END
};

// Input flags, beside the intents of a machine's first slot.
constexpr uint8_t NET_FLAG_NEXT_ROUND = 1;  // F2 held
constexpr uint8_t NET_FLAG_PAUSE = 2;       // the pause key went down
// The host's only: the machine it has named in a message of its own
// (net/spectate.h) plays again from this tick; its players come back from
// the CPU at the next round's start.
constexpr uint8_t NET_FLAG_BACK = 4;
constexpr uint8_t NET_FLAGS_ALL = NET_FLAG_NEXT_ROUND | NET_FLAG_PAUSE | NET_FLAG_BACK;

// What a machine's assets are, as far as they shape a match.
struct NetAssetFacts {
    uint16_t counts[NET_ASSET_SERIES];
    uint32_t digests[NET_ASSET_GROUPS];
};

// One machine's intents for `count` ticks in a row from `first`: each tick
// `width` bytes (its slots in order) and the flags.
struct NetRun {
    uint32_t first;
    uint8_t count;                         // 1..NET_RUN_MAX
    uint8_t width;                         // 1..4: the machine's slots (1 for a machine without players)
    uint8_t intents[NET_RUN_MAX][4];       // INTENT_* bits of the machine's k-th slot
    uint8_t flags[NET_RUN_MAX];            // NET_FLAG_*
};

// One decoded message. Only the fields of its kind are meaningful.
struct NetMessage {
    NetKind kind;
    uint8_t machine;                        // WELCOME, HANDOVER, NOTICE, HASH, LEAVE: 0..3
    uint8_t humans;                         // HELLO: local human players, 0..4
    uint8_t machines;                       // LOBBY, START: machines in the match, 1..4
    uint8_t reason;                         // REFUSE: NetRefusal; HANDOVER, NOTICE: NetReason
    uint8_t detail;                         // REFUSE: the asset group that differs, or NET_NO_DETAIL
    uint8_t delay;                          // START: the first delay of each machine's own intents, 0..NET_OWN_DELAY_MAX
    uint8_t slotOwner[4];                   // START: machine of each player slot, or NET_SLOT_CPU
    uint16_t assetCounts[NET_ASSET_SERIES]; // START
    NetAssetFacts assets;                   // HELLO, WELCOME
    uint64_t proof;                         // HELLO: the password proof; CHALLENGE: the number
    int32_t settings[NET_SETTINGS_FIELDS];  // START, in the order of netSettingsFields()
    uint32_t tick;                          // FRAME: the sender's next tick; HANDOVER, HASH, DESYNC
    uint32_t stamp;                         // PING, PONG: the sender's clock in ms
    uint64_t seed;                          // START
    uint64_t hash;                          // HASH
    // FRAME: acks[m] for each bit m of ackMask: the last tick up to which the
    // sender holds machine m's intents without a gap (within 128 ticks of
    // `tick`); runs[m] for each bit m of runMask.
    uint8_t ackMask;
    uint32_t acks[NET_MACHINES_MAX];
    uint8_t runMask;
    NetRun runs[NET_MACHINES_MAX];
};

// Writes msg into out (at least NET_MESSAGE_MAX bytes); returns its length,
// 0 when a field is out of range (nothing of it then goes out).
size_t encodeNetMessage(const NetMessage& msg, uint8_t* out);

// Reads one message; false when the bytes are not exactly one valid message.
bool decodeNetMessage(const uint8_t* data, size_t size, NetMessage& msg);

// The asset group's files, for a refusal that names them.
const char* netAssetGroupName(int group);

// The password proof a joiner sends for the host's challenge: a keyed hash
// of the password (empty for none) that does not show the password itself.
uint64_t netPasswordProof(const std::string& password, uint64_t challenge);

// A settings record's match fields in message order, and back. Writing
// checks nothing; a decoded START has had every field checked against the
// ranges the game keeps.
struct Settings;
void netSettingsFields(const Settings& s, int32_t out[NET_SETTINGS_FIELDS]);
void applyNetSettingsFields(const int32_t in[NET_SETTINGS_FIELDS], Settings& s);
