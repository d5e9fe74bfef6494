// The web page keeps no matches: its build has no zlib, and a page's files
// last no longer than its tab. This stands in for the file's reader and
// writer there, and says so to whoever asks for a kept match.
#include "replay/file.h"

namespace {

const char* const NOT_HERE = "w przegladarce nie ma powtorek";

}  // namespace

void encodeReplayHeader(const ReplayHeader&, std::vector<uint8_t>&) {}

bool encodeReplayChunk(uint32_t, const ReplayFrame*, int, uint64_t, const std::vector<ReplayMark>&,
                       std::vector<uint8_t>&) {
    return false;
}

bool decodeReplay(const uint8_t*, size_t, const std::string&, Replay& out, std::string& error, bool) {
    out = Replay{};
    error = NOT_HERE;
    return false;
}

bool readReplayFile(const std::string&, const std::string&, Replay& out, std::string& error, bool) {
    out = Replay{};
    error = NOT_HERE;
    return false;
}
