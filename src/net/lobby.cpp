// The lobby and admission: what the assets are, the host's connection
// places, the hello and its password, the lobby's pings and round trips,
// the answers to machines looking for games, and the start of a match with
// its input delay.
#include <enet/enet.h>
#include <unistd.h>

#include <SDL/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/state.h"
#include "net/discovery.h"
#include "net/session_state.h"
#include "net/spectate.h"

namespace net {

// A host in its lobby answers the queries of machines looking for games, at
// most so many a second; they come to its game port, beside the match's own
// packets, which the library then reads as usual.
AnswerBudget answerBudget;

int ENET_CALLBACK answerDiscovery(ENetHost* host, ENetEvent*) {
    if (!isDiscoveryQuery(host->receivedData, host->receivedDataLength)) return 0;
    const ENetAddress& from = host->receivedAddress;
    if (!s.host || s.phase != LOBBY || from.port == 0 || from.host == ENET_HOST_ANY ||
        from.host == ENET_HOST_BROADCAST)
        return 1;
    if (loopbackOnly() && !isLoopbackHost(from.host)) return 1;
    if (!takeAnswer(answerBudget, nowMs())) return 1;
    DiscoveryAnswer answer;
    char name[256] = "";
    if (gethostname(name, sizeof name - 1) != 0) std::strcpy(name, "?");
    answer.name = name;
    int places = 0;
    for (int m = 0; m < NET_MACHINES_MAX; ++m) {
        if (s.machines[m].used)
            answer.players += s.machines[m].humans;
        else
            ++places;
    }
    answer.free = places > 0 && answer.players < PLAYER_COUNT_MAX ? PLAYER_COUNT_MAX - answer.players : 0;
    answer.port = s.port;
    answer.password = s.hasPassword;
    uint8_t out[DISCOVERY_PACKET_SIZE];
    ENetBuffer buffer;
    buffer.data = out;
    buffer.dataLength = encodeDiscoveryAnswer(answer, out);
    if (buffer.dataLength) enet_socket_send(host->socket, &from, &buffer, 1);
    return 1;
}

// --- what the assets are ---

void assetCounts(uint16_t out[NET_ASSET_SERIES]) {
    const size_t counts[NET_ASSET_SERIES] = {tileSetSheets.size(), playerSetSheets.size(), bonusSetSheets.size(),
                                             bombSheets.size(),    bombSounds.size(),      bonusSounds.size()};
    for (int i = 0; i < NET_ASSET_SERIES; ++i) out[i] = static_cast<uint16_t>(counts[i] > 65535 ? 65535 : counts[i]);
}

struct Digest {
    uint32_t h = 2166136261u;
    void add(uint32_t v) {
        for (int i = 0; i < 4; ++i) h = (h ^ ((v >> (8 * i)) & 0xFF)) * 16777619u;
    }
    // A sheet's size: what the animations and the flames' lifetimes follow.
    void sheet(const SDL_Surface* surface) {
        add(surface ? 1 : 0);
        add(surface ? static_cast<uint32_t>(surface->w) : 0);
        add(surface ? static_cast<uint32_t>(surface->h) : 0);
    }
    template <typename T>
    void sheets(const T& list) {
        add(static_cast<uint32_t>(list.size()));
        for (const SDL_Surface* surface : list) sheet(surface);
    }
};

// Every fact of the assets a match depends on, group by group: how many
// sheets and sounds there are (the sound counts draw from the match's random
// stream) and the size of every sheet (animations and flames count rows and
// columns). Their pictures and sounds themselves may differ.
void assetFacts(NetAssetFacts& out) {
    assetCounts(out.counts);
    Digest d[NET_ASSET_GROUPS];
    d[0].sheets(tileSetSheets);
    d[1].sheets(playerSetSheets);
    d[2].sheets(bonusSetSheets);
    d[3].sheets(bombSheets);
    d[4].sheet(explosionSheet);
    d[5].sheet(kurapSheet);
    d[5].sheet(kurabSheet);
    d[6].sheet(auraSheet);
    d[6].sheet(warningSheet);
    d[7].add(static_cast<uint32_t>(bombSounds.size()));
    d[8].add(static_cast<uint32_t>(bonusSounds.size()));
    for (int g = 0; g < NET_ASSET_GROUPS; ++g) out.digests[g] = d[g].h;
}

// The first group in which `theirs` differs from this machine's assets, or -1.
int assetDifference(const NetAssetFacts& theirs) {
    NetAssetFacts mine{};
    assetFacts(mine);
    static const int groupOfSeries[NET_ASSET_SERIES] = {0, 1, 2, 3, 7, 8};
    for (int i = 0; i < NET_ASSET_SERIES; ++i)
        if (mine.counts[i] != theirs.counts[i]) return groupOfSeries[i];
    for (int g = 0; g < NET_ASSET_GROUPS; ++g)
        if (mine.digests[g] != theirs.digests[g]) return g;
    return -1;
}

Place* placeOf(ENetPeer* peer) {
    if (!s.enet || !peer || peer < s.enet->peers || peer >= s.enet->peers + s.enet->peerCount) return nullptr;
    const size_t i = static_cast<size_t>(peer - s.enet->peers);
    if (i >= PEERS) return nullptr;
    // A new connection in the place starts its record afresh.
    Place& place = s.places[i];
    if (place.since == 0 || place.connectID != peer->connectID) {
        place = Place{};
        place.connectID = peer->connectID;
        place.since = nowMs() | 1u;
    }
    return &place;
}

void hostSendLobby() {
    NetMessage msg{};
    msg.kind = NET_LOBBY;
    msg.machines = static_cast<uint8_t>(netMachineCount());
    broadcast(msg);
}

void refuse(ENetPeer* peer, NetRefusal reason, int detail) {
    NetMessage msg{};
    msg.kind = NET_REFUSE;
    msg.reason = reason;
    msg.detail = detail < 0 ? NET_NO_DETAIL : static_cast<uint8_t>(detail);
    sendTo(peer, msg);
    enet_peer_disconnect_later(peer, 0);
    if (Place* p = placeOf(peer)) p->leavingSince = nowMs() | 1u;
}

// The same for every password of one length, however early it differs.
bool sameProof(uint64_t a, uint64_t b) {
    volatile uint64_t diff = a ^ b;
    return diff == 0;
}

// A connection that only watches: the same password and assets as a
// machine's, a place of its own among the spectators, at any phase.
void hostSpectatorHello(ENetPeer* peer, const uint8_t* data, size_t size) {
    SpectateMessage msg;
    Place* place = placeOf(peer);
    if (!place || place->leavingSince) return;
    if (!decodeSpectateMessage(data, size, msg) || (msg.kind != SPECTATE_HELLO && msg.kind != SPECTATE_REJOIN)) {
        enet_peer_reset(peer);
        return;
    }
    // A machine that comes back brings the token it was given (compared in
    // constant time, against every machine's); it must be in the running
    // match and not be coming back already.
    int back = 0;
    if (msg.kind == SPECTATE_REJOIN && s.phase == RUNNING)
        for (int m = 1; m < NET_MACHINES_MAX; ++m) {
            const Machine& mc = s.machines[m];
            const bool same = s.tokens[m] != 0 && sameProof(s.tokens[m], msg.token);
            if (same && mc.inMatch && s.rejoins[m] < REJOINS_MAX && !spectateHostAwaits(m) && m != s.backMachine &&
                (mc.used || mc.handover != NO_TICK))
                back = m;
        }
    char name[64];
    enet_address_get_host_ip(&peer->address, name, sizeof name);
    NetRefusal reason = static_cast<NetRefusal>(0);
    int detail = -1;
    if (!s.password.empty() && !sameProof(msg.proof, netPasswordProof(s.password, place->challenge)))
        reason = REFUSE_PASSWORD;
    else if ((detail = assetDifference(msg.assets)) >= 0)
        reason = REFUSE_ASSETS;
    else if (msg.kind == SPECTATE_REJOIN && !back)
        reason = REFUSE_STARTED;  // nothing to come back to
    else if (spectateHostCount() >= SPECTATORS_MAX)
        reason = REFUSE_FULL;
    // Back before this host has missed it: the connection it had is gone, whatever the host has heard.
    if (!reason && back && s.machines[back].used) dropJoiner(back, REASON_SILENT);
    if (!reason && back && s.machines[back].handover == NO_TICK) reason = REFUSE_STARTED;
    if (!reason && !spectateHostAdmit(peer, back)) reason = REFUSE_FULL;
    if (reason) {
        say(std::string("Odmowa dla widza ") + name + ": " + refusalText(reason, detail), false);
        refuse(peer, reason, detail);
        return;
    }
    if (!back) {
        say(std::string("Dolaczyl widz (") + name + ")", false);
        return;
    }
    SpectateMessage welcome{};
    welcome.kind = SPECTATE_WELCOME;
    welcome.machine = static_cast<uint8_t>(back);
    welcome.delay = static_cast<uint8_t>(s.delay);
    std::memcpy(welcome.slotOwner, s.slotOwner, sizeof welcome.slotOwner);
    for (int m = 0; m < NET_MACHINES_MAX; ++m) {
        if (s.machines[m].inMatch) welcome.inMatch = static_cast<uint8_t>(welcome.inMatch | 1u << m);
        welcome.handover[m] = s.machines[m].handover;
    }
    sendSpectate(peer, welcome);
    char text[96];
    std::snprintf(text, sizeof text, "Komputer %d wraca (%s): oglada, az dogoni gre", back + 1, name);
    say(text, false);
}

void hostHello(ENetPeer* peer, const NetMessage& msg) {
    if (machineOfPeer(peer) >= 0) return;  // a second hello is ignored
    Place* place = placeOf(peer);
    if (!place || place->leavingSince) return;
    char name[64];
    enet_address_get_host_ip(&peer->address, name, sizeof name);
    NetRefusal reason = static_cast<NetRefusal>(0);
    int detail = -1;
    int humans = s.humans;
    for (int m = 1; m < NET_MACHINES_MAX; ++m) humans += s.machines[m].used ? s.machines[m].humans : 0;
    int free = -1;
    for (int m = 1; m < NET_MACHINES_MAX && free < 0; ++m)
        if (!s.machines[m].used) free = m;
    // The password first: a machine without it learns nothing else and takes no place.
    if (!s.password.empty() && !sameProof(msg.proof, netPasswordProof(s.password, place->challenge)))
        reason = REFUSE_PASSWORD;
    else if (s.phase != LOBBY)
        reason = REFUSE_STARTED;
    else if ((detail = assetDifference(msg.assets)) >= 0)
        reason = REFUSE_ASSETS;
    else if (free < 0 || humans + msg.humans > PLAYER_COUNT_MAX)
        reason = REFUSE_FULL;
    if (reason) {
        say(std::string("Odmowa dla ") + name + ": " + refusalText(reason, detail), false);
        refuse(peer, reason, detail);
        return;
    }
    Machine& m = s.machines[free];
    m = Machine{};
    m.used = true;
    m.peer = peer;
    m.humans = msg.humans;
    m.lastHeard = nowMs();
    NetMessage welcome{};
    welcome.kind = NET_WELCOME;
    welcome.machine = static_cast<uint8_t>(free);
    assetFacts(welcome.assets);
    sendTo(peer, welcome);
    char text[96];
    std::snprintf(text, sizeof text, "Dolaczyl komputer %d (%s)", free + 1, name);
    say(text, true);
    hostSendLobby();
}

uint32_t medianRtt(const Machine& m) {
    if (m.rttCount == 0) return m.peer ? m.peer->roundTripTime : 0;
    uint32_t v[RTT_SAMPLES];
    const int n = m.rttCount < RTT_SAMPLES ? m.rttCount : RTT_SAMPLES;
    std::memcpy(v, m.rtt, sizeof v);
    for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && v[j - 1] > v[j]; --j) std::swap(v[j - 1], v[j]);
    return v[n / 2];
}

