// The network session's own state and the functions its parts share: the
// transport (the socket, control messages and raw frames), the lobby and
// admission, the host's and the joiners' roles, the status shown on screen,
// and the match they play (session.cpp). Only the session's own files include it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <enet/enet.h>

#include "core/input.h"
#include "core/settings.h"
#include "net/message.h"
#include "net/session.h"
#include "replay/file.h"


struct Rollback;
struct SpectateMessage;

namespace net {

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

// When a machine's frames come against the ticks they name, over a window of frames.
// A window in which this machine's match waited counts for nothing: the
// frames then name ticks that stand still.
constexpr int JITTER_FRAMES = 100;
struct JitterWindow {
    int32_t offsets[JITTER_FRAMES] = {};
    int count = 0;
    bool spoiled = false;
    uint32_t jitterMs = 0;  // of the last whole window: between its tenth and ninetieth hundredth
    bool measured = false;
};

// A sound a tick started, and where.
struct PlayedSound {
    uint8_t kind = 0;
    int32_t clip = 0;
    int channel = -1;
};
constexpr int TICK_SOUNDS_MAX = 16;

// What a tick did as it last ran, until it is confirmed.
struct TickRecord {
    uint32_t tick = NO_TICK;
    bool ran = false;          // not paused
    bool roundEnded = false;
    uint64_t hash = 0;         // the state after it
    uint64_t netHash = 0;      // what the machines compare
    ReplayFrame frame{};       // what it ran on, as kept
    PlayedSound sounds[TICK_SOUNDS_MAX];
    int soundCount = 0;
};
constexpr int HASHES_DUE_MAX = 8;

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
    uint32_t silentDebt = 0;        // the part of it while it was silent
    bool waitedOn = false;          // the last pass waited on it
    bool noticed = false;
    uint8_t noticeReason = 0;  // what everyone was told of it: the hand-over says the same
    Intent ring[RING];
    Hashed hashes[HASH_RING];
    JitterWindow jitter;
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
    uint32_t confirmed = 0;      // every tick below it is final
    TickRecord records[RING];  // by tick, as the rollback keeps them
    uint32_t hashesDue[HASHES_DUE_MAX] = {};
    int hashesDueCount = 0;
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
    // Machines that come back. Host: each joiner's token, given at the start,
    // and how often it came back; the machine that has caught up, to bring
    // back with the host's next intents.
    uint64_t tokens[NET_MACHINES_MAX] = {};
    int rejoins[NET_MACHINES_MAX] = {};
    int backPending = 0;
    // Every machine: the machine named to play again from the tick of the
    // host's flag (host: until its connection is handed over).
    int backMachine = 0;
    uint32_t backTick = NO_TICK;
    // Datagrams this machine wrote itself (the frames), beside the library's.
    uint64_t rawSent = 0;
    uint32_t rawSentCount = 0;
};

extern Session s;
extern bool enetReady;

// --- time ---
uint32_t nowMs();
// Milliseconds from `since` to `now`; 0 when `since` is the later one.
uint32_t elapsed(uint32_t now, uint32_t since);
bool loopbackOnly();
// "NAME[:PORT]" as the address of a host to connect to (the default port when
// none is given); false for a bad port, an unknown name or, on a loopback-only
// machine, anything but a loopback address. `shown` is "NAME:PORT".
bool resolveTarget(const std::string& target, ENetAddress& address, std::string& shown);

// --- the status (status.cpp) ---
// A message for the window and standard output; `log`, when given, is the
// longer form for standard output (the window shows only what fits two lines).
void say(const std::string& text, bool sticky, const std::string& log = std::string());
const char* reasonText(int reason);
std::string refusalText(int reason, int detail);
// The match's traffic and ticks, on standard output as it ends.
void printTraffic();

