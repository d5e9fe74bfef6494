// The transport: the library's host and its connections, the control
// messages (reliable, in order) and the frames, which go as raw datagrams
// onto the same socket, outside the library's channels.
#include <enet/enet.h>

#include <random>

#include "net/session_state.h"
#include "net/spectate.h"

namespace net {

bool enetReady = false;

bool ensureEnet() {
    if (enetReady) return true;
    if (enet_initialize() != 0) return false;
    enetReady = true;
    return true;
}

// Channel 0 carries the few control messages of a session, reliable and in
// order; the clock readings go unreliable on channel 1. The intents travel
// in frames of their own (sendFrame), outside the library's channels.
constexpr enet_uint8 CHANNEL_CONTROL = 0;
constexpr enet_uint8 CHANNEL_CLOCK = 1;
constexpr size_t CHANNELS = 2;

size_t queued(ENetPeer* peer) {
    return enet_list_size(&peer->outgoingCommands) + enet_list_size(&peer->sentReliableCommands);
}

void sendTo(ENetPeer* peer, const NetMessage& msg) {
    if (!peer) return;
    uint8_t buf[NET_MESSAGE_MAX];
    const size_t size = encodeNetMessage(msg, buf);
    if (size == 0) return;
    const bool clock = msg.kind == NET_PING || msg.kind == NET_PONG;
    ENetPacket* packet = enet_packet_create(buf, size, clock ? 0 : ENET_PACKET_FLAG_RELIABLE);
    if (packet && enet_peer_send(peer, clock ? CHANNEL_CLOCK : CHANNEL_CONTROL, packet) != 0) enet_packet_destroy(packet);
}

void sendSpectate(ENetPeer* peer, const SpectateMessage& msg) {
    if (!peer) return;
    uint8_t buf[SPECTATE_MESSAGE_MAX];
    const size_t size = encodeSpectateMessage(msg, buf);
    ENetPacket* packet = size ? enet_packet_create(buf, size, ENET_PACKET_FLAG_RELIABLE) : nullptr;
    if (packet && enet_peer_send(peer, CHANNEL_CONTROL, packet) != 0) enet_packet_destroy(packet);
}

// One datagram straight onto the socket, to a peer's address.
void sendRaw(ENetPeer* peer, const NetMessage& msg) {
    uint8_t buf[NET_MESSAGE_MAX];
    const size_t size = encodeNetMessage(msg, buf);
    if (!peer || !s.enet || size == 0) return;
    ENetBuffer b;
    b.data = buf;
    b.dataLength = size;
    if (enet_socket_send(s.enet->socket, &peer->address, &b, 1) > 0) {
        s.rawSent += size;
        ++s.rawSentCount;
    }
}

// Host: to every joiner but `except`.
void broadcast(const NetMessage& msg, int except) {
    for (int m = 1; m < NET_MACHINES_MAX; ++m)
        if (m != except && s.machines[m].used) sendTo(s.machines[m].peer, msg);
}

// To everyone this machine talks to: the host's joiners, or a joiner's host.
void sendAll(const NetMessage& msg) {
    if (s.host)
        broadcast(msg);
    else
        sendTo(s.machines[0].peer, msg);
}

int machineOfPeer(ENetPeer* peer) {
    for (int m = 0; m < NET_MACHINES_MAX; ++m)
        if (s.machines[m].used && s.machines[m].peer == peer) return m;
    return -1;
}

// Sends a peer away with a reason it is told; its place comes back soon, answered or not.
void sendAway(ENetPeer* peer, uint8_t reason) {
    if (!peer) return;
    // What is queued for it goes first (the last hash, a handover): the
    // goodbye follows; a peer that never takes them loses its place anyway.
    enet_peer_disconnect_later(peer, reason);
    if (Place* p = placeOf(peer)) {
        p->leavingSince = nowMs() | 1u;
        p->leavingReason = reason;
    }
}

// Ends the session on this machine; the socket stays a moment for the last messages.
void closeSession() {
    if (s.phase == OFF || s.phase == CLOSING) return;
    if (s.enet) {
        const uint8_t why = s.host ? REASON_HOST_ENDED : REASON_LEFT;
        for (int m = 0; m < NET_MACHINES_MAX; ++m)
            if (s.machines[m].used && s.machines[m].peer) enet_peer_disconnect_later(s.machines[m].peer, why);
        for (ENetPeer* p = s.enet->peers; p < s.enet->peers + s.enet->peerCount; ++p)
            if (spectateHostHas(p)) enet_peer_disconnect_later(p, why);
        enet_host_flush(s.enet);
    }
    s.phase = CLOSING;
    s.phaseSince = nowMs();
}

void destroySocket() {
    spectateHostClear();
    if (s.enet) enet_host_destroy(s.enet);
    s.enet = nullptr;
    s = Session{};
}

// Datagrams of this game that come outside the library's connections (the
// frames) are read here; the library never sees them. Anything else is the
// library's.
int ENET_CALLBACK interceptFrames(ENetHost* host, ENetEvent* event) {
    if (answerDiscovery(host, event)) return 1;
    if (host->receivedDataLength < 2 || host->receivedData[0] != 'V' || host->receivedData[1] != 'N') return 0;
    NetMessage msg;
    if (!decodeNetMessage(host->receivedData, host->receivedDataLength, msg) || msg.kind != NET_FRAME) return 1;
    for (int m = 0; m < NET_MACHINES_MAX; ++m) {
        const Machine& mc = s.machines[m];
        if (m == s.self || !mc.used || !mc.peer) continue;
        if (mc.peer->address.host != host->receivedAddress.host || mc.peer->address.port != host->receivedAddress.port)
            continue;
        takeFrame(m, msg);
        break;
    }
    return 1;
}

void setPatience(ENetPeer* peer) {
    enet_peer_timeout(peer, 0, LINK_TIMEOUT_MIN_MS, LINK_TIMEOUT_MAX_MS);
    enet_peer_ping_interval(peer, 1000);
}

bool connectToHost() {
    ENetPeer* peer = enet_host_connect(s.enet, &s.target, CHANNELS, 0);
    if (!peer) return false;
    // One try gives up soon; the join tries again until its own deadline.
    enet_peer_timeout(peer, 0, CONNECT_TRY_MS, CONNECT_TRY_MS);
    s.machines[0].peer = peer;
    s.challenged = false;
    return true;
}

void handleEvent(ENetEvent& event) {
    if (s.phase == CLOSING) {
        if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
        return;
    }
    switch (event.type) {
    case ENET_EVENT_TYPE_CONNECT:
        setPatience(event.peer);
        if (s.host) {
            Place* place = placeOf(event.peer);
            if (!place) {
                enet_peer_reset(event.peer);
                break;
            }
            // A number of this connection's own, for the password proof.
            std::random_device random;
            place->challenge = (static_cast<uint64_t>(random()) << 32) ^ random() ^ nowMs();
            NetMessage challenge{};
            challenge.kind = NET_CHALLENGE;
            challenge.proof = place->challenge;
            sendTo(event.peer, challenge);
        } else if (s.phase == CONNECTING) {
            s.machines[0].lastHeard = nowMs();
            s.phase = HELLO_SENT;
        }
        break;
    case ENET_EVENT_TYPE_RECEIVE:
        if (s.host)
            hostReceive(event.peer, event.packet->data, event.packet->dataLength);
        else
            joinerReceive(event.packet->data, event.packet->dataLength);
        enet_packet_destroy(event.packet);
        break;
    case ENET_EVENT_TYPE_DISCONNECT:
        if (s.host) {
            spectateHostForget(event.peer);
            const int m = machineOfPeer(event.peer);
            if (m > 0) {
                s.machines[m].peer = nullptr;  // the peer is gone already
                dropJoiner(m, event.data == REASON_LEFT ? REASON_LEFT : REASON_SILENT);
            }
        } else if (s.phase == CONNECTING || s.phase == HELLO_SENT) {
            // A connect lost on a bad line: try again while the join has time.
            s.machines[0].peer = nullptr;
            if (elapsed(nowMs(), s.phaseSince) >= JOIN_MS || !connectToHost()) {
                endMatch("Nie mozna polaczyc z " + s.address);
            } else {
                s.phase = CONNECTING;
            }
        } else {
            s.machines[0].peer = nullptr;
            const uint32_t why = event.data;
            if (why == REASON_HOST_ENDED)
                endMatch(s.phase == RUNNING ? "Gospodarz zakonczyl gre" : "Gospodarz zamknal gre");
            else if (why == REASON_DESYNC)
                endMatch("Rozsynchronizowanie: stan gry inny niz u gospodarza");
            else if (why > 0 && why < REASON_KIND_END)
                endMatch(std::string("Gospodarz odlaczyl ten komputer: ") + reasonText(static_cast<int>(why)));
            else
                endMatch("Utracono polaczenie z gospodarzem");
        }
        break;
    default:
        break;
    }
}

void service() {
    ENetEvent event;
    // Bounded: at most a few hundred events or broken datagrams a pass, the
    // rest next pass. A datagram the library cannot read (too long, say)
    // costs only itself: the reading goes on.
    for (int n = 0; n < 512 && s.enet; ++n) {
        const int r = enet_host_service(s.enet, &event, 0);
        if (r < 0) continue;
        if (r == 0) break;
        handleEvent(event);
    }
}

ENetHost* createHost(const ENetAddress* address, size_t peers) {
    ENetHost* enet = enet_host_create(address, peers, CHANNELS, 0, 0);
    if (!enet) return nullptr;
    enet->maximumPacketSize = 1024;
    enet->maximumWaitingData = WAITING_DATA_MAX;
    enet->duplicatePeers = PEERS_PER_ADDRESS;
    enet->intercept = interceptFrames;
    return enet;
}

}  // namespace net