// How far the round trips measured lie apart: the jitter the input delay also has to cover.
uint32_t rttSpread(const Machine& m) {
    const int n = m.rttCount < RTT_SAMPLES ? m.rttCount : RTT_SAMPLES;
    if (n < 2) return 0;
    uint32_t lo = m.rtt[0], hi = m.rtt[0];
    for (int i = 1; i < n; ++i) {
        lo = m.rtt[i] < lo ? m.rtt[i] : lo;
        hi = m.rtt[i] > hi ? m.rtt[i] : hi;
    }
    return hi - lo;
}

// An echo counts only for a ping this machine sent, once, and not too long ago:
// a made-up stamp cannot stretch the round trip the input delay follows.
void takePong(Machine& mc, uint32_t stamp) {
    const uint32_t now = nowMs();
    for (uint32_t& sent : mc.pings) {
        if (sent == 0 || sent != stamp) continue;
        sent = 0;
        const uint32_t rtt = elapsed(now, stamp);
        if (rtt > PING_MAX_MS) return;
        mc.rtt[mc.rttCount % RTT_SAMPLES] = rtt;
        ++mc.rttCount;
        return;
    }
}

// The host's connection places: a handshake left half-done, a connection
// that never says hello and a machine sent away give their place back soon.
void reclaimPlaces(uint32_t now) {
    for (size_t i = 0; i < s.enet->peerCount && i < PEERS; ++i) {
        ENetPeer* p = &s.enet->peers[i];
        if (p->state == ENET_PEER_STATE_DISCONNECTED) {
            s.places[i] = Place{};
            continue;
        }
        Place& place = *placeOf(p);
        if (machineOfPeer(p) >= 0 || spectateHostHas(p)) continue;
        const bool handshaking = p->state == ENET_PEER_STATE_CONNECTING ||
                                 p->state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT ||
                                 p->state == ENET_PEER_STATE_CONNECTION_PENDING ||
                                 p->state == ENET_PEER_STATE_CONNECTION_SUCCEEDED;
        const uint32_t age = elapsed(now, place.since);
        if (place.leavingSince && elapsed(now, place.leavingSince) > CLOSE_MS) {
            // One that has not taken its goodbye in time (it acknowledges
            // nothing, say) is told once more, without waiting, and let go.
            enet_peer_disconnect_now(p, place.leavingReason);
            place = Place{};
        } else if ((!place.leavingSince && handshaking && age > HALF_OPEN_MS) ||
                   (!place.leavingSince && age > HELLO_MS)) {
            // Told in one datagram, so that an honest machine that took the
            // handshake for done connects again at once.
            enet_peer_disconnect_now(p, 0);
            place = Place{};
        }
    }
}

