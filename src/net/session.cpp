// The network match: every machine runs the whole match; only the players'
// intents travel. Here: the session's public face, the start and end of a
// match, the intents kept per machine and tick, the ticks run in lockstep
// and the state hashes compared. The transport, the lobby, the host's and
// the joiners' roles and the status on screen have files of their own
// (net/session_state.h lists what they share).
#include "net/session.h"

#include <enet/enet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <SDL/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>

#include "assets/audio.h"
#include "core/dirty.h"
#include "core/input.h"
#include "core/random.h"
#include "core/state.h"
#include "match/hash.h"
#include "match/round.h"
#include "net/discovery.h"
#include "net/message.h"
#include "net/rollback.h"
#include "net/spectate.h"
#include "net/session_state.h"
#include "replay/keep.h"
#include "players/player.h"
#include "players/smart_cpu.h"
#include "render/changes.h"
#include "render/marks.h"
#include "render/text.h"
#include "shell/input.h"
#include "shell/pause.h"

std::string netStatus;
uint32_t netTicksRun = 0;
uint32_t netStalledPasses = 0;

namespace net {

Session s;

static_assert(RING == ROLLBACK_RING, "a tick's record and its intents sit at the same place");

Rollback& rollbackState() {
    // Sixteen copies of the match: made once, kept for every match.
    static Rollback* const r = new Rollback();
    return *r;
}

uint32_t nowMs() { return SDL_GetTicks(); }

uint32_t elapsed(uint32_t now, uint32_t since) {
    const int32_t d = static_cast<int32_t>(now - since);
    return d > 0 ? static_cast<uint32_t>(d) : 0;
}

bool loopbackOnly() { return netLoopbackOnly(); }

bool resolveTarget(const std::string& target, ENetAddress& address, std::string& shown) {
    std::string name = target;
    int port = NET_DEFAULT_PORT;
    const size_t colon = name.rfind(':');
    if (colon != std::string::npos) {
        char* end = nullptr;
        const long p = std::strtol(name.c_str() + colon + 1, &end, 10);
        if (colon + 1 == name.size() || *end || p < 1 || p > 65535) return false;
        port = static_cast<int>(p);
        name.resize(colon);
    }
    bool known = !name.empty();
    if (known && loopbackOnly())
        known = enet_address_set_host_ip(&address, name.c_str()) == 0 && isLoopbackHost(address.host);
    else if (known)
        known = enet_address_set_host(&address, name.c_str()) == 0;
    if (!known) return false;
    address.port = static_cast<enet_uint16>(port);
    shown = name + ":" + std::to_string(port);
    return true;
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
    s.confirmed = 0;
    const uint32_t now = nowMs();
    for (int m = 0; m < NET_MACHINES_MAX; ++m) {
        Machine& mc = s.machines[m];
        mc.inMatch = m < start.machines;
        // Tick 0 runs without intents on every machine: each sends its own from tick 1 on.
        mc.lastInput = 0;
        mc.lastInputAt = now;
        mc.handover = NO_TICK;
        mc.waitDebt = 0;
        mc.noticed = false;
        for (uint32_t& a : mc.acked) a = 0;
        for (Intent& i : mc.ring) i = Intent{};
        mc.ring[0].tick = 0;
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
    Rollback& r = rollbackState();
    rollbackStart(r, start.machines, s.slotOwner);
    const uint8_t none[PLAYER_COUNT_MAX] = {};
    for (int m = 0; m < start.machines; ++m) rollbackKnow(r, m, 0, none, 0);
    for (TickRecord& record : s.records) record = TickRecord{};
    menuActive = false;
    s.phase = RUNNING;
    s.backPending = s.backMachine = 0;
    s.backTick = NO_TICK;
    if (s.host) {
        // Each joiner's token, for coming back should it drop out.
        std::random_device random;
        for (int m = 1; m < NET_MACHINES_MAX; ++m) {
            s.rejoins[m] = 0;
            s.tokens[m] = 0;
            if (!s.machines[m].inMatch || !s.machines[m].used) continue;
            s.tokens[m] = (static_cast<uint64_t>(random()) << 32) ^ random();
            SpectateMessage token{};
            token.kind = SPECTATE_TOKEN;
            token.machine = static_cast<uint8_t>(m);
            token.token = s.tokens[m];
            sendSpectate(s.machines[m].peer, token);
        }
    }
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

// Keeps a machine's intents for one tick, for the match (the rollback) and
// for passing on. They come again in every frame until acknowledged, and out
// of order; a tick confirmed already, or beyond what an honest machine can
// have sent yet, is ignored.
void storeIntent(int machine, uint32_t tick, const uint8_t intents[PLAYER_COUNT_MAX], uint8_t flags) {
    Machine& mc = s.machines[machine];
    if (machine != 0) flags = static_cast<uint8_t>(flags & ~NET_FLAG_BACK);  // the host's word only
    if (tick <= mc.lastInput || tick >= mc.handover) return;
    Intent& in = mc.ring[tick % RING];
    if (in.tick == tick) return;
    // (This machine's own return, which it was told as it came back, is in already.)
    if ((flags & NET_FLAG_BACK) && !s.host && tick != rollbackState().machines[s.self].back) {
        // The machine named to play again from this tick: its return is
        // taken in with these intents, or they wait (and come again) until
        // the host's message naming it has come.
        if (s.backTick != tick || s.backMachine <= 0 || !applyBack(s.backMachine, tick)) return;
        s.backMachine = 0;
        s.backTick = NO_TICK;
    }
    if (!rollbackKnow(rollbackState(), machine, tick, intents, flags)) return;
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
    if (s.host)
        hostSendFrames();
    else
        joinerSendFrame();
}

// Whether machine m's intents for the first tick not yet confirmed are here (or not needed).
bool haveIntents(int m) {
    const Rollback& r = rollbackState();
    return rollbackHas(r, m, r.confirmed);
}

// Whether a tick may run now, or the first one not yet confirmed can be.
bool tickReady() {
    const Rollback& r = rollbackState();
    if (rollbackCanRun(r)) return true;
    for (int m = 0; m < NET_MACHINES_MAX; ++m)
        if (!haveIntents(m)) return false;
    return true;
}

void sendHash(uint32_t tick, uint64_t hash);

void handOver(int machine, uint32_t tick) {
    Machine& mc = s.machines[machine];
    if (mc.handover != NO_TICK) return;
    mc.handover = tick;
    rollbackHandOver(rollbackState(), machine, tick);
}

bool applyBack(int machine, uint32_t tick) {
    if (machine <= 0 || machine >= NET_MACHINES_MAX || machine == s.self) return false;
    Machine& mc = s.machines[machine];
    if (!mc.inMatch || mc.handover == NO_TICK || tick <= mc.handover) return false;
    if (!rollbackTakeBack(rollbackState(), machine, tick)) return false;
    // Its intents count again from that tick: none held yet.
    const uint32_t now = nowMs();
    mc.handover = NO_TICK;
    mc.lastInput = tick - 1;
    mc.lastInputAt = mc.lastHeard = now;
    mc.waitDebt = mc.silentDebt = 0;
    mc.waitedOn = mc.noticed = false;
    for (Intent& i : mc.ring) i = Intent{};
    mc.ring[(tick - 1) % RING].tick = tick - 1;
    for (Hashed& h : mc.hashes) h = Hashed{};
    mc.jitter = JitterWindow{};
    if (s.host) {
        // It holds nothing from that tick on; every joiner holds all of it there is before.
        for (uint32_t& a : mc.acked) a = tick - 1;
        for (int m = 1; m < NET_MACHINES_MAX; ++m)
            if (m != machine && static_cast<int32_t>(s.machines[m].acked[machine] - (tick - 1)) < 0)
                s.machines[m].acked[machine] = tick - 1;
        ++s.rejoins[machine];
    }
    char text[96];
    std::snprintf(text, sizeof text, "Komputer %d wraca do gry od taktu %u", machine + 1, static_cast<unsigned>(tick));
    say(text, false);
    return true;
}

// The sounds of a tick as it runs: a tick run again after a correction plays
// only what it did not play before, and stops what it no longer plays.
void soundTick(TickRecord& record, const std::vector<SoundCue>& cues, bool again) {
    PlayedSound before[TICK_SOUNDS_MAX];
    int beforeCount = again ? record.soundCount : 0;
    std::copy(record.sounds, record.sounds + beforeCount, before);
    bool kept[TICK_SOUNDS_MAX] = {};
    record.soundCount = 0;
    for (const SoundCue& cue : cues) {
        PlayedSound played{cue.kind, cue.clip, -1};
        bool already = false;
        for (int i = 0; i < beforeCount && !already; ++i)
            if (!kept[i] && before[i].kind == cue.kind && before[i].clip == cue.clip) {
                kept[i] = already = true;
                played.channel = before[i].channel;
            }
        if (!already) {
            if (cue.kind == CUE_STOP_ALL)
                stopAllSounds();
            else if (const SoundClip* clip = cueClip(cue))
                played.channel = playSound(*clip);
        }
        if (record.soundCount < TICK_SOUNDS_MAX) record.sounds[record.soundCount++] = played;
    }
    for (int i = 0; i < beforeCount; ++i) {
        if (kept[i] || before[i].channel < 0) continue;
        const SoundCue cue{before[i].kind, before[i].clip};
        if (const SoundClip* clip = cueClip(cue)) stopSound(before[i].channel, *clip);
    }
}

// The match's tick as the rollback runs it (again, after a correction).
void runTick(void*, uint32_t t, const RollbackInput& input, bool again) {
    Rollback& r = rollbackState();
    if (input.comeBack) {
        // Its players are its own again from the next round's start (a machine gone
        // again at the same tick is the CPU's once more, below).
        forcedCpuSlots = static_cast<uint8_t>(forcedCpuSlots & ~input.comeBack);
        const SlotControllers own = networkControllers(settings, s.slotOwner, s.self);
        for (int slot = 0; slot < PLAYER_COUNT_MAX; ++slot)
            if (input.comeBack & (1u << slot)) s.controllers.slots[slot] = own.slots[slot];
    }
    for (int slot = 0; slot < PLAYER_COUNT_MAX; ++slot) {
        if (!(input.becomeCpu & (1u << slot))) continue;
        forcedCpuSlots |= static_cast<uint8_t>(1u << slot);
        s.controllers.slots[slot] = cpuController(settings);
        if (slot < activePlayerCount()) players[slot].becomeCpu();
    }
    // The rollback's input is the frame already, by slot: what each machine's
    // players sent (real or predicted), nothing for a CPU slot.
    InputFrame frame{};
    std::memcpy(frame.intents, input.intents, sizeof frame.intents);
    frame.nextRound = (input.flags & NET_FLAG_NEXT_ROUND) != 0;
    if (input.flags & NET_FLAG_PAUSE) {
        r.side.paused = !r.side.paused;
        invalidateRect(0, 0, SCREEN_W, SCREEN_H);
    }
    inputFrame = frame;
    TickRecord& record = s.records[t % RING];
    if (!again || record.tick != t) {
        record = TickRecord{};
        again = false;
    }
    record.tick = t;
    record.ran = !r.side.paused;
    record.frame = keptFrameNow();
    const bool wasActive = roundActive;
    if (record.ran) {
        const TickReport& report = reportedTick(false);
        TickReport shown = report;
        shown.sounds.clear();
        presentReport(shown);
        soundTick(record, report.sounds, again);
    } else {
        soundTick(record, {}, again);
    }
    if (!wasActive && roundActive) r.side.roundStart = t;
    if (t == s.perturbAt) gameRandomState.state ^= 0x9e3779b97f4a7c15ULL;
    record.roundEnded = wasActive && !roundActive;
    record.hash = matchStateHash();
    record.netHash = record.hash ^ (r.side.paused ? 0x70617573ULL : 0);
    if (!again) ++netTicksRun;
}

// A tick is final on this machine: it is kept, its round's end said, its hash sent.
void confirmTick(void*, uint32_t t, const RollbackInput& input) {
    const TickRecord& record = s.records[t % RING];
    if (record.tick != t) return;
    if (s.host && spectateHostCount() > 0) {
        // Spectators are sent only what is final.
        SpectateTick ran{};
        std::memcpy(ran.intents, input.intents, sizeof ran.intents);
        ran.flags = static_cast<uint8_t>((input.flags & NET_FLAG_NEXT_ROUND ? TICK_NEXT_ROUND : 0) |
                                         (input.flags & NET_FLAG_PAUSE ? TICK_PAUSE : 0) |
                                         (input.becomeCpu & 0x0F) << TICK_HANDOVER_SHIFT);
        ran.back = static_cast<uint8_t>(input.comeBack & 0x0F);
        if (spectateHostTick(t, ran) > 0) say("Widz odlaczony: nie nadaza", false);
    }
    if (record.ran) keepConfirmedTick(record.frame, record.hash, record.roundEnded);
    if (record.roundEnded) {
        // Every machine prints the same line, at the same tick.
        std::printf("Koniec rundy w takcie %u, stan %016llx\n", static_cast<unsigned>(t),
                    static_cast<unsigned long long>(record.hash));
        std::fflush(stdout);
    }
    if (t % NET_HASH_EVERY == NET_HASH_EVERY - 1 && s.hashesDueCount < HASHES_DUE_MAX)
        s.hashesDue[s.hashesDueCount++] = t;
}

const RollbackHooks HOOKS{nullptr, runTick, confirmTick};

// Corrects, confirms and runs up to `ticks` new ticks; then the hashes of
// the ticks confirmed go out and are compared (which may end the match).
int advance(int ticks) {
    Rollback& r = rollbackState();
    // What a correction changed shows at the next frame.
    const int ran = advanceMarkingCorrections(r, HOOKS, ticks);
    s.tick = r.present;
    s.confirmed = r.confirmed;
    s.paused = r.side.paused;
    s.roundStart = r.side.roundStart;
    if (s.host && s.backMachine > 0 && s.confirmed >= s.backTick) {
        // The machine that comes back has had every tick before its own as a
        // spectator: its connection is a machine's again.
        const int b = s.backMachine;
        s.backMachine = 0;
        s.backTick = NO_TICK;
        Machine& mc = s.machines[b];
        mc.peer = spectateHostRelease(b);
        mc.used = true;
        mc.lastHeard = mc.lastInputAt = nowMs();
        if (!mc.peer) dropJoiner(b, REASON_SILENT);  // gone again meanwhile: the CPU's once more
    }
    if (s.host && spectateHostCount() > 0) {
        // New spectators: the match before the first tick not yet confirmed.
        const uint32_t c = r.confirmed;
        if (c < r.present)
            spectateHostStart(r.snapshots[c % ROLLBACK_SNAPSHOTS], c, r.snapshotSides[c % ROLLBACK_SNAPSHOTS].paused);
        else
            spectateHostStart(liveMatch, c, r.side.paused);
    }
    const int due = s.hashesDueCount;
    s.hashesDueCount = 0;
    for (int i = 0; i < due && s.phase == RUNNING; ++i) {
        const uint32_t t = s.hashesDue[i];
        const uint64_t h = s.records[t % RING].netHash;
        Hashed& mineHash = s.machines[s.self].hashes[(t / NET_HASH_EVERY) % HASH_RING];
        mineHash.tick = t;
        mineHash.hash = h;
        sendHash(t, h);
        checkHashes(t);
    }
    return ran;
}

// This machine's intents up to the present plus its input delay: a delay
// grown leaves no tick without them, a delay shrunk sends none twice.
void storeOwnIntents() {
    uint8_t mine[PLAYER_COUNT_MAX];
    bool nextRound = false;
    localIntents(mine, nextRound);
    uint8_t flags = 0;
    if (nextRound) flags |= NET_FLAG_NEXT_ROUND;
    if (s.pauseWanted) flags |= NET_FLAG_PAUSE;
    const uint32_t target = s.tick + static_cast<uint32_t>(s.delay);
    const uint32_t from = s.machines[s.self].lastInput + 1;
    if (target < from) return;  // the delay shrank: this tick's intents went already
    if (s.host && s.backPending > 0 && !s.backMachine) {
        // A machine that has caught up plays again from the tick of these intents.
        const int b = s.backPending;
        s.backPending = 0;
        if (s.machines[b].handover != NO_TICK && spectateHostAwaits(b) && applyBack(b, target)) {
            s.backMachine = b;
            s.backTick = target;
            flags |= NET_FLAG_BACK;
            SpectateMessage back{};
            back.kind = SPECTATE_BACK;
            back.machine = static_cast<uint8_t>(b);
            back.tick = target;
            for (int m = 1; m < NET_MACHINES_MAX; ++m)
                if (s.machines[m].used && s.machines[m].inMatch && s.machines[m].handover == NO_TICK)
                    sendSpectate(s.machines[m].peer, back);
            for (ENetPeer* p = s.enet->peers; p < s.enet->peers + s.enet->peerCount; ++p)
                if (spectateHostRejoining(p) == b) sendSpectate(p, back);
        }
    }
    for (uint32_t t = from; t <= target; ++t)
        storeIntent(s.self, t, mine, t == target ? flags : flags & NET_FLAG_NEXT_ROUND);
    s.pauseWanted = false;
}

// The input delay follows the jitter of the frames that come.
void adaptDelay() {
    uint32_t jitter = 0;
    bool measured = false;
    for (int m = 0; m < NET_MACHINES_MAX; ++m) {
        const JitterWindow& w = s.machines[m].jitter;
        if (m == s.self || !s.machines[m].inMatch || !w.measured) continue;
        measured = true;
        jitter = w.jitterMs > jitter ? w.jitterMs : jitter;
    }
    if (!measured) return;
    const int delay = chooseOwnDelay(jitter);
    if (delay == s.delay) return;
    s.delay = delay;
    std::printf("Opoznienie wlasnych ruchow: %d (rozrzut ramek %u ms)\n", delay, static_cast<unsigned>(jitter));
    std::fflush(stdout);
}

// When the frames of a machine come against the ticks they name.
void timeFrame(Machine& mc, uint32_t tick) {
    JitterWindow& w = mc.jitter;
    w.offsets[w.count++] = static_cast<int32_t>(nowMs() - tick * TICK_MS);
    if (w.count < JITTER_FRAMES) return;
    w.count = 0;
    if (w.spoiled) {
        w.spoiled = false;
        return;
    }
    std::sort(w.offsets, w.offsets + JITTER_FRAMES);
    w.jitterMs = static_cast<uint32_t>(w.offsets[JITTER_FRAMES * 9 / 10] - w.offsets[JITTER_FRAMES / 10]);
    w.measured = true;
}

void sendHash(uint32_t tick, uint64_t hash) {
    NetMessage msg{};
    msg.kind = NET_HASH;
    msg.machine = static_cast<uint8_t>(s.self);
    msg.tick = tick;
    msg.hash = hash;
    sendAll(msg);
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

// A frame from machine `from` (the host's joiner, or a joiner's host).
void takeFrame(int from, const NetMessage& msg) {
    Machine& sender = s.machines[from];
    sender.lastHeard = nowMs();
    if (s.phase != RUNNING) return;
    timeFrame(sender, msg.tick);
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

// Liveness by progress: who keeps this machine's match waiting, for how long.
void judgeWaits(bool waited) {
    const uint32_t now = nowMs();
    uint32_t step = elapsed(now, s.lastJudged);
    s.lastJudged = now;
    if (step > WAIT_STEP_MAX_MS) step = WAIT_STEP_MAX_MS;
    if (s.host)
        hostJudgeWaits(waited, now, step);
    else
        joinerJudgeWaits(waited, now, step);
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
    if (s.host)
        hostCheckTimeouts(now);
    else if (elapsed(now, s.machines[0].lastHeard) > NET_TIMEOUT_MS)
        endMatch("Utracono polaczenie z gospodarzem");
}

}  // namespace net

using namespace net;

// --- the public face ---

bool netLoopbackOnly() {
    const char* v = std::getenv("VORTELING_NET_LOOPBACK_ONLY");
    return v && *v && std::strcmp(v, "0") != 0;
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

// With VORTELING_NET_MINUTES set, each minute of a match prints its corrections
// and the deepest of them (for long runs, to see how they spread).
static void minuteStats() {
    static const bool wanted = std::getenv("VORTELING_NET_MINUTES") != nullptr;
    static RollbackStats before;
    static uint32_t minute = 0;
    static uint32_t match = 0;
    if (!wanted) return;
    const RollbackStats& now = rollbackState().stats;
    if (match != s.matchStart) {
        match = s.matchStart;
        before = RollbackStats{};
        minute = 0;
    }
    if (elapsed(nowMs(), s.matchStart) < (minute + 1) * 60000u) return;
    ++minute;
    uint32_t deepest = 0;
    for (uint32_t d = 1; d <= ROLLBACK_DEPTH; ++d)
        if (now.depths[d] != before.depths[d]) deepest = d;
    std::printf("Minuta %u: cofniecia %u, najglebsze %u\n", static_cast<unsigned>(minute),
                now.rollbacks - before.rollbacks, static_cast<unsigned>(deepest));
    std::fflush(stdout);
    before = now;
}

void netPlayPass(int ticksDue) {
    if (s.phase != RUNNING) return;
    s.budget += ticksDue;
    if (s.budget > BUDGET_CAP) s.budget = BUDGET_CAP;
    followHostClock();
    // What came since the last pass first: the corrections and the ticks it confirms.
    advance(0);
    int ran = 0;
    bool waited = false;
    while (ran < TICKS_PER_PASS && s.budget > 0 && s.phase == RUNNING) {
        if (!rollbackCanRun(rollbackState())) {
            waited = true;
            break;
        }
        storeOwnIntents();
        if (advance(1) == 0) {
            waited = true;
            break;
        }
        --s.budget;
        ++ran;
    }
    adaptDelay();
    minuteStats();
    // A pass that had a tick due and could run none: the picture stood still.
    // The time lost waiting is not caught up later: a machine that ran ahead
    // of the others' intents would only wait again, every pass.
    if (waited && ran == 0 && s.budget > 1) s.budget = 1;
    // A joiner that holds back because the host's frames say it is behind
    // stands still just the same: a host that brings no progress keeps it waiting.
    const bool stood = ran == 0 && (waited || (!s.host && ticksDue > 0));
    if (stood) ++netStalledPasses;
    if (stood)
        for (Machine& mc : s.machines) mc.jitter.spoiled = true;
    if (s.phase == RUNNING) judgeWaits(stood);
    if (s.phase == RUNNING) sendFrames();
    if (s.enet) enet_host_flush(s.enet);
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

void netAssetFacts(NetAssetFacts& out) { net::assetFacts(out); }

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
