// The replay file: everything needed to play a kept match again, and nothing
// that could be taken from elsewhere. Plain data and bytes only (no display,
// no game state), so that the tools and the fuzzer read it as the game does.
//
// Layout (integers little-endian):
//   header  "VORTREP" 0x1a, u16 format version, u8 length + the game's
//           version, i64 start time (seconds since 1970), u64 the match
//           generator's state at the start, u8 x 4 how each slot was played,
//           u16 count + i32 each of the settings that shape play, u16 count +
//           i32 each of the picture and sound facts, u32 CRC-32 of all before.
//   chunks  one a second of play: u8 'C', u32 first tick, u8 ticks (1..50),
//           u8 round ends in them, u16 packed size, u64 the state hash after
//           the chunk's last tick, per round end u8 tick offset + u64 hash,
//           then the ticks' frames packed with zlib (5 bytes a tick).
// A game that stops half-way through a chunk leaves the chunks before it
// whole: such a file reads as far as its last whole chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint16_t REPLAY_FORMAT_VERSION = 1;
constexpr int REPLAY_SLOTS = 4;
constexpr int REPLAY_CHUNK_TICKS = 50;           // a second of play, hashed at its end
constexpr int REPLAY_FRAME_BYTES = 5;
constexpr uint32_t REPLAY_TICKS_MAX = 50u * 3600u * 6u;  // six hours
constexpr size_t REPLAY_FILE_MAX = 16u << 20;
constexpr int REPLAY_RULES_MAX = 512;            // values in each list of the header
constexpr size_t REPLAY_PACKED_MAX = 1024;       // one chunk's packed frames

// How a slot was played.
enum ReplaySlot : uint8_t {
    REPLAY_SLOT_NONE = 0,     // not in the match
    REPLAY_SLOT_KEYS,         // a human at this keyboard
    REPLAY_SLOT_PAD,          // a human with a pad
    REPLAY_SLOT_NETWORK,      // a human at another machine
    REPLAY_SLOT_CPU_CLASSIC,  // the plain CPU player
    REPLAY_SLOT_CPU_SMART,    // the CPU player that looks ahead
    REPLAY_SLOT_KINDS
};

// One tick's input: the players' intent bits and the frame's flags.
constexpr uint8_t REPLAY_INTENT_BITS = 0x1f;
constexpr uint8_t REPLAY_FLAG_NEXT_ROUND = 0x01;
constexpr int REPLAY_FLAG_CPU_SHIFT = 4;  // bits 4..7: slots handed to the CPU (cleared when their machine is back)
struct ReplayFrame {
    uint8_t intents[REPLAY_SLOTS];
    uint8_t flags;
};

// A state hash recorded after tick `tick` (counted from 0 at the match start).
struct ReplayMark {
    uint32_t tick;
    uint64_t hash;
};

struct ReplayHeader {
    std::string gameVersion;
    int64_t startTime = 0;
    uint64_t seed = 0;
    uint8_t slots[REPLAY_SLOTS] = {};
    std::vector<int32_t> settings;
    std::vector<int32_t> facts;
};

struct Replay {
    ReplayHeader header;
    uint32_t ticks = 0;                // ticks of play in the file
    std::vector<ReplayFrame> frames;   // one a tick (when unpacked)
    std::vector<ReplayMark> hashes;    // after each chunk's last tick
    std::vector<ReplayMark> roundEnds; // after each tick that ended a round
    bool cut = false;                  // the file ended inside a chunk
};

void encodeReplayHeader(const ReplayHeader& header, std::vector<uint8_t>& out);
// Appends one chunk: `count` frames from tick `firstTick` on, the hash after
// the last of them, and the round ends among them (ticks within the chunk).
bool encodeReplayChunk(uint32_t firstTick, const ReplayFrame* frames, int count, uint64_t endHash,
                       const std::vector<ReplayMark>& roundEnds, std::vector<uint8_t>& out);

// Reads a whole file's bytes. A file of another format or game version, or a
// damaged one, is refused with a one-line reason in `error`. With
// `framesToo` false the frames are not unpacked (the list of replays needs
// only the header and the length).
bool decodeReplay(const uint8_t* data, size_t size, const std::string& gameVersion, Replay& out,
                  std::string& error, bool framesToo = true);
// The same from a file (at most REPLAY_FILE_MAX bytes).
bool readReplayFile(const std::string& path, const std::string& gameVersion, Replay& out, std::string& error,
                    bool framesToo = true);