void ping(uint32_t now) {
    if (s.phase != LOBBY || elapsed(now, s.lastPing) < PING_LOBBY_MS) return;
    s.lastPing = now;
    NetMessage msg{};
    msg.kind = NET_PING;
    msg.stamp = now;
    for (int m = 0; m < NET_MACHINES_MAX; ++m) {
        Machine& mc = s.machines[m];
        if (m == s.self || !mc.used || !mc.peer) continue;
        mc.pings[(now / PING_LOBBY_MS) % PINGS_KEPT] = now;
        ++mc.pingsSent;
        sendTo(mc.peer, msg);
    }
}

bool scriptedStartDue() {
    if (!s.host || s.phase != LOBBY || s.startWhen < 1 || netMachineCount() < s.startWhen) return false;
    const uint32_t now = nowMs();
    // Every machine must have answered lately, enough times to measure its line.
    for (int m = 1; m < NET_MACHINES_MAX; ++m)
        if (s.machines[m].used && (s.machines[m].rttCount < START_SAMPLES || elapsed(now, s.machines[m].lastHeard) > QUIET_MS))
            return false;
    return true;
}

}  // namespace net

using namespace net;

int chooseOwnDelay(uint32_t jitterMs) {
    const int d = static_cast<int>(jitterMs / (3 * TICK_MS));
    return d > NET_OWN_DELAY_MAX ? NET_OWN_DELAY_MAX : d;
}

