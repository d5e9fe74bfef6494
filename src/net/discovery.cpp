/*
 * Searches for games on the local network and defines the fixed-size packets that both sides
 * exchange. Called again and again, discoveryPoll opens a socket if there is none, sends queries
 * at intervals, puts decoded answers into the list and drops games gone silent. discoveryStop
 * closes the socket and empties the list, so the next poll starts afresh. The socket, query clock
 * and list are shared without locks, so these calls belong on one thread.
 */
#include "net/discovery.h"

#include <enet/enet.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/state.h"
#include "net/message.h"
#include "net/session.h"

namespace {

// 'V' 'D', then 'Q' for a query or 'A' for an answer, then the version of the
// match messages: a host of another version is not listed.
constexpr uint8_t MAGIC0 = 'V';
constexpr uint8_t MAGIC1 = 'D';
constexpr uint8_t KIND_QUERY = 'Q';
constexpr uint8_t KIND_ANSWER = 'A';
// Bytes 4 to 9 of an answer are players, free places, the port (low byte first), the password flag
// and the name's length; the name follows.
constexpr size_t NAME_AT = 10;
constexpr int READS_PER_POLL = 32;

bool header(const uint8_t* data, size_t size, uint8_t kind) {
    return data && size == DISCOVERY_PACKET_SIZE && data[0] == MAGIC0 && data[1] == MAGIC1 && data[2] == kind &&
           data[3] == NET_VERSION;
}

bool zeroFrom(const uint8_t* data, size_t from) {
    for (size_t i = from; i < DISCOVERY_PACKET_SIZE; ++i)
        if (data[i] != 0) return false;
    return true;
}




ENetSocket querySocket = ENET_SOCKET_NULL;
bool enetStarted = false;
uint32_t lastQuery = 0;
bool queried = false;
std::vector<DiscoveredGame> games;

void openSocket(const DiscoveryTarget& target) {
    if (!enetStarted) {
        if (enet_initialize() != 0) return;
        enetStarted = true;
    }
    querySocket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    if (querySocket == ENET_SOCKET_NULL) return;
    // The read loop of discoveryPoll relies on this: with nothing waiting, a receive returns 0
    // instead of blocking the menu.
    enet_socket_set_option(querySocket, ENET_SOCKOPT_NONBLOCK, 1);
    ENetAddress local;
    // A search of this machine alone binds to 127.0.0.1. Port 0 below lets the system pick a free
    // one.
    local.host = isLoopbackHost(target.host) ? ENET_HOST_TO_NET_32(0x7F000001u) : ENET_HOST_ANY;
    local.port = 0;
    if (target.host == ENET_HOST_BROADCAST) enet_socket_set_option(querySocket, ENET_SOCKOPT_BROADCAST, 1);
    if (enet_socket_bind(querySocket, &local) != 0) {
        enet_socket_destroy(querySocket);
        querySocket = ENET_SOCKET_NULL;
    }
}

void sendQueries(const DiscoveryTarget& target) {
    uint8_t query[DISCOVERY_PACKET_SIZE];
    ENetBuffer buffer;
    buffer.data = query;
    buffer.dataLength = encodeDiscoveryQuery(query);
    for (int i = 0; i < target.portCount; ++i) {
        ENetAddress to;
        to.host = target.host;
        to.port = static_cast<enet_uint16>(target.ports[i]);
        enet_socket_send(querySocket, &to, &buffer, 1);
    }
}

// A game is known by the sender's IP and the port stated in its answer, so repeated answers
// refresh one entry. A full list still refreshes its entries but takes no new ones.
void heard(const ENetAddress& from, const DiscoveryAnswer& answer, uint32_t now) {
    char ip[64];
    if (enet_address_get_host_ip(&from, ip, sizeof ip) != 0) return;
    const std::string address = std::string(ip) + ":" + std::to_string(answer.port);
    for (DiscoveredGame& g : games)
        if (g.address == address) {
            g.answer = answer;
            g.heardAt = now;
            return;
        }
    if (static_cast<int>(games.size()) >= DISCOVERY_LIST_MAX) return;
    DiscoveredGame g;
    g.answer = answer;
    g.address = address;
    g.heardAt = now;
    games.push_back(g);
    std::printf("Gra w sieci: %s (%s), graczy %d, wolne %d%s\n", answer.name.c_str(), address.c_str(),
                answer.players, answer.free, answer.password ? ", z haslem" : "");
    std::fflush(stdout);
}

}  // namespace