// --- the transport (transport.cpp) ---
bool ensureEnet();
ENetHost* createHost(const ENetAddress* address, size_t peers);
// Control messages queued for a peer and not yet acknowledged.
size_t queued(ENetPeer* peer);
// A control message, reliable (a clock reading goes unreliable).
void sendTo(ENetPeer* peer, const NetMessage& msg);
int ENET_CALLBACK interceptFrames(ENetHost* host, ENetEvent* event);
void setPatience(ENetPeer* peer);
// A message of watching or coming back (net/spectate.h), reliable.
void sendSpectate(ENetPeer* peer, const SpectateMessage& msg);
// One datagram straight onto the socket, to a peer's address.
void sendRaw(ENetPeer* peer, const NetMessage& msg);
// Host: to every joiner but `except`.
void broadcast(const NetMessage& msg, int except = -1);
// To everyone this machine talks to: the host's joiners, or a joiner's host.
void sendAll(const NetMessage& msg);
int machineOfPeer(ENetPeer* peer);
// Sends a peer away with a reason it is told; its place comes back soon, answered or not.
void sendAway(ENetPeer* peer, uint8_t reason);
// Ends the session on this machine; the socket stays a moment for the last messages.
void closeSession();
void destroySocket();
bool connectToHost();
// Reads what has come: events of the library and this game's frames.
void service();

// --- the lobby and admission (lobby.cpp) ---
void assetCounts(uint16_t out[NET_ASSET_SERIES]);
void assetFacts(NetAssetFacts& out);
// The first group in which `theirs` differs from this machine's assets, or -1.
int assetDifference(const NetAssetFacts& theirs);
Place* placeOf(ENetPeer* peer);
void reclaimPlaces(uint32_t now);
void hostSendLobby();
void refuse(ENetPeer* peer, NetRefusal reason, int detail = -1);
// A spectator's hello (net/spectate.h).
void hostSpectatorHello(ENetPeer* peer, const uint8_t* data, size_t size);
void hostHello(ENetPeer* peer, const NetMessage& msg);
uint32_t medianRtt(const Machine& m);
uint32_t rttSpread(const Machine& m);
void takePong(Machine& mc, uint32_t stamp);
void ping(uint32_t now);
bool scriptedStartDue();
// Answers a query of a machine looking for games (true: the datagram was one).
int ENET_CALLBACK answerDiscovery(ENetHost* host, ENetEvent* event);

// --- the host's role (host.cpp) ---
void dropJoiner(int m, uint8_t reason);
void hostReceive(ENetPeer* peer, const uint8_t* data, size_t size);
void hostSendFrames();
void hostJudgeWaits(bool waited, uint32_t now, uint32_t step);
void hostCheckTimeouts(uint32_t now);

// --- a joiner's role (joiner.cpp) ---
void joinerReceive(const uint8_t* data, size_t size);
void joinerDesync(uint32_t tick);
void joinerSendFrame();
void joinerJudgeWaits(bool waited, uint32_t now, uint32_t step);
void followHostClock();

// --- the match (session.cpp) ---
// The rollback of the match being played (net/rollback.h).
Rollback& rollbackState();
void adaptDelay();
// The match ends on this machine: its own settings come back and the round
// goes on behind the menu as a demonstration.
void endMatch(const std::string& message);
void beginMatch(const NetMessage& start);
void storeIntent(int machine, uint32_t tick, const uint8_t intents[PLAYER_COUNT_MAX], uint8_t flags);
int slotOf(int machine, int k);
void addRun(NetMessage& frame, int machine, uint32_t from, uint32_t last);
void addAck(NetMessage& frame, int machine, uint32_t ack);
bool haveIntents(int m);
bool tickReady();
void handOver(int machine, uint32_t tick);
// Machine m, handed to the CPU, plays again from `tick` on this machine.
bool applyBack(int machine, uint32_t tick);
void checkHashes(uint32_t tick);
// A frame from machine `from` (the host's joiner, or a joiner's host).
void takeFrame(int from, const NetMessage& msg);

}  // namespace net
