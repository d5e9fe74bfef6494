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

#include "core/dirty.h"
#include "core/input.h"
#include "core/random.h"
#include "core/state.h"
#include "match/hash.h"
#include "match/round.h"
#include "net/discovery.h"
#include "net/message.h"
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
constexpr uint32_t PING_MATCH_MS = 250;
constexpr uint32_t CONNECT_MS = 3000;
constexpr uint32_t CLOSE_MS = 1000;    // time given to last messages before the socket closes:
                                       // a lost goodbye on a slow line is sent again within it
constexpr int BUDGET_CAP = 10;         // ticks a stalled match may owe itself
constexpr int TICKS_PER_PASS = 2;
constexpr uint32_t REPEAT_TICKS = 4;   // ticks of intents each pass sends again
constexpr int RTT_SAMPLES = 16;
constexpr int START_SAMPLES = 6;       // round trips measured before a scripted start
constexpr uint32_t STATUS_MS = 4000;   // how long a passing message stays on screen in play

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
    uint32_t lastHeard = 0;
    uint32_t rtt[RTT_SAMPLES] = {};
    int rttCount = 0;
    uint32_t lastInput = NO_TICK;   // last tick of intents received
    uint32_t handover = NO_TICK;    // from this tick on its players are CPU players
    bool inMatch = false;
    Intent ring[RING];
    Hashed hashes[HASH_RING];
};