size_t encodeDiscoveryQuery(uint8_t out[DISCOVERY_PACKET_SIZE]) {
    std::memset(out, 0, DISCOVERY_PACKET_SIZE);
    out[0] = MAGIC0;
    out[1] = MAGIC1;
    out[2] = KIND_QUERY;
    out[3] = NET_VERSION;
    return DISCOVERY_PACKET_SIZE;
}

bool isDiscoveryQuery(const uint8_t* data, size_t size) {
    return header(data, size, KIND_QUERY) && zeroFrom(data, 4);
}

// Returns 0 and leaves out untouched when the counts or the port would not pass
// decodeDiscoveryAnswer.
size_t encodeDiscoveryAnswer(const DiscoveryAnswer& a, uint8_t out[DISCOVERY_PACKET_SIZE]) {
    if (a.players < 0 || a.free < 0 || a.players + a.free > PLAYER_COUNT_MAX || a.port < 1 || a.port > 65535)
        return 0;
    std::memset(out, 0, DISCOVERY_PACKET_SIZE);
    out[0] = MAGIC0;
    out[1] = MAGIC1;
    out[2] = KIND_ANSWER;
    out[3] = NET_VERSION;
    out[4] = static_cast<uint8_t>(a.players);
    out[5] = static_cast<uint8_t>(a.free);
    // Port 27350 goes out as 214, 106 and comes back as 214 + 106 * 256.
    out[6] = static_cast<uint8_t>(a.port & 0xFF);
    out[7] = static_cast<uint8_t>(a.port >> 8);
    out[8] = a.password ? 1 : 0;
    const size_t length = a.name.size() < DISCOVERY_NAME_MAX ? a.name.size() : DISCOVERY_NAME_MAX;
    out[9] = static_cast<uint8_t>(length);
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(a.name[i]);
        // A byte outside printable ASCII becomes a question mark, since the decoder refuses the
        // whole packet over one; a two-byte UTF-8 letter gives two.
        out[NAME_AT + i] = c >= 32 && c < 127 ? c : '?';
    }
    return DISCOVERY_PACKET_SIZE;
}

// Everything is checked before a is written, so a refused packet leaves it as it was. The length
// is tested before the loop that it bounds.
bool decodeDiscoveryAnswer(const uint8_t* data, size_t size, DiscoveryAnswer& a) {
    if (!header(data, size, KIND_ANSWER)) return false;
    const int players = data[4];
    const int free = data[5];
    const int port = data[6] | (data[7] << 8);
    const size_t length = data[9];
    if (players + free > PLAYER_COUNT_MAX || port < 1 || data[8] > 1 || length > DISCOVERY_NAME_MAX) return false;
    for (size_t i = 0; i < length; ++i)
        if (data[NAME_AT + i] < 32 || data[NAME_AT + i] >= 127) return false;
    if (!zeroFrom(data, NAME_AT + length)) return false;
    a.players = players;
    a.free = free;
    a.port = port;
    a.password = data[8] == 1;
    a.name.assign(reinterpret_cast<const char*>(data + NAME_AT), length);
    return true;
}

