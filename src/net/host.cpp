// The host's role: what its joiners send, the machines it drops and hands
// to the CPU, the waits it judges and its frames to each joiner.
#include <enet/enet.h>

#include <cstdio>

#include "net/session_state.h"
#include "net/spectate.h"

namespace net {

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

void hostReceive(ENetPeer* peer, const uint8_t* data, size_t size) {
    NetMessage msg;
    const int m = machineOfPeer(peer);
    if (m < 0 && isSpectateMessage(data, size) && !spectateHostHas(peer)) {
        hostSpectatorHello(peer, data, size);
        return;
    }
    if (spectateHostHas(peer)) {
        // A spectator has nothing more to say, but one that comes back says when it has caught up.
        SpectateMessage sm;
        const int back = spectateHostRejoining(peer);
        if (back && s.phase == RUNNING && !s.backPending && !s.backMachine && decodeSpectateMessage(data, size, sm) &&
            sm.kind == SPECTATE_READY && s.machines[back].handover != NO_TICK)
            s.backPending = back;
        return;
    }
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

void hostSendFrames() {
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

void hostJudgeWaits(bool waited, uint32_t now, uint32_t step) {
    for (int m = 1; m < NET_MACHINES_MAX && s.phase == RUNNING; ++m) {
        Machine& mc = s.machines[m];
        if (!mc.used || !mc.inMatch || mc.handover != NO_TICK) continue;
        const bool silent = elapsed(now, mc.lastHeard) > QUIET_MS;
        if (waited && !haveIntents(m)) {
            // The match ran on its predictions for it before it waited: a
            // wait that begins counts that time too, as if it had waited at once.
            const uint32_t ahead = mc.waitedOn ? 0 : (s.tick - s.confirmed) * TICK_MS;
            mc.waitedOn = true;
            mc.waitDebt += step + ahead;
            mc.silentDebt += silent ? step + ahead : 0;
        } else {
            mc.waitedOn = false;
            const uint32_t pay = step / PAY_OFF;
            mc.waitDebt -= mc.waitDebt < pay ? mc.waitDebt : pay;
            mc.silentDebt -= mc.silentDebt < pay ? mc.silentDebt : pay;
        }
        // Silent when it is, or was for the most of the wait it caused (a
        // match that rolls back runs on a while before it waits: the wait may
        // outlast the silence).
        // Silent when nothing came for a while or nothing all through the wait it
        // caused; mute the same with its intents.
        const uint32_t heard = elapsed(now, mc.lastHeard);
        const uint32_t idle = elapsed(now, mc.lastInputAt);
        const bool unheard = silent || heard + WAIT_STEP_MAX_MS >= mc.waitDebt;
        const bool mute = idle > IDLE_MS || idle + WAIT_STEP_MAX_MS >= mc.waitDebt;
        const uint8_t reason = unheard || mc.silentDebt * 2 > mc.waitDebt ? REASON_SILENT
                               : mute                                     ? REASON_MUTE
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

void hostCheckTimeouts(uint32_t now) {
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
}

}  // namespace net

using namespace net;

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
