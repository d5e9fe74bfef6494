/*
 * Plays one end of a match over ENet with no thread of its own: a host is made by connecting or
 * listening, and events then move only while the caller keeps servicing it. Control messages
 * travel as ENet packets and end up in `got`, where later steps look them up. Frames go around
 * ENet: they leave raw on its socket, and a hook picks them out of the incoming datagrams. The
 * START message opens the intent counters; sending frames raises `through`, and the hook raises
 * `acked` behind it.
 */
#include "fake_machine.h"

#include <SDL/SDL.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>

uint32_t fakeNow() {
    using namespace std::chrono;
    // Cut to 32 bits the count wraps after about 49.7 days, so times must be compared by the sign
    // of their difference.
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void sendJunk(int port, int count, int oversized, size_t maxSize, uint32_t seed, uint32_t pauseMs) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(port));
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(9000);
    for (int i = 0; i < count; ++i) {
        // Oversized ones get 4097 to 8996 bytes, within the buffer; `maxSize` must not exceed the
        // buffer's 9000 either.
        const size_t size = i < oversized ? 4097 + random() % 4900 : random() % (maxSize + 1);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
        if (i % 4 == 0 && size >= 4) {
            bytes[0] = 'V';
            bytes[1] = 'N';
            bytes[2] = NET_VERSION;
            bytes[3] = static_cast<uint8_t>(1 + random() % NET_KIND_END);
        }
        sendto(fd, bytes.data(), size, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        if (pauseMs) SDL_Delay(pauseMs);
    }
    close(fd);
}

namespace {

// Whether a datagram of the library holds a reliable command of channel 0
// (the control messages), read from the library's own layout of commands.
bool holdsControl(const uint8_t* d, size_t n) {
    if (n < 2) return false;
    const uint16_t peerId = static_cast<uint16_t>(d[0] << 8 | d[1]);
    size_t at = (peerId & 0x8000) ? 4 : 2;  // with the sent time or without
    while (at + 4 <= n) {
        const uint8_t command = d[at] & 0x0F;
        const size_t size = enet_protocol_command_size(d[at]);
        // A size of 0 would keep the walk on the same spot for ever, and a command cut short would
        // put the length bytes below outside the datagram.
        if (size == 0 || at + size > n) return false;
        size_t data = 0;
        // The data's length follows the 4-byte command header here, but two bytes later in the
        // other kinds. A reliable command with length bytes 0 and 10 takes 6 + 10 bytes, so the
        // next one starts 16 further on.
        if (command == ENET_PROTOCOL_COMMAND_SEND_RELIABLE)
            data = static_cast<size_t>(d[at + 4] << 8 | d[at + 5]);
        else if (command == ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE || command == ENET_PROTOCOL_COMMAND_SEND_FRAGMENT ||
                 command == ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED ||
                 command == ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT)
            data = static_cast<size_t>(d[at + 6] << 8 | d[at + 7]);
        // Fragments count too, since ENet splits a large reliable packet into them.
        if ((command == ENET_PROTOCOL_COMMAND_SEND_RELIABLE || command == ENET_PROTOCOL_COMMAND_SEND_FRAGMENT) &&
            d[at + 1] == 0)
            return true;
        at += size + data;
    }
    return false;
}

// Returning 1 keeps the datagram from ENet, 0 lets ENet handle it. A hoarded datagram is dropped
// whole, so ENet has nothing to acknowledge.
int ENET_CALLBACK interceptFrames(ENetHost* host, ENetEvent*) {
    FakeMachine* self = static_cast<FakeMachine*>(host->compressor.context);
    if (host->receivedDataLength < 2 || host->receivedData[0] != 'V' || host->receivedData[1] != 'N')
        return self && self->hoard && holdsControl(host->receivedData, host->receivedDataLength) ? 1 : 0;
    NetMessage msg;
    if (self && self->acceptFrames && decodeNetMessage(host->receivedData, host->receivedDataLength, msg) &&
        msg.kind == NET_FRAME) {
        self->lastFrame = msg;
        ++self->frames;
        if (msg.ackMask & (1u << self->self)) {
            const uint32_t a = msg.acks[self->self];
            // Moves only forward and never past what was made up, even across a wrap: with `acked`
            // 10 and `through` 15, 12 is taken while 9 and 16 are ignored.
            if (static_cast<int32_t>(a - self->acked) > 0 && static_cast<int32_t>(a - self->through) <= 0) self->acked = a;
        }
    }
    return 1;
}

ENetHost* makeHost(const ENetAddress* at, size_t peers, FakeMachine* self) {
    ENetHost* h = enet_host_create(at, peers, 2, 0, 0);
    if (!h) return nullptr;
    h->intercept = interceptFrames;
    // The compressor's context is free while no compressor is set: it carries the machine.
    h->compressor.context = self;
    return h;
}

}  // namespace

FakeMachine::~FakeMachine() {
    // The other side gets no goodbye and has to time out; `peer` dies with the host.
    if (host) enet_host_destroy(host);
}

bool FakeMachine::connect(int port, const char* bindIp) {
    ENetAddress local;
    enet_address_set_host_ip(&local, bindIp);
    local.port = 0;
    host = makeHost(&local, 1, this);
    if (!host) return false;
    ENetAddress a;
    enet_address_set_host_ip(&a, "127.0.0.1");
    a.port = static_cast<enet_uint16>(port);
    // This only queues the handshake: it leaves at the next service or flush, and `connected`
    // waits for the event.
    peer = enet_host_connect(host, &a, 2, 0);
    return peer != nullptr;
}

