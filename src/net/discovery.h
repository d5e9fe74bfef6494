// Finding the games hosted on the local network. A machine looking for games
// sends a small query to the game port of every machine at once (to the
// broadcast address, or to the address VORTELING_DISCOVERY names); a host in
// its lobby answers each query with its name, players, free places and port.
// Query and answer are of one fixed size, so that an answer is never larger
// than what asked for it, and a host answers at most
// DISCOVERY_ANSWERS_PER_SECOND of them a second.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t DISCOVERY_PACKET_SIZE = 64;
constexpr size_t DISCOVERY_NAME_MAX = 32;
constexpr int DISCOVERY_ANSWERS_PER_SECOND = 20;
constexpr uint32_t DISCOVERY_EVERY_MS = 1000;   // a new query this often
constexpr uint32_t DISCOVERY_FORGET_MS = 3500;  // a game not heard from this long leaves the list
constexpr int DISCOVERY_LIST_MAX = 5;           // games listed at once

// What a host tells about its game.
struct DiscoveryAnswer {
    std::string name;  // the host machine's name, printable ASCII, at most DISCOVERY_NAME_MAX
    int players = 0;   // human players in the lobby
    int free = 0;      // player places still free
    int port = 0;      // the game port
    bool password = false;
};

// The byte forms. Every query is the same DISCOVERY_PACKET_SIZE bytes; an
// answer that decodes has every field within its range. A name longer than
// DISCOVERY_NAME_MAX is cut, unprintable bytes become '?'.
size_t encodeDiscoveryQuery(uint8_t out[DISCOVERY_PACKET_SIZE]);
bool isDiscoveryQuery(const uint8_t* data, size_t size);
size_t encodeDiscoveryAnswer(const DiscoveryAnswer& answer, uint8_t out[DISCOVERY_PACKET_SIZE]);
bool decodeDiscoveryAnswer(const uint8_t* data, size_t size, DiscoveryAnswer& answer);

// What the host may still answer: DISCOVERY_ANSWERS_PER_SECOND at once, and
// as many more a second as time goes on, never more saved up than that.
struct AnswerBudget {
    bool started = false;
    uint32_t at = 0;           // when it was last topped up
    int32_t thousandths = 0;   // answers left, in thousandths of an answer
};
// True, and counted, when one more answer is within the budget.
bool takeAnswer(AnswerBudget& budget, uint32_t nowMs);

// Where queries go. VORTELING_DISCOVERY="ADDRESS[:PORT]" names the address
// (and then the one port); without it the broadcast address 255.255.255.255,
// on `port` and, if another, the default game port. With
// VORTELING_NET_LOOPBACK_ONLY set, an address outside 127.0.0.0/8 is replaced
// by 127.0.0.1. Addresses in network byte order, as ENet keeps them.
struct DiscoveryTarget {
    uint32_t host;
    int ports[2];
    int portCount;
};
DiscoveryTarget discoveryTarget(int port);

// Whether an IPv4 address in network byte order lies in 127.0.0.0/8.
bool isLoopbackHost(uint32_t host);

// A game heard of.
struct DiscoveredGame {
    DiscoveryAnswer answer;
    std::string address;  // the host's address as it answered, with its port: what to join
    uint32_t heardAt = 0;
};

// The looking side, run from the network page once a frame: opens its socket
// the first time, sends a query every DISCOVERY_EVERY_MS to the ports of
// discoveryTarget(port), takes in the answers (a bounded number a call) and
// forgets the games that stopped answering.
void discoveryPoll(uint32_t nowMs, int port);
// Closes the socket and empties the list.
void discoveryStop();
// The games now known, in the order they were first heard.
const std::vector<DiscoveredGame>& discoveredGames();