struct Session {
    Phase phase = OFF;
    bool host = false;
    ENetHost* enet = nullptr;
    int port = 0;
    int humans = 1;
    int startWhen = 0;
    int self = 0;                // this machine's number: 0 the host, 1..3 joiners
    Machine machines[NET_MACHINES_MAX];
    uint32_t phaseSince = 0;
    uint32_t lastPing = 0;
    std::string address;
    // The match.
    uint32_t tick = 0;           // the next tick to run
    int delay = 1;
    int budget = 0;
    uint8_t slotOwner[PLAYER_COUNT_MAX] = {};
    Settings saved{};            // this machine's own settings, given back after the match
    bool savedValid = false;
    uint32_t perturbAt = NO_TICK;  // a test hook: this machine's state goes wrong at that tick
    bool pauseWanted = false;
    uint32_t matchStart = 0;
    bool paused = false;
    uint32_t roundStart = 0;     // the first tick of the round being played
    bool hasPassword = false;    // host: a joiner must bring a password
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

void assetCounts(uint16_t out[NET_ASSET_SERIES]) {
    const size_t counts[NET_ASSET_SERIES] = {tileSetSheets.size(), playerSetSheets.size(), bonusSetSheets.size(),
                                             bombSheets.size(),    bombSounds.size(),      bonusSounds.size()};
    for (int i = 0; i < NET_ASSET_SERIES; ++i) out[i] = static_cast<uint16_t>(counts[i] > 65535 ? 65535 : counts[i]);
}

bool sameAssets(const uint16_t theirs[NET_ASSET_SERIES]) {
    uint16_t mine[NET_ASSET_SERIES];
    assetCounts(mine);
    return std::memcmp(mine, theirs, sizeof mine) == 0;
}

// Channel 0 carries everything of the match, reliable and in order; the
// clock readings go unreliable on channel 1, so that a lost packet of the
// match does not hold them up and the round trip they measure is the line's.
constexpr enet_uint8 CHANNEL_MATCH = 0;
constexpr enet_uint8 CHANNEL_CLOCK = 1;
constexpr enet_uint8 CHANNEL_REPEAT = 2;  // the last intents once more, unreliably
constexpr size_t CHANNELS = 3;

void sendTo(ENetPeer* peer, const NetMessage& msg) {
    if (!peer) return;
    uint8_t buf[NET_MESSAGE_MAX];
    const size_t size = encodeNetMessage(msg, buf);
    if (size == 0) return;
    const bool clock = msg.kind == NET_PING || msg.kind == NET_PONG;
    ENetPacket* packet = enet_packet_create(buf, size, clock ? 0 : ENET_PACKET_FLAG_RELIABLE);
    if (packet && enet_peer_send(peer, clock ? CHANNEL_CLOCK : CHANNEL_MATCH, packet) != 0) enet_packet_destroy(packet);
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

// Ends the session on this machine; the socket stays a moment for the last messages.
void closeSession() {
    if (s.phase == OFF || s.phase == CLOSING) return;
    if (s.enet) {
        for (int m = 0; m < NET_MACHINES_MAX; ++m)
            if (s.machines[m].used && s.machines[m].peer) enet_peer_disconnect_later(s.machines[m].peer, 0);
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
    std::printf("Siec: wyslano %u B/s, odebrano %u B/s, %u taktow w %u ms, %u przestojow, opoznienie %d\n",
                static_cast<unsigned>(static_cast<uint64_t>(s.enet->totalSentData) * 1000 / ms),
                static_cast<unsigned>(static_cast<uint64_t>(s.enet->totalReceivedData) * 1000 / ms),
                static_cast<unsigned>(netTicksRun), static_cast<unsigned>(ms),
                static_cast<unsigned>(netStalledPasses), s.delay);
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

void refuse(ENetPeer* peer, NetRefusal reason) {
    NetMessage msg{};
    msg.kind = NET_REFUSE;
    msg.reason = reason;
    sendTo(peer, msg);
    enet_peer_disconnect_later(peer, 0);
}

const char* refusalText(int reason) {
    switch (reason) {
    case REFUSE_ASSETS: return "inne pliki gry niz u gospodarza";
    case REFUSE_FULL: return "brak miejsca w grze";
    case REFUSE_STARTED: return "gra juz trwa";
    default: return "nieznany powod";
    }
}

void hostHello(ENetPeer* peer, const NetMessage& msg) {
    if (machineOfPeer(peer) >= 0) return;  // a second hello is ignored
    char name[64];
    enet_address_get_host_ip(&peer->address, name, sizeof name);
    NetRefusal reason = static_cast<NetRefusal>(0);
    int humans = s.humans;
    for (int m = 1; m < NET_MACHINES_MAX; ++m) humans += s.machines[m].used ? s.machines[m].humans : 0;
    int free = -1;
    for (int m = 1; m < NET_MACHINES_MAX && free < 0; ++m)
        if (!s.machines[m].used) free = m;
    if (s.phase != LOBBY)
        reason = REFUSE_STARTED;
    else if (!sameAssets(msg.assetCounts))
        reason = REFUSE_ASSETS;
    else if (free < 0 || humans + msg.humans > PLAYER_COUNT_MAX)
        reason = REFUSE_FULL;
    if (reason) {
        say(std::string("Odmowa dla ") + name + ": " + refusalText(reason), false);
        refuse(peer, reason);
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
    assetCounts(welcome.assetCounts);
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
    s.delay = start.delay;
    s.tick = 0;
    // The host started its clock when it sent the start, half a round trip
    // ago: a joiner owes itself those ticks, so that both clocks run level
    // and neither keeps waiting for the other's intents.
    s.budget = s.host ? 0 : static_cast<int>((medianRtt(s.machines[0]) / 2 + TICK_MS / 2) / TICK_MS);
    if (s.budget > BUDGET_CAP) s.budget = BUDGET_CAP;
    s.paused = false;
    s.pauseWanted = false;
    for (int m = 0; m < NET_MACHINES_MAX; ++m) {
        Machine& mc = s.machines[m];
        mc.inMatch = m < start.machines;
        mc.lastInput = static_cast<uint32_t>(s.delay) - 1;  // the first ticks run without intents
        mc.handover = NO_TICK;
        for (Intent& i : mc.ring) i = Intent{};
        for (Hashed& h : mc.hashes) h = Hashed{};
        mc.lastHeard = nowMs();
    }
    netTicksRun = 0;
    netStalledPasses = 0;
    const char* perturb = std::getenv("VORTELING_NET_DESYNC_AT");
    s.perturbAt = perturb ? static_cast<uint32_t>(std::strtoul(perturb, nullptr, 10)) : NO_TICK;

    seedGameRandom(start.seed);
    forcedCpuSlots = 0;
    resetCarryOver();
    newRound();
    s.roundStart = 0;
    menuActive = false;
    s.phase = RUNNING;
    s.matchStart = nowMs();
    char text[96];
    std::snprintf(text, sizeof text, "Start gry: %d komputery, %d graczy, opoznienie %d taktow", start.machines,
                  settings.playerCount, s.delay);
    say(text, false);
}

// This machine's human players' intents now, in slot order.
void localIntents(uint8_t out[PLAYER_COUNT_MAX]) {
    int local = 0;
    for (int slot = 0; slot < PLAYER_COUNT_MAX; ++slot) {
        out[slot] = 0;
        if (s.slotOwner[slot] != s.self) continue;
        if (keyState && local < PLAYER_COUNT_MAX) {
            const int32_t* keys = settings.keyBindings.keys[local];
            for (int a = 0; a < KEYS_PER_PLAYER; ++a)
                if (keys[a] > 0 && keys[a] < SDLK_LAST && keyState[keys[a]]) out[slot] |= static_cast<uint8_t>(1u << a);
        }
        ++local;
    }
}

enum Stored { STORED_KNOWN, STORED_NEW, STORED_BAD };

// Keeps a machine's intents for one tick. They may come twice (reliably and
// again in the unreliable repeats) and out of order; a tick beyond what an
// honest machine can have sent yet is an error.
Stored storeIntent(int machine, uint32_t tick, const uint8_t intents[PLAYER_COUNT_MAX], uint8_t flags) {
    Machine& mc = s.machines[machine];
    if (tick < s.tick || tick <= mc.lastInput || tick >= mc.handover) return STORED_KNOWN;
    if (tick >= s.tick + RING) return STORED_BAD;
    Intent& in = mc.ring[tick % RING];
    if (in.tick == tick) return STORED_KNOWN;
    in.tick = tick;
    std::memcpy(in.intents, intents, sizeof in.intents);
    in.flags = flags;
    // lastInput: the end of the unbroken run of ticks received.
    while (mc.ring[(mc.lastInput + 1) % RING].tick == mc.lastInput + 1) ++mc.lastInput;
    return STORED_NEW;
}

// Every tick of an INPUT or INPUTS message; calls fresh(tick) for each new one.
template <typename F>
bool storeIntents(int machine, const NetMessage& msg, F fresh) {
    const int count = msg.kind == NET_INPUTS ? msg.count : 1;
    for (int i = 0; i < count; ++i) {
        const uint32_t tick = msg.tick + static_cast<uint32_t>(i);
        const Stored r = msg.kind == NET_INPUTS
                             ? storeIntent(machine, tick, msg.bundleIntents[i], msg.bundleFlags[i])
                             : storeIntent(machine, tick, msg.intents, msg.flags);
        if (r == STORED_BAD) return false;
        if (r == STORED_NEW) fresh(tick);
    }
    return true;
}

void sendUnreliable(ENetPeer* peer, const NetMessage& msg) {
    uint8_t buf[NET_MESSAGE_MAX];
    const size_t size = encodeNetMessage(msg, buf);
    if (!peer || size == 0) return;
    ENetPacket* packet = enet_packet_create(buf, size, ENET_PACKET_FLAG_UNSEQUENCED);
    if (packet && enet_peer_send(peer, CHANNEL_REPEAT, packet) != 0) enet_packet_destroy(packet);
}

// A machine's last few ticks of intents as one message; false when there are none yet.
bool lastIntents(int machine, NetMessage& msg) {
    const Machine& mc = s.machines[machine];
    const uint32_t last = mc.lastInput;
    if (last < static_cast<uint32_t>(s.delay) || last == NO_TICK) return false;
    uint32_t first = last >= REPEAT_TICKS - 1 ? last - (REPEAT_TICKS - 1) : 0;
    if (first < static_cast<uint32_t>(s.delay)) first = static_cast<uint32_t>(s.delay);
    msg = NetMessage{};
    msg.kind = NET_INPUTS;
    msg.machine = static_cast<uint8_t>(machine);
    msg.tick = first;
    msg.count = static_cast<uint8_t>(last - first + 1);
    for (uint32_t t = first; t <= last; ++t) {
        const Intent& in = mc.ring[t % RING];
        if (in.tick != t) return false;
        std::memcpy(msg.bundleIntents[t - first], in.intents, sizeof in.intents);
        msg.bundleFlags[t - first] = in.flags;
    }
    return true;
}

// Once a pass: the last ticks of intents again, unreliably, in a datagram of
// their own, so that one lost packet costs no wait for its resending.
void repeatIntents() {
    NetMessage msg;
    if (!s.host) {
        if (lastIntents(s.self, msg)) sendUnreliable(s.machines[0].peer, msg);
        return;
    }
    for (int to = 1; to < NET_MACHINES_MAX; ++to) {
        if (!s.machines[to].used || !s.machines[to].peer) continue;
        for (int m = 0; m < NET_MACHINES_MAX; ++m)
            if (m != to && s.machines[m].inMatch && s.machines[m].handover == NO_TICK && lastIntents(m, msg))
                sendUnreliable(s.machines[to].peer, msg);
    }
}

// Whether every machine's intents for the next tick are here.
bool tickReady() {
    const uint32_t t = s.tick;
    if (t < static_cast<uint32_t>(s.delay)) return true;
    for (int m = 0; m < NET_MACHINES_MAX; ++m) {
        const Machine& mc = s.machines[m];
        if (!mc.inMatch || mc.handover <= t) continue;
        if (mc.ring[t % RING].tick != t) return false;
    }
    return true;
}

void sendHash(uint32_t tick, uint64_t hash);
void checkHashes(uint32_t tick);

void handOver(int machine, uint32_t tick) {
    Machine& mc = s.machines[machine];
    if (mc.handover != NO_TICK) return;
    mc.handover = tick;
}

void runTick() {
    const uint32_t t = s.tick;
    // This machine's intents for a later tick go out first.
    NetMessage mine{};
    mine.kind = NET_INPUT;
    mine.machine = static_cast<uint8_t>(s.self);
    mine.tick = t + static_cast<uint32_t>(s.delay);
    localIntents(mine.intents);
    if (nextRoundWanted()) mine.flags |= NET_FLAG_NEXT_ROUND;
    if (s.pauseWanted) mine.flags |= NET_FLAG_PAUSE;
    s.pauseWanted = false;
    storeIntent(s.self, mine.tick, mine.intents, mine.flags);
    sendAll(mine);

    InputFrame frame{};
    uint8_t flags = 0;
    for (int m = 0; m < NET_MACHINES_MAX; ++m) {
        const Machine& mc = s.machines[m];
        if (!mc.inMatch) continue;
        if (mc.handover == t) {
            for (int slot = 0; slot < PLAYER_COUNT_MAX; ++slot) {
                if (s.slotOwner[slot] != m) continue;
                forcedCpuSlots |= static_cast<uint8_t>(1u << slot);
                if (slot < activePlayerCount()) players[slot].becomeCpu();
            }
        }
        if (mc.handover <= t || t < static_cast<uint32_t>(s.delay)) continue;
        const Intent& in = mc.ring[t % RING];
        flags |= in.flags;
        for (int slot = 0; slot < PLAYER_COUNT_MAX; ++slot)
            if (s.slotOwner[slot] == m) frame.intents[slot] = in.intents[slot];
    }
    frame.nextRound = (flags & NET_FLAG_NEXT_ROUND) != 0;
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

void desync(uint32_t tick) {
    if (s.phase != RUNNING) return;
    NetMessage msg{};
    msg.kind = NET_DESYNC;
    msg.tick = tick;
    sendAll(msg);
    std::printf("Rozsynchronizowanie w takcie %u\n", static_cast<unsigned>(tick));
    endMatch("Rozsynchronizowanie");
}

// Compares this machine's hash of a tick with those that have come in: the
// host with every joiner's, a joiner with the host's.
void checkHashes(uint32_t tick) {
    const Hashed& mine = s.machines[s.self].hashes[(tick / NET_HASH_EVERY) % HASH_RING];
    if (mine.tick != tick) return;
    for (int m = 0; m < NET_MACHINES_MAX; ++m) {
        if (m == s.self || !s.machines[m].inMatch) continue;
        const Hashed& theirs = s.machines[m].hashes[(tick / NET_HASH_EVERY) % HASH_RING];
        if (theirs.tick == tick && theirs.hash != mine.hash) {
            desync(tick);
            return;
        }
    }
}

// --- messages in ---

void dropJoiner(int m, const char* why) {
    Machine& mc = s.machines[m];
    if (!mc.used) return;
    if (mc.peer) enet_peer_reset(mc.peer);
    mc.peer = nullptr;
    char text[128];
    if (s.phase == RUNNING && mc.inMatch && mc.handover == NO_TICK) {
        const uint32_t from = mc.lastInput + 1;
        handOver(m, from);
        NetMessage msg{};
        msg.kind = NET_HANDOVER;
        msg.machine = static_cast<uint8_t>(m);
        msg.tick = from;
        broadcast(msg, m);
        std::snprintf(text, sizeof text, "Komputer %d %s: jego graczy prowadzi CPU od taktu %u", m + 1, why,
                      static_cast<unsigned>(from));
        char shown[96];
        std::snprintf(shown, sizeof shown, "Komputer %d %s: graczy przejmuje CPU", m + 1, why);
        mc.used = false;
        say(shown, false, text);
        return;
    }
    mc.used = false;
    if (s.phase == LOBBY) {
        std::snprintf(text, sizeof text, "Komputer %d %s", m + 1, why);
        say(text, true);
        hostSendLobby();
    }
}

void hostReceive(ENetPeer* peer, const uint8_t* data, size_t size) {
    NetMessage msg;
    const int m = machineOfPeer(peer);
    if (!decodeNetMessage(data, size, msg)) {
        if (m >= 0)
            dropJoiner(m, "przyslal bledna wiadomosc");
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
        mc.rtt[mc.rttCount % RTT_SAMPLES] = nowMs() - msg.stamp;
        ++mc.rttCount;
        break;
    case NET_INPUT:
    case NET_INPUTS: {
        if (s.phase != RUNNING || msg.machine != m || mc.handover != NO_TICK) break;
        // Each new tick goes on to the other joiners, reliably.
        const bool ok = storeIntents(m, msg, [&](uint32_t tick) {
            NetMessage relay{};
            relay.kind = NET_INPUT;
            relay.machine = static_cast<uint8_t>(m);
            relay.tick = tick;
            const Intent& in = mc.ring[tick % RING];
            std::memcpy(relay.intents, in.intents, sizeof relay.intents);
            relay.flags = in.flags;
            broadcast(relay, m);
        });
        if (!ok) dropJoiner(m, "przyslal bledna wiadomosc");
        break;
    }
    case NET_HASH:
        if (s.phase != RUNNING || msg.machine != m) break;
        mc.hashes[(msg.tick / NET_HASH_EVERY) % HASH_RING] = Hashed{msg.tick, msg.hash};
        checkHashes(msg.tick);
        break;
    case NET_DESYNC:
        desync(msg.tick);
        break;
    case NET_LEAVE:
        dropJoiner(m, "opuscil gre");
        break;
    default:
        dropJoiner(m, "przyslal bledna wiadomosc");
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
    case NET_WELCOME:
        if (s.phase != HELLO_SENT && s.phase != LOBBY) break;
        if (!sameAssets(msg.assetCounts)) {
            endMatch("Odmowa: inne pliki gry niz u gospodarza");
            break;
        }
        s.self = msg.machine;
        if (s.phase == HELLO_SENT) say("Dolaczono do gry, czekam na start", true);
        s.phase = LOBBY;
        break;
    case NET_REFUSE:
        endMatch(std::string("Odmowa: ") + refusalText(msg.reason));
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
        host.rtt[host.rttCount % RTT_SAMPLES] = nowMs() - msg.stamp;
        ++host.rttCount;
        break;
    case NET_START:
        if (s.phase != LOBBY) break;
        if (!sameAssets(msg.assetCounts)) {
            endMatch("Odmowa: inne pliki gry niz u gospodarza");
            break;
        }
        beginMatch(msg);
        break;
    case NET_INPUT:
    case NET_INPUTS: {
        if (s.phase != RUNNING || msg.machine == s.self) break;
        if (!s.machines[msg.machine].inMatch) break;
        if (!storeIntents(msg.machine, msg, [](uint32_t) {})) endMatch("Bledna wiadomosc od gospodarza");
        break;
    }
    case NET_HANDOVER:
        if (s.phase != RUNNING || msg.machine == s.self) break;
        if (msg.tick < s.tick) {  // too late to switch with the others
            endMatch("Bledna wiadomosc od gospodarza");
            break;
        }
        handOver(msg.machine, msg.tick);
        break;
    case NET_HASH:
        if (s.phase != RUNNING || msg.machine != 0) break;
        host.hashes[(msg.tick / NET_HASH_EVERY) % HASH_RING] = Hashed{msg.tick, msg.hash};
        checkHashes(msg.tick);
        break;
    case NET_DESYNC:
        if (s.phase != RUNNING) break;
        std::printf("Rozsynchronizowanie w takcie %u\n", static_cast<unsigned>(msg.tick));
        endMatch("Rozsynchronizowanie");
        break;
    case NET_LEAVE:
        endMatch(s.phase == RUNNING ? "Gospodarz zakonczyl gre" : "Gospodarz zamknal gre");
        break;
    default:
        endMatch("Bledna wiadomosc od gospodarza");
        break;
    }
}

void service() {
    ENetEvent event;
    // Bounded: at most a few hundred events a pass, the rest next pass.
    for (int n = 0; n < 512 && s.enet && enet_host_service(s.enet, &event, 0) > 0; ++n) {
        if (s.phase == CLOSING) {
            if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
            continue;
        }
        switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT:
            enet_peer_timeout(event.peer, 8, NET_TIMEOUT_MS, NET_TIMEOUT_MS);
            // The repeats are what covers a lost packet: the library must not
            // thin them out when the line gets slower (its throttle drops
            // unreliable packets as the round trip grows).
            enet_peer_throttle_configure(event.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_SCALE, 0);
            // When it came, for a host that waits for its hello no longer than for any message.
            event.peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(nowMs()) | 1u);
            if (!s.host && s.phase == CONNECTING) {
                s.machines[0].lastHeard = nowMs();
                NetMessage hello{};
                hello.kind = NET_HELLO;
                hello.humans = static_cast<uint8_t>(s.humans);
                assetCounts(hello.assetCounts);
                sendTo(event.peer, hello);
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
                    dropJoiner(m, "opuscil gre");
                }
            } else if (s.phase == CONNECTING) {
                endMatch("Nie mozna polaczyc z " + s.address);
            } else if (s.phase == RUNNING) {
                s.machines[0].peer = nullptr;
                endMatch("Gospodarz zakonczyl gre");
            } else {
                s.machines[0].peer = nullptr;
                endMatch("Utracono polaczenie z gospodarzem");
            }
            break;
        default:
            break;
        }
    }
}

void checkTimeouts(uint32_t now) {
    if (s.phase == CONNECTING || s.phase == HELLO_SENT) {
        if (elapsed(now, s.phaseSince) > CONNECT_MS) endMatch("Nie mozna polaczyc z " + s.address);
        return;
    }
    if (s.phase != LOBBY && s.phase != RUNNING) return;
    if (s.host) {
        for (int m = 1; m < NET_MACHINES_MAX; ++m)
            if (s.machines[m].used && elapsed(now, s.machines[m].lastHeard) > NET_TIMEOUT_MS)
                dropJoiner(m, "nie odpowiada");
        // A connection that never said hello gives its place back.
        for (ENetPeer* p = s.enet->peers; p < s.enet->peers + s.enet->peerCount; ++p) {
            if (p->state != ENET_PEER_STATE_CONNECTED || !p->data || machineOfPeer(p) >= 0) continue;
            const uint32_t since = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p->data));
            if (elapsed(now, since) > NET_TIMEOUT_MS) enet_peer_reset(p);
        }
    } else if (elapsed(now, s.machines[0].lastHeard) > NET_TIMEOUT_MS) {
        endMatch("Utracono polaczenie z gospodarzem");
    }
}

void ping(uint32_t now) {
    const uint32_t every = s.phase == RUNNING ? PING_MATCH_MS : PING_LOBBY_MS;
    if (elapsed(now, s.lastPing) < every) return;
    s.lastPing = now;
    NetMessage msg{};
    msg.kind = NET_PING;
    msg.stamp = now;
    sendAll(msg);
}

bool scriptedStartDue() {
    if (!s.host || s.phase != LOBBY || s.startWhen < 1 || netMachineCount() < s.startWhen) return false;
    for (int m = 1; m < NET_MACHINES_MAX; ++m)
        if (s.machines[m].used && s.machines[m].rttCount < START_SAMPLES) return false;
    return true;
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
    (void)password;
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
    // One peer more than the three joiners, so that a fourth is refused in words.
    ENetHost* enet = enet_host_create(&address, NET_MACHINES_MAX, CHANNELS, 0, 0);
    if (!enet) {
        say("Port " + std::to_string(port) + " jest zajety", true);
        return false;
    }
    enet->maximumPacketSize = 1024;
    enet->intercept = answerDiscovery;
    s = Session{};
    s.enet = enet;
    s.host = true;
    s.hasPassword = !password.empty();
    s.port = port;
    s.humans = humans;
    s.startWhen = startWhen;
    s.self = 0;
    s.machines[0].used = true;
    s.machines[0].humans = humans;
    s.phase = LOBBY;
    s.phaseSince = nowMs();
    say("Gra zalozona na porcie " + std::to_string(port), true);
    return true;
}

bool netJoin(const std::string& target, int humans, const std::string& password) {
    (void)password;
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
    ENetHost* enet = enet_host_create(nullptr, 1, CHANNELS, 0, 0);
    if (!enet) {
        say("Siec niedostepna", true);
        return false;
    }
    enet->maximumPacketSize = 1024;
    ENetPeer* peer = enet_host_connect(enet, &address, CHANNELS, 0);
    if (!peer) {
        enet_host_destroy(enet);
        say("Nie mozna polaczyc z " + target, true);
        return false;
    }
    s = Session{};
    s.enet = enet;
    s.host = false;
    s.humans = humans;
    s.address = name + ":" + std::to_string(port);
    s.machines[0].used = true;
    s.machines[0].peer = peer;
    s.machines[0].lastHeard = nowMs();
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
    start.delay = static_cast<uint8_t>(chooseInputDelay(path, spread));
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
        assetCounts(welcome.assetCounts);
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
    if (s.phase == LOBBY || s.phase == RUNNING) ping(now);
    if (scriptedStartDue()) netStartMatch();
    if (s.enet) enet_host_flush(s.enet);
}

void netPlayPass(int ticksDue) {
    if (s.phase != RUNNING) return;
    s.budget += ticksDue;
    if (s.budget > BUDGET_CAP) s.budget = BUDGET_CAP;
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
    if (waited && ran == 0) ++netStalledPasses;
    if (s.phase == RUNNING) repeatIntents();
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