int chooseInputDelay(uint32_t roundTripMs, uint32_t spreadMs) {
    const uint32_t half = (roundTripMs + spreadMs + 1) / 2;
    int d = static_cast<int>((half + TICK_MS - 1) / TICK_MS);
    if (d < 1) d = 1;
    if (d > NET_DELAY_MAX) d = NET_DELAY_MAX;
    return d;
}

bool netStartMatch() {
    if (!s.host || s.phase != LOBBY) return false;
    NetMessage start{};
    start.kind = NET_START;
    // The slowest round trip of a joiner, and the widest spread of them.
    uint32_t rtt = 0;
    uint32_t spread = 0;
    int machines = 1;
    // Joiners keep their numbers; the match counts them in order, without gaps.
    int order[NET_MACHINES_MAX] = {0, -1, -1, -1};
    for (int m = 1; m < NET_MACHINES_MAX; ++m)
        if (s.machines[m].used) {
            order[machines++] = m;
            const uint32_t r = medianRtt(s.machines[m]);
            if (r > rtt) rtt = r;
            const uint32_t j = rttSpread(s.machines[m]);
            if (j > spread) spread = j;
        }
    // Renumber the joiners 1.. in the order they came.
    Machine renumbered[NET_MACHINES_MAX];
    for (int i = 0; i < machines; ++i) renumbered[i] = s.machines[order[i]];
    for (int i = 0; i < NET_MACHINES_MAX; ++i) s.machines[i] = i < machines ? renumbered[i] : Machine{};
    int slot = 0;
    for (uint8_t& o : start.slotOwner) o = NET_SLOT_CPU;
    for (int m = 0; m < machines; ++m)
        for (int h = 0; h < s.machines[m].humans && slot < PLAYER_COUNT_MAX; ++h) start.slotOwner[slot++] = static_cast<uint8_t>(m);
    const int humans = slot;
    Settings match = settings;
    match.playerCount = match.playerCount > humans ? match.playerCount : humans;
    if (match.playerCount < 2) match.playerCount = 2;
    match.cpuPlayerCount = match.playerCount - humans;
    netSettingsFields(match, start.settings);
    start.machines = static_cast<uint8_t>(machines);
    // Every machine runs its own intents at once and predicts the others',
    // rolling back when it guessed wrong: the delay of its own intents starts
    // from the jitter of the lobby's round trips and follows its frames' later.
    start.delay = static_cast<uint8_t>(chooseOwnDelay(spread));
    start.seed = (static_cast<uint64_t>(std::time(nullptr)) << 20) ^ SDL_GetTicks() ^ 0x2545f4914f6cdd1dULL;
    if (const char* seed = std::getenv("VORTELING_NET_SEED")) start.seed = std::strtoull(seed, nullptr, 10);
    assetCounts(start.assetCounts);
    uint8_t buf[NET_MESSAGE_MAX];
    if (encodeNetMessage(start, buf) == 0) return false;
    std::printf("Pomiar RTT: %u ms (rozrzut %u ms)\n", static_cast<unsigned>(rtt), static_cast<unsigned>(spread));
    for (int m = 1; m < machines; ++m) {
        // Each joiner learns its number in the match with the start.
        NetMessage welcome{};
        welcome.kind = NET_WELCOME;
        welcome.machine = static_cast<uint8_t>(m);
        assetFacts(welcome.assets);
        sendTo(s.machines[m].peer, welcome);
        sendTo(s.machines[m].peer, start);
    }
    s.self = 0;
    beginMatch(start);
    return true;
}
