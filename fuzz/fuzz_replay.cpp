// Arbitrary replay bytes: the reader refuses or reads them, within bounded
// memory, and what it reads is whole and writes back to the same replay.
// The first byte chooses: even, the bytes are a whole file; odd, they are
// the chunks after a good header (whose checksum the fuzzer could not find).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "replay/file.h"

namespace {

const std::string VERSION = "fuzz";

void same(const Replay& a, const Replay& b) {
    if (a.ticks != b.ticks || a.frames.size() != b.frames.size() || a.hashes.size() != b.hashes.size() ||
        a.roundEnds.size() != b.roundEnds.size() || a.header.seed != b.header.seed ||
        a.header.settings != b.header.settings || a.header.facts != b.header.facts)
        std::abort();
    for (size_t i = 0; i < a.frames.size(); ++i)
        if (std::memcmp(&a.frames[i], &b.frames[i], sizeof a.frames[i]) != 0) std::abort();
    for (size_t i = 0; i < a.hashes.size(); ++i)
        if (a.hashes[i].tick != b.hashes[i].tick || a.hashes[i].hash != b.hashes[i].hash) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::vector<uint8_t> bytes;
    if (data[0] & 1) {
        ReplayHeader h;
        h.gameVersion = VERSION;
        h.seed = 7;
        h.slots[0] = REPLAY_SLOT_KEYS;
        h.settings = {1, 2, 3};
        h.facts = {4};
        encodeReplayHeader(h, bytes);
    }
    bytes.insert(bytes.end(), data + 1, data + size);
    Replay r;
    std::string error;
    if (!decodeReplay(bytes.data(), bytes.size(), VERSION, r, error)) {
        if (error.empty() || error.find('\n') != std::string::npos) std::abort();
        return 0;
    }
    // Whole: a frame a tick, a hash a chunk, round ends in order within the ticks.
    if (r.frames.size() != r.ticks || r.ticks > REPLAY_TICKS_MAX || r.hashes.size() > r.ticks) std::abort();
    for (size_t i = 0; i < r.roundEnds.size(); ++i)
        if (r.roundEnds[i].tick >= r.ticks || (i > 0 && r.roundEnds[i].tick <= r.roundEnds[i - 1].tick))
            std::abort();
    // Written again chunk by chunk, it reads back the same.
    std::vector<uint8_t> again;
    encodeReplayHeader(r.header, again);
    uint32_t first = 0;
    size_t end = 0;
    for (const ReplayMark& m : r.hashes) {
        const int count = static_cast<int>(m.tick + 1 - first);
        std::vector<ReplayMark> ends;
        while (end < r.roundEnds.size() && r.roundEnds[end].tick <= m.tick) ends.push_back(r.roundEnds[end++]);
        if (!encodeReplayChunk(first, &r.frames[first], count, m.hash, ends, again)) std::abort();
        first = m.tick + 1;
    }
    Replay back;
    if (!decodeReplay(again.data(), again.size(), VERSION, back, error)) std::abort();
    same(r, back);
    return 0;
}
