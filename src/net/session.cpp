#include "net/session.h"

#include <enet/enet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <SDL/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>

#include "core/dirty.h"
#include "core/input.h"
#include "core/random.h"
#include "core/state.h"
#include "match/hash.h"
#include "match/round.h"
#include "net/discovery.h"
#include "net/message.h"
#include "replay/keep.h"
#include "players/player.h"
#include "players/smart_cpu.h"
#include "render/marks.h"
#include "render/text.h"
#include "shell/input.h"
#include "shell/pause.h"

std::string netStatus;
uint32_t netTicksRun = 0;
uint32_t netStalledPasses = 0;

namespace {

constexpr int RING = 64;               // intents kept per machine, by tick
constexpr int HASH_RING = 16;          // hashes kept per machine
constexpr uint32_t NO_TICK = 0xFFFFFFFFu;
constexpr uint32_t PING_LOBBY_MS = 100;
constexpr uint32_t PING_MAX_MS = 1000;  // an echo later than this (or of no ping sent) counts for nothing
constexpr int PINGS_KEPT = 16;          // pings whose echo is still awaited
constexpr uint32_t JOIN_MS = 12000;     // a join may take this long, connecting again as often as it needs
constexpr uint32_t CONNECT_TRY_MS = 3000;
constexpr uint32_t CLOSE_MS = 1000;    // time given to last messages before the socket closes:
                                       // a lost goodbye on a slow line is sent again within it
constexpr uint32_t HALF_OPEN_MS = 4000;  // a connection that has not completed its handshake by then is reclaimed:
                                         // the library answers a connect at 0, 0.5, 1.5 and 3.5 s, and on a slow
                                         // lossy line the first answers or their acknowledgements may be lost
constexpr uint32_t CHALLENGE_MS = HALF_OPEN_MS + 1000;  // a joiner connected this long and never challenged has
                                                        // been forgotten by the host: it connects again
constexpr uint32_t HELLO_MS = 8000;      // a connection that has not said hello by then is reclaimed (a lossy
                                         // line may take a few resends of the challenge and the hello)
constexpr size_t PEERS = 24;             // connection places of a host: more than machines, for the newcomers
constexpr size_t PEERS_PER_ADDRESS = 8;  // a household behind one address, with its connects tried again
constexpr uint32_t LINK_TIMEOUT_MIN_MS = 10000;  // the library's patience with an unacknowledged control message
constexpr uint32_t LINK_TIMEOUT_MAX_MS = 20000;
constexpr size_t QUEUE_CAP = 64;         // messages the library may hold for one peer (an honest one: a few)
constexpr size_t WAITING_DATA_MAX = 64 * 1024;
constexpr int BUDGET_CAP = 10;         // ticks a stalled match may owe itself
constexpr int TICKS_PER_PASS = 2;
constexpr int RTT_SAMPLES = 16;
constexpr int START_SAMPLES = 10;      // round trips measured before a scripted start
constexpr uint32_t STATUS_MS = 4000;   // how long a passing message stays on screen in play
// Liveness by progress: a machine that keeps the match waiting runs up a
// debt (the time waited on it), which pays itself off at a quarter of the
// time the match does not wait for it.
constexpr uint32_t NOTICE_MS = 1000;      // everyone is told which machine keeps them waiting
constexpr uint32_t HANDOVER_MS = 2500;    // the host hands it to the CPU
constexpr uint32_t HOST_WAIT_MS = 6000;   // a joiner gives up on a host that keeps it waiting
constexpr uint32_t WAIT_STEP_MAX_MS = 100;
constexpr uint32_t PAY_OFF = 4;
constexpr uint32_t HOST_PAY_OFF = 2;  // a joiner bears with its host longer: the host is the match
constexpr int LOSSY_PERCENT = 5;      // pings lost beyond this: the line is lossy
constexpr uint32_t QUIET_MS = 1000;       // no datagram for this long: the machine is silent
constexpr uint32_t IDLE_MS = 1000;        // no new intents for this long: the machine is mute

enum Phase { OFF, CONNECTING, HELLO_SENT, LOBBY, RUNNING, CLOSING };

struct Intent {
    uint32_t tick = NO_TICK;
    uint8_t intents[PLAYER_COUNT_MAX] = {};
    uint8_t flags = 0;
};

struct Hashed {
    uint32_t tick = NO_TICK;
    uint64_t hash = 0;
};

struct Machine {
    bool used = false;
    ENetPeer* peer = nullptr;  // host: the joiner's peer; joiner: the host's peer in slot 0
    int humans = 0;
    uint32_t lastHeard = 0;    // any datagram
    uint32_t rtt[RTT_SAMPLES] = {};
    int rttCount = 0;
    int pingsSent = 0;
    uint32_t pings[PINGS_KEPT] = {};  // stamps of pings sent and not yet echoed (0: none)
    uint32_t lastInput = NO_TICK;   // last tick of intents received without a gap
    uint32_t lastInputAt = 0;       // when that grew
    uint32_t handover = NO_TICK;    // from this tick on its players are CPU players
    bool inMatch = false;
    int width = 1;                  // bytes of intents a tick: its slots, at least one
    // Host, for a joiner: up to which tick it holds each machine's intents.
    // Joiner, in slot 0: up to which tick the host holds this machine's.
    uint32_t acked[NET_MACHINES_MAX] = {};
    uint32_t waitDebt = 0;          // ms the match has waited on it, paid off slowly
    bool noticed = false;
    uint8_t noticeReason = 0;  // what everyone was told of it: the hand-over says the same
    Intent ring[RING];
    Hashed hashes[HASH_RING];
};

// A connection place of the host, whatever machine (if any) it becomes.
struct Place {
    uint32_t connectID = 0;
    uint32_t since = 0;
    uint64_t challenge = 0;
    uint32_t leavingSince = 0;  // 0: not being sent away
    uint8_t leavingReason = 0;  // what it is told as it goes
};

struct Session {
    Phase phase = OFF;
    bool host = false;
    ENetHost* enet = nullptr;
    int port = 0;
    int humans = 1;
    int startWhen = 0;
    std::string password;
    int self = 0;                // this machine's number: 0 the host, 1..3 joiners
    Machine machines[NET_MACHINES_MAX];
    Place places[PEERS];
    uint32_t phaseSince = 0;
    uint32_t lastPing = 0;
    std::string address;
    ENetAddress target{};        // joiner: the host
    bool challenged = false;     // joiner: the host has asked this connection for its hello
    // The match.
    uint32_t tick = 0;           // the next tick to run
    int delay = 1;
    int budget = 0;
    uint8_t slotOwner[PLAYER_COUNT_MAX] = {};
    SlotControllers controllers;  // who plays each slot: this machine's own players at its devices
    Settings saved{};            // this machine's own settings, given back after the match
    bool savedValid = false;
    uint32_t perturbAt = NO_TICK;  // a test hook: this machine's state goes wrong at that tick
    bool pauseWanted = false;
    uint32_t matchStart = 0;
    bool paused = false;
    uint32_t roundStart = 0;     // the first tick of the round being played
    bool hasPassword = false;    // host: a joiner must bring a password
    uint32_t lastJudged = 0;
    uint32_t hostDebt = 0;       // joiner: ms the match waited on the host
    uint32_t hostTick = 0;       // joiner: the host's tick in its latest frame
    uint32_t hostTickAt = 0;     // and when that frame came
    // Datagrams this machine wrote itself (the frames), beside the library's.
    uint64_t rawSent = 0;
    uint32_t rawSentCount = 0;
};

Session s;
bool enetReady = false;
uint32_t statusAt = 0;
bool statusSticky = false;  // a message that stays on the menu until the next one

uint32_t nowMs() { return SDL_GetTicks(); }

// Milliseconds from `since` to `now`; 0 when `since` is the later one.
uint32_t elapsed(uint32_t now, uint32_t since) {
    const int32_t d = static_cast<int32_t>(now - since);
    return d > 0 ? static_cast<uint32_t>(d) : 0;
}

// A message for the window and standard output; `log`, when given, is the
// longer form for standard output (the window shows only what fits two lines).
void say(const std::string& text, bool sticky, const std::string& log = std::string()) {
    netStatus = text;
    statusAt = nowMs();
    statusSticky = sticky;
    std::printf("%s\n", (log.empty() ? text : log).c_str());
    std::fflush(stdout);
}

bool loopbackOnly() { return netLoopbackOnly(); }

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

bool ensureEnet() {
    if (enetReady) return true;
    if (enet_initialize() != 0) return false;
    enetReady = true;
    return true;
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

// --- sending ---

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
void broadcast(const NetMessage& msg, int except = -1) {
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

const char* reasonText(int reason) {
    switch (reason) {
    case REASON_LEFT: return "opuscil gre";
    case REASON_SILENT: return "nie odpowiada";
    case REASON_MUTE: return "nie przysyla ruchow";
    case REASON_SLOW: return "nie nadaza";
    case REASON_DESYNC: return "ma inny stan gry";
    case REASON_BROKEN: return "przyslal bledna wiadomosc";
    case REASON_HOARD: return "nie potwierdza wiadomosci";
    case REASON_HOST_ENDED: return "zakonczyl gre";
    default: return "odlaczyl sie";
    }
}

// Ends the session on this machine; the socket stays a moment for the last messages.
void closeSession() {
    if (s.phase == OFF || s.phase == CLOSING) return;
    if (s.enet) {
        const uint8_t why = s.host ? REASON_HOST_ENDED : REASON_LEFT;
        for (int m = 0; m < NET_MACHINES_MAX; ++m)
            if (s.machines[m].used && s.machines[m].peer) enet_peer_disconnect_later(s.machines[m].peer, why);
        enet_host_flush(s.enet);
    }
    s.phase = CLOSING;
    s.phaseSince = nowMs();
}

void destroySocket() {
    if (s.enet) enet_host_destroy(s.enet);
    s.enet = nullptr;
    s = Session{};
}

void printTraffic() {
    if (!s.enet || s.matchStart == 0) return;
    const uint32_t ms = nowMs() - s.matchStart;
    if (ms < 1000) return;
    const uint64_t sent = s.enet->totalSentData + s.rawSent;
    const uint64_t sentCount = s.enet->totalSentPackets + s.rawSentCount;
    std::printf("Siec: wyslano %u B/s w %u datagramach/s, odebrano %u B/s w %u datagramach/s, %u taktow w %u ms, "
                "%u przestojow, opoznienie %d\n",
                static_cast<unsigned>(sent * 1000 / ms), static_cast<unsigned>(sentCount * 1000 / ms),
                static_cast<unsigned>(static_cast<uint64_t>(s.enet->totalReceivedData) * 1000 / ms),
                static_cast<unsigned>(static_cast<uint64_t>(s.enet->totalReceivedPackets) * 1000 / ms),
                static_cast<unsigned>(netTicksRun), static_cast<unsigned>(ms), static_cast<unsigned>(netStalledPasses),
                s.delay);
    std::fflush(stdout);
}

// The match ends on this machine: its own settings come back and the round
// goes on behind the menu as a demonstration.
void endMatch(const std::string& message) {
    if (s.phase == RUNNING) printTraffic();
    if (s.savedValid) {
        settings = s.saved;
        s.savedValid = false;
    }
    if (s.phase == RUNNING) {
        forcedCpuSlots = 0;
        for (int i = 0; i < activePlayerCount(); ++i) players[i].becomeCpu();
        menuActive = true;
        menuPage = MENU_MAIN;
        menuCursor = 0;
        idleFrames = 0;
        menuFullRedraw = true;
    }
    closeSession();
    if (!message.empty()) say(message, true);
}

// --- the lobby ---

void hostSendLobby() {
    NetMessage msg{};
    msg.kind = NET_LOBBY;
    msg.machines = static_cast<uint8_t>(netMachineCount());
    broadcast(msg);
}

void refuse(ENetPeer* peer, NetRefusal reason, int detail = -1) {
    NetMessage msg{};
    msg.kind = NET_REFUSE;
    msg.reason = reason;
    msg.detail = detail < 0 ? NET_NO_DETAIL : static_cast<uint8_t>(detail);
    sendTo(peer, msg);
    enet_peer_disconnect_later(peer, 0);
    if (Place* p = placeOf(peer)) p->leavingSince = nowMs() | 1u;
}

std::string refusalText(int reason, int detail) {
    switch (reason) {
    case REFUSE_ASSETS: {
        std::string text = "inne pliki gry niz u gospodarza";
        if (detail >= 0 && detail < NET_ASSET_GROUPS) text += std::string(" (") + netAssetGroupName(detail) + ")";
        return text;
    }
    case REFUSE_FULL: return "brak miejsca w grze";
    case REFUSE_STARTED: return "gra juz trwa";
    case REFUSE_PASSWORD: return "zle haslo";
    default: return "nieznany powod";
    }
}

// The same for every password of one length, however early it differs.
bool sameProof(uint64_t a, uint64_t b) {
    volatile uint64_t diff = a ^ b;
    return diff == 0;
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

// --- the match ---

void resetCarryOver() {
    // What a round start leaves as it was: the same on every machine only
    // when every machine starts from the same values.
    for (Player& p : players) {
        p.animTicks = 0;
        p.autofireTimer = p.noBombsTimer = p.ghostTimer = p.keySwapTimer = 0;
        p.inputFire = false;
        p.warning.active = false;
        p.wins = p.losses = 0;
    }
    // The smart CPU's plans and its shared search budget, left by the
    // demonstration, differ from machine to machine.
    smartCpuForget();
}

void beginMatch(const NetMessage& start) {
    s.saved = settings;
    s.savedValid = true;
    applyNetSettingsFields(start.settings, settings);
    std::memcpy(s.slotOwner, start.slotOwner, sizeof s.slotOwner);
    s.controllers = networkControllers(settings, s.slotOwner, s.self);
    s.delay = start.delay;
    s.tick = 0;
    // The host started its clock when it sent the start, half a round trip
    // ago: a joiner owes itself those ticks, so that both clocks run level
    // and neither keeps waiting for the other's intents.
    s.budget = s.host ? 0 : static_cast<int>((medianRtt(s.machines[0]) / 2 + TICK_MS / 2) / TICK_MS);
    if (s.budget > BUDGET_CAP) s.budget = BUDGET_CAP;
    s.paused = false;
    s.pauseWanted = false;
    const uint32_t now = nowMs();
    for (int m = 0; m < NET_MACHINES_MAX; ++m) {
        Machine& mc = s.machines[m];
        mc.inMatch = m < start.machines;
        mc.lastInput = static_cast<uint32_t>(s.delay) - 1;  // the first ticks run without intents
        mc.lastInputAt = now;
        mc.handover = NO_TICK;
        mc.waitDebt = 0;
        mc.noticed = false;
        for (uint32_t& a : mc.acked) a = static_cast<uint32_t>(s.delay) - 1;
        for (Intent& i : mc.ring) i = Intent{};
        for (Hashed& h : mc.hashes) h = Hashed{};
        mc.lastHeard = now;
        mc.width = 0;
        for (uint8_t owner : s.slotOwner) mc.width += owner == m ? 1 : 0;
        if (mc.width == 0) mc.width = 1;
    }
    s.lastJudged = now;
    s.hostDebt = 0;
    s.hostTick = 0;
    s.hostTickAt = 0;
    netTicksRun = 0;
    netStalledPasses = 0;
    const char* perturb = std::getenv("VORTELING_NET_DESYNC_AT");
    s.perturbAt = perturb ? static_cast<uint32_t>(std::strtoul(perturb, nullptr, 10)) : NO_TICK;

    seedGameRandom(start.seed);
    forcedCpuSlots = 0;
    resetCarryOver();
    // Every machine keeps the match; the slots of the other machines are theirs.
    uint8_t remote = 0;
    for (int slot = 0; slot < PLAYER_COUNT_MAX; ++slot)
        if (s.slotOwner[slot] != s.self) remote |= static_cast<uint8_t>(1u << slot);
    startKeptMatch(remote);
    s.roundStart = 0;
    menuActive = false;
    s.phase = RUNNING;
    s.matchStart = now;
    s.rawSent = 0;
    s.rawSentCount = 0;
    if (s.enet) {
        s.enet->totalSentData = s.enet->totalReceivedData = 0;
        s.enet->totalSentPackets = s.enet->totalReceivedPackets = 0;
    }
    char text[96];
    std::snprintf(text, sizeof text, "Start gry: %d komputery, %d graczy, opoznienie %d taktow", start.machines,
                  settings.playerCount, s.delay);
    say(text, false);
}

// This machine's human players' intents now, in slot order, read from the
// same devices as local play reads: the keys and pads of player 1 drive this
// machine's first player, those of player 2 its second, and so on.
void localIntents(uint8_t out[PLAYER_COUNT_MAX], bool& nextRound) {
    InputFrame mine{};
    buildInputFrame(s.controllers, mine);
    nextRound = mine.nextRound;
    std::memcpy(out, mine.intents, PLAYER_COUNT_MAX);
}

// Keeps a machine's intents for one tick. They come again in every frame
// until acknowledged, and out of order; a tick beyond what an honest machine
// can have sent yet is ignored.
void storeIntent(int machine, uint32_t tick, const uint8_t intents[PLAYER_COUNT_MAX], uint8_t flags) {
    Machine& mc = s.machines[machine];
    if (tick < s.tick || tick <= mc.lastInput || tick >= mc.handover) return;
    if (tick >= s.tick + RING) return;
    Intent& in = mc.ring[tick % RING];
    if (in.tick == tick) return;
    in.tick = tick;
    std::memcpy(in.intents, intents, sizeof in.intents);
    in.flags = flags;
    // lastInput: the end of the unbroken run of ticks received.
    const uint32_t before = mc.lastInput;
    while (mc.ring[(mc.lastInput + 1) % RING].tick == mc.lastInput + 1) ++mc.lastInput;
    if (mc.lastInput != before) mc.lastInputAt = nowMs();
}

// The slot of machine m's k-th player, or -1.
int slotOf(int machine, int k) {
    for (int slot = 0; slot < PLAYER_COUNT_MAX; ++slot)
        if (s.slotOwner[slot] == machine && k-- == 0) return slot;
    return -1;
}

// Machine m's intents from `from` on, as far as they are held, into a frame.
void addRun(NetMessage& frame, int machine, uint32_t from, uint32_t last) {
    const Machine& mc = s.machines[machine];
    // Only ticks the frame's own tick can name.
    const uint32_t lowest = frame.tick >= 128 ? frame.tick - 128 : 0;
    if (from < lowest) from = lowest;
    if (last == NO_TICK || from > last) return;
    if (last - from + 1 > static_cast<uint32_t>(NET_RUN_MAX)) last = from + NET_RUN_MAX - 1;
    if (static_cast<int32_t>(from - frame.tick) > 127) return;
    NetRun& run = frame.runs[machine];
    run = NetRun{};
    run.first = from;
    run.width = static_cast<uint8_t>(mc.width);
    for (uint32_t t = from; t <= last; ++t) {
        const Intent& in = mc.ring[t % RING];
        if (in.tick != t) break;
        const int i = static_cast<int>(t - from);
        for (int k = 0; k < mc.width; ++k) {
            const int slot = slotOf(machine, k);
            run.intents[i][k] = slot >= 0 ? in.intents[slot] : 0;
        }
        run.flags[i] = in.flags;
        run.count = static_cast<uint8_t>(i + 1);
    }
    if (run.count > 0)
        frame.runMask |= static_cast<uint8_t>(1u << machine);
    else
        run = NetRun{};
}

// An acknowledgement a frame can carry (within 128 ticks of its tick).
void addAck(NetMessage& frame, int machine, uint32_t ack) {
    const int32_t d = static_cast<int32_t>(ack - frame.tick);
    if (d < -128 || d > 127) return;
    frame.ackMask |= static_cast<uint8_t>(1u << machine);
    frame.acks[machine] = ack;
}

// Once a pass, one datagram to each machine this one talks to: its tick,
// what it holds of the other's intents, and every intent the other has not
// acknowledged yet. A lost frame costs nothing but itself: the next one
// carries the same and more.
void sendFrames() {
    if (s.phase != RUNNING) return;
    if (!s.host) {
        NetMessage frame{};
        frame.kind = NET_FRAME;
        frame.tick = s.tick;
        for (int m = 0; m < NET_MACHINES_MAX; ++m)
            if (m != s.self && s.machines[m].inMatch) addAck(frame, m, s.machines[m].lastInput);
        Machine& host = s.machines[0];
        addRun(frame, s.self, host.acked[s.self] + 1, s.machines[s.self].lastInput);
        sendRaw(host.peer, frame);
        return;
    }
    for (int to = 1; to < NET_MACHINES_MAX; ++to) {
        Machine& dest = s.machines[to];
        if (!dest.used || !dest.peer || !dest.inMatch || dest.handover != NO_TICK) continue;
        NetMessage frame{};
        frame.kind = NET_FRAME;
        frame.tick = s.tick;
        addAck(frame, to, dest.lastInput);
        for (int m = 0; m < NET_MACHINES_MAX; ++m) {
            const Machine& mc = s.machines[m];
            if (m == to || !mc.inMatch) continue;
            // A machine handed to the CPU still owes the others its ticks before the handover.
            uint32_t last = mc.lastInput;
            if (mc.handover != NO_TICK && mc.handover > 0 && last >= mc.handover) last = mc.handover - 1;
            addRun(frame, m, dest.acked[m] + 1, last);
        }
        sendRaw(dest.peer, frame);
    }
}

// Whether machine m's intents for the next tick are here (or not needed).
bool haveIntents(int m) {
    const uint32_t t = s.tick;
    const Machine& mc = s.machines[m];
    if (t < static_cast<uint32_t>(s.delay) || !mc.inMatch || mc.handover <= t) return true;
    return mc.ring[t % RING].tick == t;
}

bool tickReady() {
    for (int m = 0; m < NET_MACHINES_MAX; ++m)
        if (!haveIntents(m)) return false;
    return true;
}

void sendHash(uint32_t tick, uint64_t hash);
void checkHashes(uint32_t tick);
void dropJoiner(int m, uint8_t reason);

void handOver(int machine, uint32_t tick) {
    Machine& mc = s.machines[machine];
    if (mc.handover != NO_TICK) return;
    mc.handover = tick;
}

void runTick() {
    const uint32_t t = s.tick;
    // This machine's intents for a later tick.
    uint8_t mine[PLAYER_COUNT_MAX];
    bool nextRound = false;
    localIntents(mine, nextRound);
    uint8_t mineFlags = 0;
    if (nextRound) mineFlags |= NET_FLAG_NEXT_ROUND;
    if (s.pauseWanted) mineFlags |= NET_FLAG_PAUSE;
    s.pauseWanted = false;
    storeIntent(s.self, t + static_cast<uint32_t>(s.delay), mine, mineFlags);

    // What every machine sent for this tick, this one's own included.
    static_assert(NET_MACHINES_MAX <= PLAYER_COUNT_MAX, "a frame's sources name at most four machines");
    uint8_t sent[NET_MACHINES_MAX][PLAYER_COUNT_MAX] = {};
    uint8_t flags = 0;
    for (int m = 0; m < NET_MACHINES_MAX; ++m) {
        const Machine& mc = s.machines[m];
        if (!mc.inMatch) continue;
        if (mc.handover == t) {
            for (int slot = 0; slot < PLAYER_COUNT_MAX; ++slot) {
                if (s.slotOwner[slot] != m) continue;
                forcedCpuSlots |= static_cast<uint8_t>(1u << slot);
                s.controllers.slots[slot] = cpuController(settings);
                if (slot < activePlayerCount()) players[slot].becomeCpu();
            }
        }
        if (mc.handover <= t || t < static_cast<uint32_t>(s.delay)) continue;
        const Intent& in = mc.ring[t % RING];
        flags |= in.flags;
        std::memcpy(sent[m], in.intents, PLAYER_COUNT_MAX);
    }
    InputSources sources;
    sources.machines = sent;
    sources.localMachine = s.self;
    sources.nextRound = (flags & NET_FLAG_NEXT_ROUND) != 0;
    const InputFrame frame = inputFrameFrom(s.controllers, sources);
    if (flags & NET_FLAG_PAUSE) {
        s.paused = !s.paused;
        invalidateRect(0, 0, SCREEN_W, SCREEN_H);
    }
    inputFrame = frame;
    const bool wasActive = roundActive;
    if (!s.paused) gameTick();
    if (!wasActive && roundActive) s.roundStart = t;
    if (wasActive && !roundActive) {
        // Every machine prints the same line, at the same tick.
        std::printf("Koniec rundy w takcie %u, stan %016llx\n", static_cast<unsigned>(t),
                    static_cast<unsigned long long>(matchStateHash()));
        std::fflush(stdout);
    }
    if (t == s.perturbAt) gameRandomState.state ^= 0x9e3779b97f4a7c15ULL;
    ++s.tick;
    ++netTicksRun;
    if (t % NET_HASH_EVERY == NET_HASH_EVERY - 1) {
        uint64_t h = matchStateHash();
        h ^= s.paused ? 0x70617573ULL : 0;
        Hashed& mineHash = s.machines[s.self].hashes[(t / NET_HASH_EVERY) % HASH_RING];
        mineHash.tick = t;
        mineHash.hash = h;
        sendHash(t, h);
        checkHashes(t);
    }
}

void sendHash(uint32_t tick, uint64_t hash) {
    NetMessage msg{};
    msg.kind = NET_HASH;
    msg.machine = static_cast<uint8_t>(s.self);
    msg.tick = tick;
    msg.hash = hash;
    sendAll(msg);
}

// A joiner whose state differs from the host's: it leaves, the others play on.
void joinerDesync(uint32_t tick) {
    if (s.phase != RUNNING) return;
    NetMessage msg{};
    msg.kind = NET_DESYNC;
    msg.tick = tick;
    sendAll(msg);
    std::printf("Rozsynchronizowanie w takcie %u\n", static_cast<unsigned>(tick));
    endMatch("Rozsynchronizowanie: stan gry inny niz u gospodarza");
}

// Compares this machine's hash of a tick with those that have come in. The
// host is the judge: a joiner whose hash differs from the host's leaves; a
// joiner only compares with the host's.
void checkHashes(uint32_t tick) {
    const Hashed& mine = s.machines[s.self].hashes[(tick / NET_HASH_EVERY) % HASH_RING];
    if (mine.tick != tick) return;
    for (int m = 0; m < NET_MACHINES_MAX && s.phase == RUNNING; ++m) {
        if (m == s.self || !s.machines[m].inMatch || s.machines[m].handover != NO_TICK) continue;
        if (!s.host && m != 0) continue;
        const Hashed& theirs = s.machines[m].hashes[(tick / NET_HASH_EVERY) % HASH_RING];
        if (theirs.tick != tick || theirs.hash == mine.hash) continue;
        if (s.host) {
            std::printf("Rozsynchronizowanie komputera %d w takcie %u\n", m + 1, static_cast<unsigned>(tick));
            dropJoiner(m, REASON_DESYNC);
        } else {
            joinerDesync(tick);
        }
    }
}

// --- messages in ---

void dropJoiner(int m, uint8_t reason) {
    Machine& mc = s.machines[m];
    if (!mc.used || m == 0) return;
    sendAway(mc.peer, reason);
    mc.peer = nullptr;
    char text[128];
    if (s.phase == RUNNING && mc.inMatch && mc.handover == NO_TICK) {
        const uint32_t from = mc.lastInput + 1;
        handOver(m, from);
        NetMessage msg{};
        msg.kind = NET_HANDOVER;
        msg.machine = static_cast<uint8_t>(m);
        msg.tick = from;
        msg.reason = reason;
        broadcast(msg, m);
        std::snprintf(text, sizeof text, "Komputer %d %s: jego graczy prowadzi CPU od taktu %u", m + 1,
                      reasonText(reason), static_cast<unsigned>(from));
        char shown[96];
        std::snprintf(shown, sizeof shown, "Komputer %d %s: graczy przejmuje CPU", m + 1, reasonText(reason));
        mc.used = false;
        say(shown, false, text);
        return;
    }
    mc.used = false;
    if (s.phase == LOBBY) {
        std::snprintf(text, sizeof text, "Komputer %d %s", m + 1, reasonText(reason));
        say(text, true);
        hostSendLobby();
    }
}

// A frame from machine `from` (the host's joiner, or a joiner's host).
void takeFrame(int from, const NetMessage& msg) {
    Machine& sender = s.machines[from];
    sender.lastHeard = nowMs();
    if (s.phase != RUNNING) return;
    if (!s.host && (s.hostTickAt == 0 || static_cast<int32_t>(msg.tick - s.hostTick) >= 0)) {
        s.hostTick = msg.tick;
        s.hostTickAt = sender.lastHeard | 1u;
    }
    // Acknowledgements only ever move on, and never beyond what was sent.
    for (int m = 0; m < NET_MACHINES_MAX; ++m) {
        if (!(msg.ackMask & (1u << m))) continue;
        const uint32_t ack = msg.acks[m];
        const uint32_t held = s.machines[m].lastInput;
        if (static_cast<int32_t>(ack - sender.acked[m]) > 0 && static_cast<int32_t>(ack - held) <= 0) sender.acked[m] = ack;
    }
    for (int m = 0; m < NET_MACHINES_MAX; ++m) {
        if (!(msg.runMask & (1u << m))) continue;
        // A joiner speaks only for itself; the host for everyone else.
        if (s.host ? m != from : m == s.self) continue;
        const Machine& owner = s.machines[m];
        const NetRun& run = msg.runs[m];
        if (!owner.inMatch || run.width != owner.width) continue;
        for (int i = 0; i < run.count; ++i) {
            uint8_t intents[PLAYER_COUNT_MAX] = {};
            for (int k = 0; k < run.width; ++k) {
                const int slot = slotOf(m, k);
                if (slot >= 0) intents[slot] = run.intents[i][k];
            }
            storeIntent(m, run.first + static_cast<uint32_t>(i), intents, run.flags[i]);
        }
    }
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

void hostReceive(ENetPeer* peer, const uint8_t* data, size_t size) {
    NetMessage msg;
    const int m = machineOfPeer(peer);
    if (!decodeNetMessage(data, size, msg)) {
        if (m > 0)
            dropJoiner(m, REASON_BROKEN);
        else
            enet_peer_reset(peer);
        return;
    }
    if (m < 0) {
        if (msg.kind == NET_HELLO) hostHello(peer, msg);
        return;
    }
    Machine& mc = s.machines[m];
    mc.lastHeard = nowMs();
    switch (msg.kind) {
    case NET_PING: {
        NetMessage pong = msg;
        pong.kind = NET_PONG;
        sendTo(peer, pong);
        break;
    }
    case NET_PONG:
        takePong(mc, msg.stamp);
        break;
    case NET_HASH:
        if (s.phase != RUNNING || msg.machine != m || msg.tick % NET_HASH_EVERY != NET_HASH_EVERY - 1) break;
        mc.hashes[(msg.tick / NET_HASH_EVERY) % HASH_RING] = Hashed{msg.tick, msg.hash};
        checkHashes(msg.tick);
        break;
    case NET_DESYNC:
        // A joiner that says it is out of step with the host has ended its
        // own match: it is the one that leaves, whatever it claims.
        if (s.phase == RUNNING) dropJoiner(m, REASON_DESYNC);
        break;
    case NET_LEAVE:
        dropJoiner(m, REASON_LEFT);
        break;
    case NET_HELLO:
        break;  // a second hello changes nothing
    default:
        dropJoiner(m, REASON_BROKEN);
        break;
    }
}

void joinerReceive(const uint8_t* data, size_t size) {
    NetMessage msg;
    Machine& host = s.machines[0];
    if (!decodeNetMessage(data, size, msg)) {
        endMatch("Bledna wiadomosc od gospodarza");
        return;
    }
    host.lastHeard = nowMs();
    switch (msg.kind) {
    case NET_CHALLENGE: {
        if (s.phase != HELLO_SENT) break;
        s.challenged = true;
        NetMessage hello{};
        hello.kind = NET_HELLO;
        hello.humans = static_cast<uint8_t>(s.humans);
        assetFacts(hello.assets);
        hello.proof = netPasswordProof(s.password, msg.proof);
        sendTo(host.peer, hello);
        break;
    }
    case NET_WELCOME: {
        if (s.phase != HELLO_SENT && s.phase != LOBBY) break;
        const int differs = assetDifference(msg.assets);
        if (differs >= 0) {
            endMatch("Odmowa: " + refusalText(REFUSE_ASSETS, differs));
            break;
        }
        s.self = msg.machine;
        if (s.phase == HELLO_SENT) say("Dolaczono do gry, czekam na start", true);
        s.phase = LOBBY;
        break;
    }
    case NET_REFUSE:
        endMatch("Odmowa: " + refusalText(msg.reason, msg.detail == NET_NO_DETAIL ? -1 : msg.detail));
        break;
    case NET_LOBBY:
        for (int m = 1; m < NET_MACHINES_MAX; ++m) s.machines[m].used = m < msg.machines;
        break;
    case NET_PING: {
        NetMessage pong = msg;
        pong.kind = NET_PONG;
        sendTo(host.peer, pong);
        break;
    }
    case NET_PONG:
        takePong(host, msg.stamp);
        break;
    case NET_START: {
        if (s.phase != LOBBY) break;
        uint16_t counts[NET_ASSET_SERIES];
        assetCounts(counts);
        if (std::memcmp(counts, msg.assetCounts, sizeof counts) != 0) {
            endMatch("Odmowa: " + refusalText(REFUSE_ASSETS, -1));
            break;
        }
        beginMatch(msg);
        break;
    }
    case NET_HANDOVER: {
        if (s.phase != RUNNING || msg.machine == s.self) break;
        if (msg.tick < s.tick) {  // too late to switch with the others
            endMatch("Bledna wiadomosc od gospodarza");
            break;
        }
        handOver(msg.machine, msg.tick);
        char text[128];
        std::snprintf(text, sizeof text, "Komputer %d %s: jego graczy prowadzi CPU od taktu %u", msg.machine + 1,
                      reasonText(msg.reason), static_cast<unsigned>(msg.tick));
        char shown[96];
        std::snprintf(shown, sizeof shown, "Komputer %d %s: graczy przejmuje CPU", msg.machine + 1,
                      reasonText(msg.reason));
        say(shown, false, text);
        break;
    }
    case NET_NOTICE: {
        if (s.phase != RUNNING) break;
        char text[128];
        if (msg.machine == s.self)
            std::snprintf(text, sizeof text, "Ten komputer wstrzymuje gre: %s", reasonText(msg.reason));
        else
            std::snprintf(text, sizeof text, "Komputer %d wstrzymuje gre: %s", msg.machine + 1, reasonText(msg.reason));
        say(text, false);
        break;
    }
    case NET_HASH:
        if (s.phase != RUNNING || msg.machine != 0) break;
        host.hashes[(msg.tick / NET_HASH_EVERY) % HASH_RING] = Hashed{msg.tick, msg.hash};
        checkHashes(msg.tick);
        break;
    case NET_LEAVE:
        endMatch(s.phase == RUNNING ? "Gospodarz zakonczyl gre" : "Gospodarz zamknal gre");
        break;
    default:
        endMatch("Bledna wiadomosc od gospodarza");
        break;
    }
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
        if (machineOfPeer(p) >= 0) continue;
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

// Liveness by progress: who keeps this machine's match waiting, for how long.
void judgeWaits(bool waited) {
    const uint32_t now = nowMs();
    uint32_t step = elapsed(now, s.lastJudged);
    s.lastJudged = now;
    if (step > WAIT_STEP_MAX_MS) step = WAIT_STEP_MAX_MS;
    if (!s.host) {
        if (waited)
            s.hostDebt += step;
        else
            s.hostDebt -= s.hostDebt < step / HOST_PAY_OFF ? s.hostDebt : step / HOST_PAY_OFF;
        if (s.hostDebt >= HOST_WAIT_MS) {
            const Machine& host = s.machines[0];
            if (elapsed(now, host.lastHeard) > QUIET_MS)
                endMatch("Utracono polaczenie z gospodarzem");
            else
                endMatch(std::string("Gospodarz ") + (elapsed(now, host.lastInputAt) > IDLE_MS ? "nie przysyla ruchow" : "nie nadaza"));
        }
        return;
    }
    for (int m = 1; m < NET_MACHINES_MAX && s.phase == RUNNING; ++m) {
        Machine& mc = s.machines[m];
        if (!mc.used || !mc.inMatch || mc.handover != NO_TICK) continue;
        if (waited && !haveIntents(m))
            mc.waitDebt += step;
        else
            mc.waitDebt -= mc.waitDebt < step / PAY_OFF ? mc.waitDebt : step / PAY_OFF;
        const uint8_t reason = elapsed(now, mc.lastHeard) > QUIET_MS    ? REASON_SILENT
                               : elapsed(now, mc.lastInputAt) > IDLE_MS ? REASON_MUTE
                                                                        : REASON_SLOW;
        if (mc.waitDebt >= HANDOVER_MS) {
            // Named for what kept the match waiting, not for what it does at
            // this moment: a lag switch comes back to life just as its wait runs out.
            dropJoiner(m, mc.noticed ? mc.noticeReason : reason);
        } else if (mc.waitDebt >= NOTICE_MS && !mc.noticed) {
            mc.noticed = true;
            mc.noticeReason = reason;
            NetMessage notice{};
            notice.kind = NET_NOTICE;
            notice.machine = static_cast<uint8_t>(m);
            notice.reason = reason;
            broadcast(notice);
            char text[96];
            std::snprintf(text, sizeof text, "Komputer %d wstrzymuje gre: %s", m + 1, reasonText(reason));
            say(text, false);
        } else if (mc.waitDebt < NOTICE_MS / 2) {
            mc.noticed = false;
        }
    }
}

void checkTimeouts(uint32_t now) {
    if (s.phase == CONNECTING || s.phase == HELLO_SENT) {
        if (elapsed(now, s.phaseSince) > JOIN_MS) {
            endMatch("Nie mozna polaczyc z " + s.address);
        } else if (s.phase == HELLO_SENT && !s.challenged && elapsed(now, s.machines[0].lastHeard) > CHALLENGE_MS) {
            // The host took this connection's place back before the last of
            // its handshake came through (and its word of that was lost): connect afresh.
            if (s.machines[0].peer) enet_peer_disconnect_now(s.machines[0].peer, REASON_LEFT);
            s.machines[0].peer = nullptr;
            if (connectToHost())
                s.phase = CONNECTING;
            else
                endMatch("Nie mozna polaczyc z " + s.address);
        }
        return;
    }
    if (s.phase != LOBBY && s.phase != RUNNING) return;
    if (s.host) {
        for (int m = 1; m < NET_MACHINES_MAX; ++m) {
            Machine& mc = s.machines[m];
            if (!mc.used) continue;
            // In the lobby a machine must answer; in the match it must bring its
            // intents (judgeWaits), and one that sends nothing at all goes too.
            const uint32_t silence = s.phase == LOBBY ? NET_TIMEOUT_MS : 2 * NET_TIMEOUT_MS;
            if (elapsed(now, mc.lastHeard) > silence)
                dropJoiner(m, REASON_SILENT);
            else if (mc.peer && queued(mc.peer) > QUEUE_CAP)
                dropJoiner(m, REASON_HOARD);
        }
        reclaimPlaces(now);
    } else if (elapsed(now, s.machines[0].lastHeard) > NET_TIMEOUT_MS) {
        endMatch("Utracono polaczenie z gospodarzem");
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

ENetHost* createHost(const ENetAddress* address, size_t peers) {
    ENetHost* enet = enet_host_create(address, peers, CHANNELS, 0, 0);
    if (!enet) return nullptr;
    enet->maximumPacketSize = 1024;
    enet->maximumWaitingData = WAITING_DATA_MAX;
    enet->duplicatePeers = PEERS_PER_ADDRESS;
    enet->intercept = interceptFrames;
    return enet;
}

}  // namespace

// --- the public face ---

bool netLoopbackOnly() {
    const char* v = std::getenv("VORTELING_NET_LOOPBACK_ONLY");
    return v && *v && std::strcmp(v, "0") != 0;
}

int chooseInputDelay(uint32_t roundTripMs, uint32_t spreadMs) {
    const uint32_t half = (roundTripMs + spreadMs + 1) / 2;
    int d = static_cast<int>((half + TICK_MS - 1) / TICK_MS);
    if (d < 1) d = 1;
    if (d > NET_DELAY_MAX) d = NET_DELAY_MAX;
    return d;
}

bool netHost(int port, int humans, int startWhen, const std::string& password) {
    netClose();
    if (s.enet) destroySocket();
    if (!ensureEnet()) {
        say("Siec niedostepna", true);
        return false;
    }
    ENetAddress address;
    address.host = ENET_HOST_ANY;
    if (loopbackOnly()) enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = static_cast<enet_uint16>(port);
    ENetHost* enet = createHost(&address, PEERS);
    if (!enet) {
        say("Port " + std::to_string(port) + " jest zajety", true);
        return false;
    }
    s = Session{};
    s.enet = enet;
    s.host = true;
    s.hasPassword = !password.empty();
    s.port = port;
    s.humans = humans;
    s.startWhen = startWhen;
    s.password = password;
    s.self = 0;
    s.machines[0].used = true;
    s.machines[0].humans = humans;
    s.phase = LOBBY;
    s.phaseSince = nowMs();
    say("Gra zalozona na porcie " + std::to_string(port) + (password.empty() ? "" : " (z haslem)"), true);
    return true;
}

bool netJoin(const std::string& target, int humans, const std::string& password) {
    netClose();
    if (s.enet) destroySocket();
    if (!ensureEnet()) {
        say("Siec niedostepna", true);
        return false;
    }
    std::string name = target;
    int port = NET_DEFAULT_PORT;
    const size_t colon = name.rfind(':');
    if (colon != std::string::npos) {
        char* end = nullptr;
        const long p = std::strtol(name.c_str() + colon + 1, &end, 10);
        if (colon + 1 == name.size() || *end || p < 1 || p > 65535) {
            say("Zly adres: " + target, true);
            return false;
        }
        port = static_cast<int>(p);
        name.resize(colon);
    }
    ENetAddress address;
    bool known = !name.empty();
    if (known && loopbackOnly())
        known = enet_address_set_host_ip(&address, name.c_str()) == 0 && isLoopbackHost(address.host);
    else if (known)
        known = enet_address_set_host(&address, name.c_str()) == 0;
    if (!known) {
        say("Zly adres: " + target, true);
        return false;
    }
    address.port = static_cast<enet_uint16>(port);
    ENetHost* enet = createHost(nullptr, 1);
    if (!enet) {
        say("Siec niedostepna", true);
        return false;
    }
    s = Session{};
    s.enet = enet;
    s.host = false;
    s.humans = humans;
    s.password = password;
    s.target = address;
    s.address = name + ":" + std::to_string(port);
    s.machines[0].used = true;
    s.machines[0].lastHeard = nowMs();
    if (!connectToHost()) {
        destroySocket();
        say("Nie mozna polaczyc z " + target, true);
        return false;
    }
    s.phase = CONNECTING;
    s.phaseSince = nowMs();
    say("Lacze z " + s.address, true);
    return true;
}

bool netStartMatch() {
    if (!s.host || s.phase != LOBBY) return false;
    NetMessage start{};
    start.kind = NET_START;
    // The slowest way an intent travels: from the host to the farthest
    // joiner, and with two joiners or more from one joiner through the host
    // to another, which takes half of each one's round trip.
    uint32_t rtt = 0;
    uint32_t second = 0;
    uint32_t spread = 0;
    int machines = 1;
    // Joiners keep their numbers; the match counts them in order, without gaps.
    int order[NET_MACHINES_MAX] = {0, -1, -1, -1};
    for (int m = 1; m < NET_MACHINES_MAX; ++m)
        if (s.machines[m].used) {
            order[machines++] = m;
            const uint32_t r = medianRtt(s.machines[m]);
            if (r > rtt) {
                second = rtt;
                rtt = r;
            } else if (r > second) {
                second = r;
            }
            const uint32_t j = rttSpread(s.machines[m]);
            if (j > spread) spread = j;
        }
    const uint32_t path = machines > 2 ? rtt + second : rtt;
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
    // A tick more where the host passes intents on (its frames go once a
    // pass), and on a line slower than a pass each way one more for the
    // passes' own phase: an intent may wait up to a pass before it goes.
    int delay = chooseInputDelay(path, spread) + (machines > 2 ? 1 : 0) + (path >= 2 * TICK_MS ? 1 : 0);
    // And one more on a lossy line (lobby pings left unanswered): a lost
    // frame then costs the next one's pass without a wait.
    bool lossy = false;
    for (int m = 1; m < machines; ++m) {
        const Machine& mc = s.machines[m];
        // The last ping or two may still be on the way.
        const int answered = mc.rttCount + 2;
        lossy = lossy || (mc.pingsSent >= START_SAMPLES && (mc.pingsSent - answered) * 100 > LOSSY_PERCENT * mc.pingsSent);
    }
    if (lossy) ++delay;
    start.delay = static_cast<uint8_t>(delay > NET_DELAY_MAX ? NET_DELAY_MAX : delay);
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

void netClose() {
    if (s.phase == OFF || s.phase == CLOSING) return;
    if (s.phase == RUNNING || s.phase == LOBBY) {
        NetMessage leave{};
        leave.kind = NET_LEAVE;
        leave.machine = static_cast<uint8_t>(s.self);
        sendAll(leave);
    }
    endMatch(s.phase == RUNNING ? "Opuszczono gre sieciowa" : "");
}

void netPoll(uint32_t now) {
    if (!s.enet) return;
    if (s.phase == CLOSING) {
        service();
        bool anyone = false;
        for (ENetPeer* p = s.enet->peers; p < s.enet->peers + s.enet->peerCount; ++p)
            if (p->state != ENET_PEER_STATE_DISCONNECTED) anyone = true;
        if (!anyone || elapsed(now, s.phaseSince) > CLOSE_MS) destroySocket();
        return;
    }
    service();
    if (s.phase == OFF || s.phase == CLOSING) return;
    checkTimeouts(now);
    if (s.phase == OFF || s.phase == CLOSING) return;
    ping(now);
    if (scriptedStartDue()) netStartMatch();
    if (s.enet) enet_host_flush(s.enet);
}

void netWait(uint32_t ms) {
    const uint32_t until = nowMs() + ms;
    if (!s.enet) {
        if (ms > 0) SDL_Delay(ms);
        return;
    }
    // A match that stands still for want of intents goes on as soon as they come.
    const bool stalled = s.phase == RUNNING && s.budget > 0 && !tickReady();
    for (int n = 0; n < 64 && s.enet; ++n) {
        const uint32_t now = nowMs();
        if (static_cast<int32_t>(until - now) <= 0) break;
        enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE;
        if (enet_socket_wait(s.enet->socket, &condition, until - now) != 0) {
            SDL_Delay(until - now);
            break;
        }
        if (!(condition & ENET_SOCKET_WAIT_RECEIVE)) continue;
        service();
        if (s.enet) enet_host_flush(s.enet);
        if (stalled && s.phase == RUNNING && tickReady()) break;
    }
}

// A joiner keeps its clock level with the host's: where the host's latest
// frame says the host is now, half a round trip later. One that started
// late, or whose clock lags, catches up a tick a pass; one ahead of the host
// holds back rather than wait for intents that cannot have come yet.
void followHostClock() {
    if (s.host || s.hostTickAt == 0) return;
    const uint32_t since = elapsed(nowMs(), s.hostTickAt) + medianRtt(s.machines[0]) / 2;
    const int64_t hostNow = static_cast<int64_t>(s.hostTick) + (since + TICK_MS / 2) / TICK_MS;
    const int64_t mine = static_cast<int64_t>(s.tick) + s.budget;
    if (mine < hostNow && s.budget < BUDGET_CAP) ++s.budget;
    if (mine > hostNow + 1) s.budget = hostNow + 1 > s.tick ? static_cast<int>(hostNow + 1 - s.tick) : 0;
}

void netPlayPass(int ticksDue) {
    if (s.phase != RUNNING) return;
    s.budget += ticksDue;
    if (s.budget > BUDGET_CAP) s.budget = BUDGET_CAP;
    followHostClock();
    int ran = 0;
    bool waited = false;
    while (ran < TICKS_PER_PASS && s.budget > 0 && s.phase == RUNNING) {
        if (!tickReady()) {
            waited = true;
            break;
        }
        runTick();
        --s.budget;
        ++ran;
    }
    // A pass that had a tick due and could run none: the picture stood still.
    // The time lost waiting is not caught up later: a machine that ran ahead
    // of the others' intents would only wait again, every pass.
    if (waited && ran == 0 && s.budget > 1) s.budget = 1;
    // A joiner that holds back because the host's frames say it is behind
    // stands still just the same: a host that brings no progress keeps it waiting.
    const bool stood = ran == 0 && (waited || (!s.host && ticksDue > 0));
    if (stood) ++netStalledPasses;
    if (s.phase == RUNNING) judgeWaits(stood);
    if (s.phase == RUNNING) sendFrames();
    if (s.enet) enet_host_flush(s.enet);
}

void netDrawOverlay() {
    // The status line's place is sent once more after it was last drawn,
    // so that the display shows the board there again.
    static bool statusShown = false;
    const int statusY = SCREEN_H - NET_STATUS_LINES * GLYPH_H - 6;
    bool status = !netStatus.empty();
    // On the menus a lasting message stays; over play every message passes.
    if (status && !(menuActive && statusSticky) && nowMs() - statusAt > STATUS_MS) status = false;
    const bool pausedPicture = s.phase == RUNNING && s.paused;
    if (pausedPicture) status = false;  // a paused picture shows only what every machine shows
    drawOwnMarks(pausedPicture ? 0 : netMarkedSlots(), s.tick - s.roundStart);
    if (status) {
        // The lines sit on the bottom edge: a one-line message on the last line.
        const std::vector<std::string> lines = netStatusLines(netStatus);
        int y = statusY + (NET_STATUS_LINES - static_cast<int>(lines.size())) * GLYPH_H;
        for (const std::string& line : lines) {
            drawText(line.c_str(), NET_TEXT_X, y, screen);
            y += GLYPH_H;
        }
    }
    if (status || statusShown) invalidateRect(0, statusY, SCREEN_W, NET_STATUS_LINES * GLYPH_H);
    statusShown = status;
    if (pausedPicture) {
        drawPauseOverlay(screen);
        sendPauseOverlay();
    }
}

bool netKeyDown(int sym) {
    if (s.phase != RUNNING || menuActive) return false;
    if (sym == SDLK_ESCAPE) {
        netClose();
        return true;
    }
    return false;
}

void netRequestPause() {
    if (s.phase == RUNNING && !menuActive) s.pauseWanted = true;
}

void netShutdown() {
    netClose();
    if (s.enet) {
        // A last moment for the goodbye to reach everyone: the socket closes
        // as soon as every machine has answered it, at the latest after CLOSE_MS.
        const uint32_t until = nowMs() + CLOSE_MS + 100;
        while (s.enet && nowMs() < until) {
            netPoll(nowMs());
            SDL_Delay(5);
        }
        destroySocket();
    }
    if (enetReady) enet_deinitialize();
    enetReady = false;
}

void netRestoreSettings() {
    if (!s.savedValid) return;
    settings = s.saved;
    s.savedValid = false;
}

std::vector<std::string> netStatusLines(const std::string& text) {
    return fitTextLines(text, NET_TEXT_W, NET_STATUS_LINES);
}

uint8_t netMarkedSlots() {
    if (s.phase != RUNNING || s.tick - s.roundStart >= NET_MARK_TICKS) return 0;
    uint8_t slots = 0;
    for (int slot = 0; slot < PLAYER_COUNT_MAX; ++slot)
        if (s.slotOwner[slot] == s.self) slots |= static_cast<uint8_t>(1u << slot);
    return slots;
}

bool netSessionOpen() { return s.phase != OFF && s.phase != CLOSING; }
bool netMatchRunning() { return s.phase == RUNNING; }
bool netIsHost() { return s.host && netSessionOpen(); }

int netMachineCount() {
    if (!netSessionOpen()) return 0;
    int n = 0;
    for (const Machine& m : s.machines) n += m.used ? 1 : 0;
    return n;
}

int netPort() { return s.port; }

void netAssetFacts(NetAssetFacts& out) { assetFacts(out); }

std::string netHostAddresses() {
    if (loopbackOnly()) return "127.0.0.1";
    std::string out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* a = list; a; a = a->ifa_next) {
            if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
            char text[INET_ADDRSTRLEN];
            const sockaddr_in* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
            if (!inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) continue;
            if (!out.empty()) out += " ";
            out += text;
        }
        freeifaddrs(list);
    }
    return out.empty() ? "127.0.0.1" : out;
}
