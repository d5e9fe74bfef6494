// The messages machines of one network match exchange, and their byte form.
// Encoding and decoding are pure functions of their arguments: no globals, no
// sockets, so that the decoder can be fed arbitrary bytes.
//
// Every message is a six-byte header, the letters 'V' 'N', the protocol
// version, the message kind and the payload length (16 bits, little-endian),
// followed by exactly that many payload bytes. Each kind has a fixed payload
// length (INPUTS: fixed by its count of ticks); a message of the wrong
// length, an unknown kind or version, or a field out of its range does not
// decode.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint8_t NET_VERSION = 2;  // 2: the CPU level travels with the settings
constexpr size_t NET_HEADER_SIZE = 6;
constexpr size_t NET_MESSAGE_MAX = 128;  // larger than any message of this version
constexpr int NET_MACHINES_MAX = 4;      // the host and three joining machines
constexpr int NET_ASSET_SERIES = 6;      // tile, player and bonus sets, bomb sheets, bomb and bonus sounds
constexpr uint8_t NET_SLOT_CPU = 0xFF;   // a player slot no machine plays
constexpr int NET_SETTINGS_FIELDS = 16;  // the match's settings, without the key bindings
constexpr int NET_DELAY_MAX = 10;        // input delay in ticks
constexpr int NET_BUNDLE_MAX = 8;        // ticks in one INPUTS message

enum NetKind : uint8_t {
    NET_HELLO = 1,     // joiner -> host: its human players and asset counts
    NET_WELCOME,       // host -> joiner: accepted as this machine
    NET_REFUSE,        // host -> joiner: not accepted, and why
    NET_LOBBY,         // host -> joiners: how many machines are in
    NET_PING,          // either way: a clock reading to echo; keeps the line alive
    NET_PONG,          // the echo
    NET_START,         // host -> joiners: settings, seed, slots, input delay
    NET_INPUT,         // a machine's intents for one tick (the host relays them)
    NET_HANDOVER,      // host -> joiners: a machine's players go to the CPU from a tick on
    NET_HASH,          // a machine's state hash after a tick
    NET_DESYNC,        // the hashes of a tick differ: the match ends
    NET_LEAVE,         // the sender leaves (a host that leaves ends the match)
    NET_INPUTS,        // a machine's intents for a few ticks in a row, sent again unreliably
    NET_KIND_END
};

enum NetRefusal : uint8_t {
    REFUSE_ASSETS = 1,  // different counts of pictures or sounds
    REFUSE_FULL,        // no free player slot or machine place
    REFUSE_STARTED,     // the match has started
    REFUSE_KIND_END
};

// Input flags.
constexpr uint8_t NET_FLAG_NEXT_ROUND = 1;  // F2 held
constexpr uint8_t NET_FLAG_PAUSE = 2;       // the pause key went down
constexpr uint8_t NET_FLAGS_ALL = NET_FLAG_NEXT_ROUND | NET_FLAG_PAUSE;

// One decoded message. Only the fields of its kind are meaningful.
struct NetMessage {
    NetKind kind;
    uint8_t machine;                        // WELCOME, INPUT(S), HANDOVER, HASH, LEAVE: 0..3
    uint8_t humans;                         // HELLO: local human players, 0..4
    uint8_t machines;                       // LOBBY, START: machines in the match, 1..4
    uint8_t reason;                         // REFUSE
    uint8_t delay;                          // START: input delay in ticks, 1..10
    uint8_t slotOwner[4];                   // START: machine of each player slot, or NET_SLOT_CPU
    uint8_t intents[4];                     // INPUT: each slot's intent bits (INTENT_ALL at most)
    uint8_t flags;                          // INPUT: NET_FLAG_*
    uint8_t count;                          // INPUTS: ticks, 1..NET_BUNDLE_MAX, from `tick` on
    uint8_t bundleIntents[NET_BUNDLE_MAX][4];  // INPUTS: as `intents`, tick by tick
    uint8_t bundleFlags[NET_BUNDLE_MAX];       // INPUTS: as `flags`, tick by tick
    uint16_t assetCounts[NET_ASSET_SERIES]; // HELLO, WELCOME, START
    int32_t settings[NET_SETTINGS_FIELDS];  // START, in the order of netSettingsFields()
    uint32_t tick;                          // INPUT, INPUTS, HANDOVER, HASH, DESYNC
    uint32_t stamp;                         // PING, PONG: the sender's clock in ms
    uint64_t seed;                          // START
    uint64_t hash;                          // HASH
};

// Writes msg into out (at least NET_MESSAGE_MAX bytes); returns its length,
// 0 when a field is out of range (nothing of it then goes out).
size_t encodeNetMessage(const NetMessage& msg, uint8_t* out);

// Reads one message; false when the bytes are not exactly one valid message.
bool decodeNetMessage(const uint8_t* data, size_t size, NetMessage& msg);

// A settings record's match fields in message order, and back. Writing
// checks nothing; a decoded START has had every field checked against the
// ranges the game keeps.
struct Settings;
void netSettingsFields(const Settings& s, int32_t out[NET_SETTINGS_FIELDS]);
void applyNetSettingsFields(const int32_t in[NET_SETTINGS_FIELDS], Settings& s);
