// A machine of a network match played by a test or a tool, not by the game:
// it speaks the game's messages over its own ENet host, and can be made to
// misbehave on purpose. Loopback addresses only.
#pragma once

#include <enet/enet.h>

#include <cstdint>
#include <string>
#include <vector>

#include "net/message.h"

struct FakeMachine {
    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;
    std::vector<NetMessage> got;   // control messages received, in order
    // Other messages received whole (a spectator's), in order; at most OTHER_MAX kept.
    static constexpr size_t OTHER_MAX = 20000;
    std::vector<std::vector<uint8_t>> other;
    NetMessage lastFrame{};        // the last frame received
    int frames = 0;                // frames received
    bool connected = false;
    bool disconnected = false;
    uint32_t disconnectData = 0;   // what the other side said as it disconnected
    bool answerPings = true;
    bool acceptFrames = true;      // false: frames that come are not even read
    bool hoard = false;            // true: no control message is ever read, so none is acknowledged
    // After START: this machine's number, the match's delay, its slots' count.
    bool started = false;
    NetMessage start{};
    int self = 0;
    // A fake joiner's own intents: `through` is the last tick it has made up,
    // `acked` what the host has acknowledged of them.
    uint32_t through = 0;
    uint32_t acked = 0;
    uint8_t intent = 0;            // what its first player holds
    uint32_t bytesSent = 0;

    ~FakeMachine();
    // A host of its own bound to `bindIp` (127.x.y.z) on any port, connecting to 127.0.0.1:port.
    bool connect(int port, const char* bindIp = "127.0.0.1");
    // A host of its own listening on 127.0.0.1:port, for a joiner to reach.
    bool listen(int port);
    // Reads what has come (at most a few hundred events); answers pings.
    void service();
    // Services until done() holds or `ms` pass; false on the deadline.
    template <typename F>
    bool until(F done, uint32_t ms);
    // The first message of a kind received, or null.
    const NetMessage* find(NetKind kind) const;
    void send(const NetMessage& msg, bool reliable = true);
    void sendBytes(const uint8_t* data, size_t size);
    // The hello for the host's challenge (which must have come).
    bool hello(int humans, const NetAssetFacts& assets, const std::string& password = std::string());
    // As a joiner in a started match: makes up its intents up to tick `upTo`
    // and sends one frame with everything the host has not acknowledged.
    void frame(uint32_t upTo);
    // The width of this machine's intents (its slots, at least one).
    int width() const;
};

uint32_t fakeNow();

// Sends `count` datagrams of random bytes to 127.0.0.1:port from a socket of
// its own, every fourth one with the game's header; the first `oversized`
// ones longer than the library reads (4096 bytes), the others of any size up
// to `maxSize`. `pauseMs` between two of them.
void sendJunk(int port, int count, int oversized, size_t maxSize, uint32_t seed, uint32_t pauseMs = 0);

template <typename F>
bool FakeMachine::until(F done, uint32_t ms) {
    const uint32_t end = fakeNow() + ms;
    while (static_cast<int32_t>(end - fakeNow()) > 0) {
        service();
        if (done()) return true;
        enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE;
        enet_socket_wait(host->socket, &condition, 2);
    }
    return done();
}