// An answer costs 1000 thousandths and each millisecond earns DISCOVERY_ANSWERS_PER_SECOND of
// them. At a rate of 5, a full budget of 5000 allows five at once, then one every 200 ms.
bool takeAnswer(AnswerBudget& budget, uint32_t nowMs) {
    constexpr int32_t FULL = DISCOVERY_ANSWERS_PER_SECOND * 1000;
    if (!budget.started) {
        budget = AnswerBudget{true, nowMs, FULL};
    } else {
        // At most a second's worth is added, so that neither a long quiet
        // spell nor a clock that wrapped can overflow it.
        const uint32_t since = nowMs - budget.at;
        const int64_t added = static_cast<int64_t>(since < 1000 ? since : 1000) * DISCOVERY_ANSWERS_PER_SECOND;
        budget.thousandths = static_cast<int32_t>(std::min<int64_t>(FULL, budget.thousandths + added));
        budget.at = nowMs;
    }
    if (budget.thousandths < 1000) return false;
    budget.thousandths -= 1000;
    return true;
}

DiscoveryTarget discoveryTarget(int port) {
    DiscoveryTarget t{};
    t.host = ENET_HOST_BROADCAST;
    t.ports[0] = port;
    t.portCount = 1;
    if (port != NET_DEFAULT_PORT) t.ports[t.portCount++] = NET_DEFAULT_PORT;
    if (const char* v = std::getenv("VORTELING_DISCOVERY")) {
        std::string name = v;
        const size_t colon = name.rfind(':');
        if (colon != std::string::npos) {
            const long p = std::strtol(name.c_str() + colon + 1, nullptr, 10);
            if (p >= 1 && p <= 65535) {
                t.ports[0] = static_cast<int>(p);
                t.portCount = 1;
            }
            name.resize(colon);
        }
        ENetAddress a;
        // Numbers only: a name would be looked up on the network.
        // Anything else asks this machine alone.
        t.host = enet_address_set_host_ip(&a, name.c_str()) == 0 ? a.host : ENET_HOST_TO_NET_32(0x7F000001u);
    }
    if (netLoopbackOnly() && !isLoopbackHost(t.host)) t.host = ENET_HOST_TO_NET_32(0x7F000001u);
    return t;
}

void discoveryPoll(uint32_t now, int port) {
    if (querySocket == ENET_SOCKET_NULL) {
        openSocket(discoveryTarget(port));
        if (querySocket == ENET_SOCKET_NULL) return;
        queried = false;
    }
    if (!queried || now - lastQuery >= DISCOVERY_EVERY_MS) {
        sendQueries(discoveryTarget(port));
        lastQuery = now;
        queried = true;
    }
    for (int n = 0; n < READS_PER_POLL; ++n) {
        // Twice the packet size, so an overlong datagram shows a wrong length and is refused, not
        // cut to a valid one.
        uint8_t data[DISCOVERY_PACKET_SIZE * 2];
        ENetBuffer buffer;
        buffer.data = data;
        buffer.dataLength = sizeof data;
        ENetAddress from;
        const int got = enet_socket_receive(querySocket, &from, &buffer, 1);
        if (got == 0) break;
        // A failed read uses up one of the turns but does not keep answers queued behind it from
        // being read.
        if (got < 0) continue;
        DiscoveryAnswer answer;
        if (!decodeDiscoveryAnswer(data, static_cast<size_t>(got), answer)) continue;
        if (netLoopbackOnly() && !isLoopbackHost(from.host)) continue;
        heard(from, answer, now);
    }
    for (size_t i = 0; i < games.size();) {
        if (now - games[i].heardAt > DISCOVERY_FORGET_MS)
            games.erase(games.begin() + static_cast<long>(i));
        else
            ++i;
    }
}

// A second call in a row changes nothing, so the menu can call it every frame. ENet is shut down
// here only if openSocket started it.
void discoveryStop() {
    if (querySocket != ENET_SOCKET_NULL) enet_socket_destroy(querySocket);
    querySocket = ENET_SOCKET_NULL;
    games.clear();
    queried = false;
    if (enetStarted) enet_deinitialize();
    enetStarted = false;
}

const std::vector<DiscoveredGame>& discoveredGames() { return games; }

bool isLoopbackHost(uint32_t host) { return (ENET_NET_TO_HOST_32(host) >> 24) == 127; }
