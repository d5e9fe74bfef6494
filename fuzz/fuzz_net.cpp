// Arbitrary bytes as a network message, of the match's family or of
// watching and coming back: the decoders must never read outside them, and
// whatever they accept must be a message the encoder writes back byte for
// byte (nothing accepted that the game would not itself send).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "net/message.h"
#include "net/spectate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SpectateMessage watch;
    if (decodeSpectateMessage(data, size, watch)) {
        static uint8_t again[SPECTATE_MESSAGE_MAX];
        const size_t n = encodeSpectateMessage(watch, again);
        if (n != size || std::memcmp(again, data, size) != 0) std::abort();
        return 0;
    }
    NetMessage msg;
    if (!decodeNetMessage(data, size, msg)) return 0;
    uint8_t out[NET_MESSAGE_MAX];
    const size_t n = encodeNetMessage(msg, out);
    if (n != size || std::memcmp(out, data, size) != 0) std::abort();
    return 0;
}