bool FakeMachine::listen(int port) {
    ENetAddress a;
    enet_address_set_host_ip(&a, "127.0.0.1");
    a.port = static_cast<enet_uint16>(port);
    host = makeHost(&a, 2, this);
    return host != nullptr;
}

void FakeMachine::service() {
    ENetEvent e;
    // The bound keeps a flood of events from holding the caller here; a failed call uses up a turn
    // too.
    for (int n = 0; n < 512 && host; ++n) {
        const int r = enet_host_service(host, &e, 0);
        if (r < 0) continue;
        if (r == 0) break;
        if (e.type == ENET_EVENT_TYPE_CONNECT) {
            peer = e.peer;
            connected = true;
        } else if (e.type == ENET_EVENT_TYPE_DISCONNECT) {
            disconnected = true;
            disconnectData = e.data;
        } else if (e.type == ENET_EVENT_TYPE_RECEIVE) {
            NetMessage m;
            if (decodeNetMessage(e.packet->data, e.packet->dataLength, m)) {
                got.push_back(m);
                if (m.kind == NET_PING && answerPings) {
                    NetMessage pong = m;
                    pong.kind = NET_PONG;
                    send(pong, false);
                }
                if (m.kind == NET_WELCOME) self = m.machine;
                // A repeated START must not reset the counters in mid-match.
                if (m.kind == NET_START && !started) {
                    started = true;
                    start = m;
                    through = acked = 0;  // tick 0 runs without intents
                }
            } else if (other.size() < OTHER_MAX) {
                other.emplace_back(e.packet->data, e.packet->data + e.packet->dataLength);
            }
            enet_packet_destroy(e.packet);
        }
    }
    if (host) enet_host_flush(host);
}

const NetMessage* FakeMachine::find(NetKind kind) const {
    // The result points into `got`, so a later service() that stores a message can leave it
    // dangling.
    for (const NetMessage& m : got)
        if (m.kind == kind) return &m;
    return nullptr;
}

void FakeMachine::send(const NetMessage& msg, bool reliable) {
    uint8_t buf[NET_MESSAGE_MAX];
    const size_t n = encodeNetMessage(msg, buf);
    if (n == 0 || !peer) return;
    const bool clock = msg.kind == NET_PING || msg.kind == NET_PONG;
    ENetPacket* p = enet_packet_create(buf, n, reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    // Clock messages have their own channel, so a lost control message does not hold them up. ENet
    // owns the packet only if the send succeeds.
    if (enet_peer_send(peer, clock ? 1 : 0, p) != 0) enet_packet_destroy(p);
    enet_host_flush(host);
}

void FakeMachine::sendBytes(const uint8_t* data, size_t size) {
    // Skips the encoder, so malformed messages can go out too; `peer` must already be set.
    ENetPacket* p = enet_packet_create(data, size, ENET_PACKET_FLAG_RELIABLE);
    if (enet_peer_send(peer, 0, p) != 0) enet_packet_destroy(p);
    enet_host_flush(host);
}

bool FakeMachine::hello(int humans, const NetAssetFacts& assets, const std::string& password) {
    const NetMessage* challenge = find(NET_CHALLENGE);
    if (!challenge) return false;
    NetMessage m{};
    m.kind = NET_HELLO;
    m.humans = static_cast<uint8_t>(humans);
    m.assets = assets;
    m.proof = netPasswordProof(password, challenge->proof);
    send(m);
    return true;
}

int FakeMachine::width() const {
    int w = 0;
    for (uint8_t o : start.slotOwner) w += o == self ? 1 : 0;
    return w > 0 ? w : 1;
}

void FakeMachine::frame(uint32_t upTo) {
    if (!started || !peer) return;
    // An earlier `upTo` takes nothing back and still sends a frame.
    if (static_cast<int32_t>(upTo - through) > 0) through = upTo;
    NetMessage f{};
    f.kind = NET_FRAME;
    // With a delay of 3, `through` 12 gives tick 9, and 2 gives 0 instead of wrapping.
    f.tick = through > start.delay ? through - start.delay : 0;
    uint32_t from = acked + 1;
    // With `acked` 4 and `through` 7 the run is ticks 5 to 7; with both equal the frame carries no
    // run.
    if (static_cast<int32_t>(through - from) >= 0) {
        // When too many ticks wait, the newest are kept and the run starts later than `acked` + 1.
        if (through - from + 1 > NET_RUN_MAX) from = through - NET_RUN_MAX + 1;
        NetRun& r = f.runs[self];
        r.first = from;
        r.count = static_cast<uint8_t>(through - from + 1);
        r.width = static_cast<uint8_t>(width());
        // Repeated ticks take the present `intent` too, not the one held when they were first
        // sent.
        for (int i = 0; i < r.count; ++i) r.intents[i][0] = intent;
        f.runMask = static_cast<uint8_t>(1u << self);
    }
    uint8_t buf[NET_MESSAGE_MAX];
    const size_t n = encodeNetMessage(f, buf);
    if (n == 0) return;
    ENetBuffer b;
    b.data = buf;
    b.dataLength = n;
    // ENet neither orders nor resends this; the next frame repeats what is still unacknowledged.
    enet_socket_send(host->socket, &peer->address, &b, 1);
    bytesSent += static_cast<uint32_t>(n);
}
