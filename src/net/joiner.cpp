// A joiner's role: what its host sends, its clock kept level with the
// host's, its patience with the host and its frames.
#include <enet/enet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/state.h"
#include "match/match.h"
#include "net/discovery.h"
#include "net/rollback.h"
#include "net/session_state.h"
#include "net/spectate.h"

namespace net {

// A joiner whose state differs from the host's: it leaves, the others play on.
void joinerDesync(uint32_t tick) {
    if (s.phase != RUNNING) return;
    NetMessage msg{};
    msg.kind = NET_DESYNC;
    msg.tick = tick;
    // The host answers this message by dropping the sender with REASON_DESYNC and handing its
    // players to the CPU, so it is sent before endMatch closes the match on this side.
    sendAll(msg);
    std::printf("Rozsynchronizowanie w takcie %u\n", static_cast<unsigned>(tick));
    endMatch("Rozsynchronizowanie: stan gry inny niz u gospodarza");
}

// Spectate messages have a decoder of their own and are tried first; the rest must decode as a
// NetMessage of a kind handled below. Bytes that fail their decoder end the match.
void joinerReceive(const uint8_t* data, size_t size) {
    NetMessage msg;
    Machine& host = s.machines[0];
    if (isSpectateMessage(data, size)) {
        // The token to come back with, should this machine drop out; the
        // machine the host brings back with the flag in its intents.
        SpectateMessage sm;
        if (!decodeSpectateMessage(data, size, sm)) {
            endMatch("Bledna wiadomosc od gospodarza");
            return;
        }
        // Set only once the message has decoded, so broken bytes do not count as a sign of life
        // from the host.
        host.lastHeard = nowMs();
        if (sm.kind == SPECTATE_TOKEN && s.phase == RUNNING && sm.machine == s.self)
            rememberRejoin(s.address, s.self, sm.token);
        // A return is taken only from the confirmed tick on: with confirmed at 500, one at tick
        // 499 is passed over. Unlike a handover that comes too late, it does not end the match.
        if (sm.kind == SPECTATE_BACK && s.phase == RUNNING && sm.machine != s.self && sm.tick >= s.confirmed) {
            s.backMachine = sm.machine;
            s.backTick = sm.tick;
        }
        return;
    }
    if (!decodeNetMessage(data, size, msg)) {
        endMatch("Bledna wiadomosc od gospodarza");
        return;
    }
    host.lastHeard = nowMs();
    switch (msg.kind) {
    case NET_CHALLENGE: {
        // The host checks the proof against the challenge it keeps for this connection, so the
        // hello that answers is built from the number just received. The password itself is not
        // put in the message.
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
        // A welcome is also valid in the lobby, because the host sends a second one just before
        // NET_START, when it renumbers its machines without gaps: if machine 1 has left, machine 2
        // becomes 1. Refusing it would leave s.self at the old number when the match begins.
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
        // The message carries a count, not which numbers are taken: with 3 machines, 1 and 2 are
        // marked used and 3 is not.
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
        // The counts are compared once more before the match begins, as the sound counts steer
        // draws from the shared random stream and a difference would drive the machines apart.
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
        if (msg.tick < s.confirmed) {  // too late to switch with the others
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
        // The slot is reused after HASH_RING hashes, so the tick is kept beside the hash. The
        // entry has to be stored before checkHashes looks at that tick.
        host.hashes[(msg.tick / NET_HASH_EVERY) % HASH_RING] = Hashed{msg.tick, msg.hash};
        checkHashes(msg.tick);
        break;
    case NET_LEAVE:
        endMatch(s.phase == RUNNING ? "Gospodarz zakonczyl gre" : "Gospodarz zamknal gre");
        break;
    default:
        // Kinds that only a joiner sends, such as NET_HELLO or NET_DESYNC, end up here as well.
        endMatch("Bledna wiadomosc od gospodarza");
        break;
    }
}

// A joiner keeps its clock level with the host's: where the host's latest
// frame says the host is now, half a round trip later. One that started
// late, or whose clock lags, catches up a tick a pass; one ahead of the host
// holds back rather than wait for intents that cannot have come yet.
void followHostClock() {
    if (s.host || s.hostTickAt == 0) return;
    const uint32_t since = elapsed(nowMs(), s.hostTickAt) + medianRtt(s.machines[0]) / 2;
    // Adding half a tick rounds to the nearest one: with hostTick 1000 and 2.6 ticks gone since,
    // the host is taken to be at 1003. Signed 64-bit sums keep the comparisons below from
    // wrapping.
    const int64_t hostNow = static_cast<int64_t>(s.hostTick) + (since + TICK_MS / 2) / TICK_MS;
    const int64_t mine = static_cast<int64_t>(s.tick) + s.budget;
    if (mine < hostNow && s.budget < BUDGET_CAP) ++s.budget;
    // One tick ahead is tolerated, so small errors in the estimate do not make the budget swing.
    // With hostNow 1003, tick 1002 and budget 4, the budget is cut to 2; at tick 1004 or later it
    // becomes 0.
    if (mine > hostNow + 1) s.budget = hostNow + 1 > s.tick ? static_cast<int>(hostNow + 1 - s.tick) : 0;
}

void joinerSendFrame() {
    NetMessage frame{};
    frame.kind = NET_FRAME;
    frame.tick = s.tick;
    for (int m = 0; m < NET_MACHINES_MAX; ++m)
        if (m != s.self && s.machines[m].inMatch) addAck(frame, m, s.machines[m].lastInput);
    Machine& host = s.machines[0];
    // The run starts after the last tick the host has acknowledged, so a lost frame is made good
    // by the next: with 40 acknowledged and 43 the newest, ticks 41 to 43 are asked for again.
    addRun(frame, s.self, host.acked[s.self] + 1, s.machines[s.self].lastInput);
    sendRaw(host.peer, frame);
}

// Waiting adds its full time to the debt, while smooth running pays back only a HOST_PAY_OFF part
// of it, so many short stalls can add up to HOST_WAIT_MS. The payment is capped at the debt, which
// therefore stops at zero.
void joinerJudgeWaits(bool waited, uint32_t now, uint32_t step) {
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
}

}  // namespace net

using namespace net;

bool netJoin(const std::string& target, int humans, const std::string& password) {
    netClose();
    if (s.enet) destroySocket();
    if (!ensureEnet()) {
        say("Siec niedostepna", true);
        return false;
    }
    ENetAddress address;
    std::string shown;
    // The address is resolved before a socket is opened, so a bad one leaves nothing to clean up.
    if (!net::resolveTarget(target, address, shown)) {
        say("Zly adres: " + target, true);
        return false;
    }
    ENetHost* enet = createHost(nullptr, 1);
    if (!enet) {
        say("Siec niedostepna", true);
        return false;
    }
    // This overwrites the whole session, the socket pointer included, which is why the old socket
    // is destroyed above and the new one is stored only afterwards.
    s = Session{};
    s.enet = enet;
    s.host = false;
    s.humans = humans;
    s.password = password;
    s.target = address;
    s.address = shown;
    s.machines[0].used = true;
    // Silence is counted from this moment; left at zero, the host would seem to have been quiet
    // for as long as the clock has run.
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

// Takes over a connection that is already up and goes straight to RUNNING, without hello or lobby.
// What those steps would have set is filled in from the terms, and the socket's limits and frame
// hook are set here too.
void netResumeAsJoiner(ENetHost* enet, ENetPeer* hostPeer, const RejoinTerms& terms) {
    netClose();
    if (s.enet) destroySocket();
    s = Session{};
    enetReady = true;
    s.enet = enet;
    enet->intercept = interceptFrames;
    enet->maximumPacketSize = 1024;
    enet->maximumWaitingData = WAITING_DATA_MAX;
    setPatience(hostPeer);
    s.host = false;
    s.humans = terms.humans;
    s.password = terms.password;
    s.address = terms.address;
    s.target = hostPeer->address;
    s.self = terms.self;
    s.saved = terms.saved;
    s.savedValid = true;
    // The owners must be in place first: the controllers are derived from them here, and each
    // machine's width in the loop below.
    std::memcpy(s.slotOwner, terms.slotOwner, sizeof s.slotOwner);
    s.controllers = networkControllers(settings, s.slotOwner, s.self);
    s.delay = terms.delay;
    const uint32_t t = terms.backTick;
    s.tick = s.confirmed = t;
    s.paused = terms.paused;
    const uint32_t now = nowMs();
    // Every machine's intents are held up to the tick before (none are
    // needed there): each one's, this machine's own too, count from there.
    int machines = 0;
    uint32_t handover[ROLLBACK_MACHINES], back[ROLLBACK_MACHINES];
    for (int m = 0; m < NET_MACHINES_MAX; ++m) {
        Machine& mc = s.machines[m];
        mc.inMatch = (terms.inMatch >> m) & 1;
        // This ends as the highest number in the match plus one, not as a count: bits 1011 mean
        // machines 0, 1 and 3, and give 4.
        if (mc.inMatch) machines = m + 1;
        mc.used = m == 0;
        // This machine's own handover is over for the session, but the rollback still gets its
        // tick below, together with the tick at which it comes back.
        mc.handover = m == s.self ? NO_TICK : terms.handover[m];
        mc.lastInput = t - 1;
        mc.lastInputAt = mc.lastHeard = now;
        // With t at 900 everything counts as acknowledged up to 899, so the first run this machine
        // sends starts at 900.
        for (uint32_t& a : mc.acked) a = t - 1;
        mc.ring[(t - 1) % RING].tick = t - 1;
        mc.width = 0;
        for (uint8_t owner : s.slotOwner) mc.width += owner == m ? 1 : 0;
        // A machine that owns no player slot still has a width of one.
        if (mc.width == 0) mc.width = 1;
        handover[m] = terms.handover[m] == SPECTATE_NO_TICK ? ROLLBACK_NO_TICK : terms.handover[m];
        back[m] = m == s.self ? t : ROLLBACK_NO_TICK;
    }
    s.machines[0].peer = hostPeer;
    Rollback& r = rollbackState();
    // Called after the loop, since it needs the machine count and both arrays complete.
    rollbackResume(r, machines, s.slotOwner, t, handover, back);
    r.side.paused = terms.paused;
    r.side.roundStart = t;
    s.roundStart = t;
    s.lastJudged = now;
    s.matchStart = now;
    s.phase = RUNNING;
    s.phaseSince = now;
    netTicksRun = 0;
    netStalledPasses = 0;
    menuActive = false;
    char text[96];
    std::snprintf(text, sizeof text, "Wrocono do gry jako komputer %d od taktu %u", s.self + 1, static_cast<unsigned>(t));
    say(text, false);
}
