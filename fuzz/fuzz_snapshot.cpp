// A snapshot of a match from a hostile host: the decoder must never read
// outside the bytes, whatever it accepts must write back byte for byte, and
// the match it accepts must play on without fault.
//
// The first byte chooses the form: even, the rest is a snapshot as it is;
// odd, the rest is a list of changes (two bytes of offset, one byte to xor
// there; a last lone byte cuts the snapshot to that many 256ths) to the
// snapshot of a busy match of four smart players made at the start, so that
// the fuzzer reaches the deep fields without having to find the form itself.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/input.h"
#include "core/settings.h"
#include "match/match.h"
#include "match/tick.h"
#include "net/snapshot.h"
#include "players/smart_cpu.h"

namespace {

std::vector<uint8_t> busySnapshot;
Match busyMatch;

void step() {
    inputFrame = InputFrame{};
    inputFrame.nextRound = true;
    matchTick();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    liveMatch = Match();
    settings.playerCount = 4;
    settings.cpuPlayerCount = 4;
    settings.cpuLevel = CPU_LEVEL_SMART;
    settings.bonusChance = 100;
    seedGameRandom(3);
    matchNewRound();
    // On into the round until bombs burn and bonuses lie about.
    for (int t = 0; t < 20000; ++t) {
        step();
        bool flames = false;
        for (const Bomb& b : bombList) flames = flames || !b.flames.empty();
        if (flames && bombList.size() >= 2 && !bonusList.empty()) break;
    }
    busyMatch = liveMatch;
    if (!encodeSnapshot(busyMatch, busySnapshot)) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::vector<uint8_t> bytes;
    if (data[0] % 2 == 0) {
        bytes.assign(data + 1, data + size);
    } else {
        bytes = busySnapshot;
        size_t i = 1;
        for (; i + 3 <= size; i += 3) {
            const size_t at = static_cast<size_t>(data[i] | data[i + 1] << 8) % bytes.size();
            bytes[at] ^= data[i + 2];
        }
        if (i < size) bytes.resize(bytes.size() * data[i] / 256);
    }
    liveMatch = busyMatch;
    if (!decodeSnapshot(bytes.data(), bytes.size(), liveMatch)) return 0;
    std::vector<uint8_t> again;
    if (!encodeSnapshot(liveMatch, again) || again != bytes) std::abort();
    for (int t = 0; t < 25; ++t) step();
    return 0;
}
