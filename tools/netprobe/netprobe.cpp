// A machine that misbehaves on purpose against a game on this computer, for
// the network tests and measurements (loopback addresses only, bounded in
// time, stops by itself):
//
//   netprobe MODE PORT SECONDS [RATE]
//
// run in the game's folder (it reads the assets to say hello as the game
// does). MODE is one of
//   junk       random datagrams of every size up to 9000 bytes, RATE a second
//   halfopen   connects that never finish their handshake, RATE a second
//   silent     connections that never say hello, RATE a second
//   mute       joins, then acknowledges the match but sends no intents
//   lagswitch  joins and plays on time, but is silent 2.8 s of every 5
//   slow       joins and plays at half speed
//   forge      joins; made-up echo stamps in the lobby, a made-up hash and a
//              desync claim for a tick that never ran in the match
//   hoard      joins and plays on time, but acknowledges no control message
//   fakehost   listens on PORT as a host: lets a joiner in, starts a match,
//              then sends it frames without intents
// It prints what happened to it, one line each, and exits 0.
#include <SDL/SDL.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "core/state.h"
#include "fake_machine.h"
#include "net/session.h"

namespace {

uint32_t now() { return fakeNow(); }

void note(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

void junk(int port, uint32_t ms, int rate) {
    // Bursts of a second's worth, the sizes of every kind, to the end.
    const uint32_t end = now() + ms;
    int sent = 0;
    for (uint32_t seed = 1; static_cast<int32_t>(end - now()) > 0; ++seed) {
        sendJunk(port, rate, rate / 5, 9000, seed, static_cast<uint32_t>(1000 / rate));
        sent += rate;
    }
    std::printf("wyslano %d datagramow\n", sent);
}

// Many connections from one address of its own, kept until the end.
void connections(int port, uint32_t ms, int rate, bool finishHandshake) {
    std::vector<std::unique_ptr<FakeMachine>> open;
    const uint32_t end = now() + ms;
    uint32_t next = now();
    while (static_cast<int32_t>(end - now()) > 0) {
        if (static_cast<int32_t>(now() - next) >= 0 && open.size() < 2000) {
            next += static_cast<uint32_t>(1000 / rate);
            auto f = std::make_unique<FakeMachine>();
            if (f->connect(port, finishHandshake ? "127.0.0.3" : "127.0.0.2")) {
                enet_host_flush(f->host);
                open.push_back(std::move(f));
            }
        }
        if (finishHandshake)
            for (auto& f : open) f->service();
        SDL_Delay(5);
    }
    std::printf("otwarto %zu polaczen\n", open.size());
}

void joiner(const std::string& mode, int port, uint32_t ms) {
    FakeMachine f;
    const uint32_t end = now() + ms;
    if (!f.connect(port)) return note("brak polaczenia");
    if (!f.until([&] { return f.find(NET_CHALLENGE) != nullptr; }, 10000)) return note("brak wyzwania");
    NetAssetFacts facts{};
    netAssetFacts(facts);
    f.hello(1, facts);
    if (!f.until([&] { return f.find(NET_WELCOME) || f.find(NET_REFUSE); }, 10000)) return note("brak odpowiedzi");
    if (f.find(NET_REFUSE)) return note("odmowa");
    note("dolaczono");
    if (mode == "forge") {
        for (uint32_t stamp : {1u, 0xFFFFFFF0u, 123456u, 999u}) {
            NetMessage pong{};
            pong.kind = NET_PONG;
            pong.stamp = stamp;
            f.send(pong, false);
        }
    }
    if (!f.until([&] { return f.started || f.disconnected; }, ms)) return note("brak startu");
    if (f.disconnected) return note("rozlaczono przed startem");
    note("start");
    const uint32_t start = now();
    bool forged = false;
    f.hoard = mode == "hoard";
    uint32_t next = now();
    while (static_cast<int32_t>(end - now()) > 0 && !f.disconnected) {
        if (static_cast<int32_t>(now() - next) < 0) {
            f.until([] { return false; }, 2);
            continue;
        }
        next += 20;
        f.service();
        const uint32_t t = now() - start;
        const uint32_t onTime = f.lastFrame.tick + f.start.delay;
        if (mode == "mute") {
            f.frame(f.through);
        } else if (mode == "lagswitch") {
            if (t % 5000 < 2200) f.frame(onTime);
        } else if (mode == "slow") {
            f.frame(f.start.delay + t / 40);
        } else {
            f.frame(onTime);
        }
        if (mode == "forge" && !forged && t > 3000) {
            forged = true;
            NetMessage hash{};
            hash.kind = NET_HASH;
            hash.machine = static_cast<uint8_t>(f.self);
            hash.tick = (f.lastFrame.tick / 50 + 2) * 50 + 49;
            hash.hash = 0x1234;
            f.send(hash);
            NetMessage desync{};
            desync.kind = NET_DESYNC;
            desync.tick = 999999;
            f.send(desync);
        }
    }
    std::printf("%s po %u ms (powod %u)\n", f.disconnected ? "rozlaczono" : "koniec czasu", now() - start,
                f.disconnectData);
}

void fakeHost(int port, uint32_t ms) {
    FakeMachine h;
    if (!h.listen(port)) return note("port zajety");
    const uint32_t end = now() + ms;
    if (!h.until([&] { return h.connected; }, ms)) return note("nikt nie dolaczyl");
    NetMessage challenge{};
    challenge.kind = NET_CHALLENGE;
    challenge.proof = 7;
    h.send(challenge);
    const NetMessage* hello = nullptr;
    if (!h.until([&] { return (hello = h.find(NET_HELLO)) != nullptr; }, 10000)) return note("brak powitania");
    NetMessage welcome{};
    welcome.kind = NET_WELCOME;
    welcome.machine = 1;
    netAssetFacts(welcome.assets);
    h.send(welcome);
    // Pings for the joiner's measurement, then the start.
    for (int i = 0; i < 10; ++i) {
        NetMessage ping{};
        ping.kind = NET_PING;
        ping.stamp = now();
        h.send(ping, false);
        h.until([] { return false; }, 100);
    }
    NetMessage start{};
    start.kind = NET_START;
    start.seed = 1;
    start.delay = 2;
    start.machines = 2;
    const uint8_t owners[4] = {0, 1, NET_SLOT_CPU, NET_SLOT_CPU};
    std::memcpy(start.slotOwner, owners, sizeof owners);
    std::memcpy(start.assetCounts, welcome.assets.counts, sizeof start.assetCounts);
    Settings st = settings;
    st.playerCount = 4;
    st.cpuPlayerCount = 2;
    st.tileSet = st.playerSet = st.bonusSet = 0;
    netSettingsFields(st, start.settings);
    h.send(start);
    note("start");
    // Frames that acknowledge the joiner but never bring the host's intents.
    const uint32_t began = now();
    while (static_cast<int32_t>(end - now()) > 0 && !h.disconnected) {
        h.until([] { return false; }, 20);
        NetMessage frame{};
        frame.kind = NET_FRAME;
        frame.tick = 1;
        uint8_t buf[NET_MESSAGE_MAX];
        const size_t n = encodeNetMessage(frame, buf);
        ENetBuffer b;
        b.data = buf;
        b.dataLength = n;
        if (h.peer) enet_socket_send(h.host->socket, &h.peer->address, &b, 1);
    }
    std::printf("%s po %u ms\n", h.disconnected ? "joiner odszedl" : "koniec czasu", now() - began);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "netprobe MODE PORT SECONDS [RATE]\n");
        return 2;
    }
    const std::string mode = argv[1];
    const int port = std::atoi(argv[2]);
    const uint32_t ms = static_cast<uint32_t>(std::atof(argv[3]) * 1000);
    const int rate = argc > 4 ? std::max(1, std::atoi(argv[4])) : 50;
    if (port < 1 || port > 65535 || ms > 3600 * 1000) return 2;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0 || !(screen = SDL_SetVideoMode(SCREEN_W, SCREEN_H, 32, 0))) return 1;
    // The display library turns SIGTERM into an event nobody reads here: a signal ends the probe.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    if (!loadAssets()) return 1;
    if (enet_initialize() != 0) return 1;
    if (mode == "junk")
        junk(port, ms, rate);
    else if (mode == "halfopen" || mode == "silent")
        connections(port, ms, rate, mode == "silent");
    else if (mode == "fakehost")
        fakeHost(port, ms);
    else
        joiner(mode, port, ms);
    enet_deinitialize();
    SDL_Quit();
    return 0;
}
