// Arbitrary bytes as a network message: the decoder must never read outside
// them, and whatever it accepts must be a message the encoder writes back
// byte for byte (nothing accepted that the game would not itself send).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "net/message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    NetMessage msg;
    if (!decodeNetMessage(data, size, msg)) return 0;
    uint8_t out[NET_MESSAGE_MAX];
    const size_t n = encodeNetMessage(msg, out);
    if (n != size || std::memcmp(out, data, size) != 0) std::abort();
    return 0;
}
