// The network page (typing an address, the port, players and password
// fields), the games it lists, the width of everything the page and the
// network session write on the window, and the marks over a machine's own
// figures. Keys go through the game's own key handling; the other side of
// the network is a UDP socket of the test's on 127.0.0.1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dirty.h"
#include "core/state.h"
#include "menu/menu.h"
#include "net/discovery.h"
#include "net/session.h"
#include "net/spectate.h"
#include "players/player.h"
#include "render/frame.h"
#include "render/marks.h"
#include "render/sheets.h"
#include "render/text.h"
#include "shell/loop.h"
#include "test_env.h"

namespace {

constexpr int PAGE_PORT = 3, PAGE_PLAYERS = 4, PAGE_PASSWORD = 5;  // rows of the fields
constexpr int VALUE_X = 190;

// A key as typed: the symbol and whether Shift is held.
struct Key {
    int sym;
    bool shift;
};

std::vector<Key> keysFor(const std::string& text) {
    std::vector<Key> keys;
    for (char c : text) {
        if (c >= 'a' && c <= 'z') keys.push_back({SDLK_a + (c - 'a'), false});
        else if (c >= 'A' && c <= 'Z') keys.push_back({SDLK_a + (c - 'A'), true});
        else if (c >= '0' && c <= '9') keys.push_back({SDLK_0 + (c - '0'), false});
        else if (c == '-') keys.push_back({SDLK_MINUS, false});
        else if (c == '_') keys.push_back({SDLK_MINUS, true});
        else if (c == '.') keys.push_back({SDLK_PERIOD, false});
        else if (c == ':') keys.push_back({SDLK_SEMICOLON, true});
        else if (c == '!') keys.push_back({SDLK_1, true});
        else if (c == ' ') keys.push_back({SDLK_SPACE, false});
        else ADD_FAILURE() << "no key for " << c;
    }
    return keys;
}

class NetworkPageTest : public LoopbackNetTest {
protected:
    void SetUp() override {
        LoopbackNetTest::SetUp();
        networkPageReset();
        menuActive = true;
        menuPage = MENU_NETWORK;
        menuCursor = 0;
        idleFrames = 0;
        netStatus.clear();
    }
    void TearDown() override {
        networkPageReset();
        LoopbackNetTest::TearDown();
    }
    // One menu pass: these keys went down, then the page ran.
    static void frame(const std::vector<Key>& keys = {}) {
        clearPassFlags();
        for (const Key& k : keys) keyDownEvent(k.sym, k.shift ? KMOD_LSHIFT : KMOD_NONE);
        networkPage();
    }
    static void type(const std::string& text) { frame(keysFor(text)); }
    static void choose(int item) {
        menuCursor = item;
        frame({{SDLK_RETURN, false}});
    }
};

// The width text takes in the font: drawn on a wide surface, from its left edge
// to the last column any glyph painted.
int paintedWidth(const std::string& text) {
    SDL_Surface* wide = makeSheet(2000, GLYPH_H, 0, 0, 0);
    drawText(text.c_str(), 0, 0, wide);
    int width = 0;
    for (int x = 0; x < wide->w; ++x)
        for (int y = 0; y < GLYPH_H; ++y) {
            Uint8 r, g, b;
            readPixel(wide, x, y, r, g, b);
            if (r || g || b) {
                width = x + 1;
                break;
            }
        }
    SDL_FreeSurface(wide);
    return width;
}

std::string withoutSpaces(std::string s) {
    std::string out;
    for (char c : s)
        if (c != ' ') out += c;
    return out;
}

}  // namespace

TEST(FitTextLines, BreaksBetweenWordsInsideLongOnesAndMarksWhatIsLeftOut) {
    struct Case {
        const char* text;
        int chars;  // line width in glyphs
        int lines;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"krotko", 10, 2, {"krotko"}},
        {"", 10, 2, {""}},
        {"ala ma kota", 6, 2, {"ala ma", "kota"}},
        {"dokladnie dziesiec", 9, 2, {"dokladnie", "dziesiec"}},
        {"  spacje   wielokrotne ", 8, 3, {"spacje w", "ielokrot", "ne"}},
        {"z bardzodlugimslowem", 8, 3, {"z bardzo", "dlugimsl", "owem"}},
        {"raz dwa trzy cztery piec", 8, 2, {"raz dwa", "trzy..."}},
        {"abcdefghijklmnopqrstuvwxyz", 5, 2, {"abcde", "fg..."}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, fitTextLines(c.text, c.chars * GLYPH_W + GLYPH_W - 1, c.lines)) << c.text;
}

TEST_F(NetworkPageTest, EveryNetworkMessageFitsTwoLinesOfTheWindowWhole) {
    // Each message the session writes, with its longest figures and addresses (an address
    // typed on the page is at most 40 characters, and gets the default port added).
    const std::string address = std::string(40, 'a') + ":27350";
    const std::string ip = "255.255.255.255";
    std::vector<std::string> messages = {
        "Siec niedostepna", "Port 65535 jest zajety", "Gra zalozona na porcie 65535", "Zly adres: " + address,
        "Nie mozna polaczyc z " + address, "Lacze z " + address, "Dolaczyl komputer 4 (" + ip + ")",
        "Start gry: 4 komputery, 4 graczy, opoznienie 10 taktow", "Dolaczono do gry, czekam na start",
        "Gospodarz zakonczyl gre", "Utracono polaczenie z gospodarzem", "Gospodarz zamknal gre",
        "Bledna wiadomosc od gospodarza", "Rozsynchronizowanie", "Opuszczono gre sieciowa"};
    for (const char* reason : {"inne pliki gry niz u gospodarza", "brak miejsca w grze", "gra juz trwa", "nieznany powod"}) {
        messages.push_back("Odmowa dla " + ip + ": " + reason);
        messages.push_back(std::string("Odmowa: ") + reason);
    }
    for (const char* why : {"opuscil gre", "nie odpowiada", "przyslal bledna wiadomosc"}) {
        messages.push_back(std::string("Komputer 4 ") + why);
        messages.push_back(std::string("Komputer 4 ") + why + ": graczy przejmuje CPU");
    }
    for (const std::string& m : messages) {
        const std::vector<std::string> lines = netStatusLines(m);
        std::string joined;
        for (const std::string& line : lines) {
            EXPECT_LE(paintedWidth(line), NET_TEXT_W) << line;
            joined += line;
        }
        EXPECT_LE(lines.size(), static_cast<size_t>(NET_STATUS_LINES)) << m;
        EXPECT_EQ(withoutSpaces(m), withoutSpaces(joined)) << m;
    }
    // A name from the command line may be longer than anything fits: it is cut, visibly.
    const std::vector<std::string> cut = netStatusLines("Lacze z " + std::string(253, 'n') + ":27350");
    ASSERT_EQ(2u, cut.size());
    EXPECT_LE(paintedWidth(cut[1]), NET_TEXT_W);
    EXPECT_EQ("...", cut[1].substr(cut[1].size() - 3));
}

TEST_F(NetworkPageTest, TheTypedAddressKeepsEveryHostNameCharacterAndThePort) {
    choose(2);  // "Dolacz"
    type("my-host_1.LAN! :9");
    EXPECT_EQ("Adres: my-host_1.LAN:9_", networkPageLines().at(0));
    frame({{SDLK_BACKSPACE, false}});
    type("7");
    frame({{SDLK_RETURN, false}});
    // Only numbers on loopback in the tests: the name is refused as it was typed.
    EXPECT_EQ("Zly adres: my-host_1.LAN:7", netStatus);
    // At most 40 characters; the line shows the end of what was typed.
    choose(2);
    type(std::string(45, 'x'));
    const std::string line = networkPageLines().at(0);
    EXPECT_EQ("_", line.substr(line.size() - 1));
    EXPECT_LE(paintedWidth(line), NET_TEXT_W);
    frame({{SDLK_RETURN, false}});
    EXPECT_EQ("Zly adres: my-host_1.LAN:7" + std::string(40 - 15, 'x'), netStatus);
}

TEST_F(NetworkPageTest, OgladajTakesAnAddressAndWatchesTheGameThereWithNoPlayers) {
    LoopbackUdp fakeHost;
    // Not on a host's page: its last item is "Ogladaj", reached from "Powrot" upwards.
    frame({{SDLK_UP, false}});
    EXPECT_EQ(6, menuCursor);
    frame({{SDLK_RETURN, false}});
    type("127.0.0.1:" + std::to_string(fakeHost.port));
    EXPECT_EQ("Adres: 127.0.0.1:" + std::to_string(fakeHost.port) + "_", networkPageLines().at(0));
    frame({{SDLK_RETURN, false}});
    EXPECT_TRUE(spectateOpen());
    EXPECT_FALSE(netSessionOpen());
    EXPECT_EQ("Lacze z 127.0.0.1:" + std::to_string(fakeHost.port) + " jako widz", netStatus);
    // Its connect reaches the address typed (and nothing else is sent from the page).
    std::vector<uint8_t> data;
    int from = 0;
    const uint32_t until = SDL_GetTicks() + 3000;
    bool came = false;
    while (!came && SDL_GetTicks() < until) {
        spectatePoll(SDL_GetTicks());
        came = fakeHost.receive(data, from);
        if (!came) SDL_Delay(5);
    }
    EXPECT_TRUE(came);
    // "Dolacz" afterwards joins again, and no longer watches.
    choose(2);
    EXPECT_FALSE(spectateOpen());
    frame({{SDLK_ESCAPE, false}});
}

TEST_F(NetworkPageTest, PortPlayersAndPasswordGoToTheHostedGame) {
    EXPECT_EQ((std::vector<std::string>{"27350", "1", "brak"}), networkPageValues());
    const int port = freeLoopbackPort();
    // The port typed, with a try out of range first.
    choose(PAGE_PORT);
    frame(std::vector<Key>(5, {SDLK_BACKSPACE, false}));
    type("0");
    frame({{SDLK_RETURN, false}});
    EXPECT_EQ("Port od 1 do 65535", networkPageLines().back());
    EXPECT_EQ("0_", networkPageValues()[0]);
    frame({{SDLK_BACKSPACE, false}});
    type(std::to_string(port) + "9");  // a sixth digit does not go in
    frame({{SDLK_RETURN, false}});
    EXPECT_EQ(std::to_string(port), networkPageValues()[0]);
    // Players: 0 to 4 with the arrows.
    menuCursor = PAGE_PLAYERS;
    for (int i = 0; i < 6; ++i) frame({{SDLK_RIGHT, false}});
    EXPECT_EQ("4", networkPageValues()[1]);
    for (int i = 0; i < 6; ++i) frame({{SDLK_LEFT, false}});
    EXPECT_EQ("0", networkPageValues()[1]);
    frame({{SDLK_RIGHT, false}});
    frame({{SDLK_RIGHT, false}});
    // The password, shown as stars; Escape leaves the one before.
    choose(PAGE_PASSWORD);
    type("Ab1!");
    EXPECT_EQ("****_", networkPageValues()[2]);
    frame({{SDLK_RETURN, false}});
    EXPECT_EQ("****", networkPageValues()[2]);
    choose(PAGE_PASSWORD);
    type("xy");
    frame({{SDLK_ESCAPE, false}});
    EXPECT_EQ("****", networkPageValues()[2]);

    choose(1);  // "Zaloz gre"
    ASSERT_TRUE(netIsHost());
    EXPECT_EQ(port, netPort());
    // What the host tells a machine looking for games: two players here, a password.
    LoopbackUdp probe;
    uint8_t query[DISCOVERY_PACKET_SIZE];
    probe.sendTo(port, query, encodeDiscoveryQuery(query));
    DiscoveryAnswer answer;
    const uint32_t until = SDL_GetTicks() + 2000;
    std::vector<uint8_t> data;
    int from = 0;
    bool answered = false;
    while (!answered && SDL_GetTicks() < until) {
        netPoll(SDL_GetTicks());
        answered = probe.receive(data, from) && decodeDiscoveryAnswer(data.data(), data.size(), answer);
        SDL_Delay(2);
    }
    ASSERT_TRUE(answered);
    EXPECT_EQ(2, answer.players);
    EXPECT_TRUE(answer.password);
    // While hosting, the fields stay as they are.
    menuCursor = PAGE_PORT;
    frame({{SDLK_RIGHT, false}});
    EXPECT_EQ(std::to_string(port), networkPageValues()[0]);
}

TEST_F(NetworkPageTest, ListedGamesAreChosenWithTheArrowsAndEveryLineFits) {
    LoopbackUdp hosts;
    const std::string target = "127.0.0.1:" + std::to_string(hosts.port);
    setenv("VORTELING_DISCOVERY", target.c_str(), 1);
    std::vector<uint8_t> data;
    int from = 0;
    // The page asks nothing of the network before "Dolacz".
    for (int i = 0; i < 5; ++i) {
        frame();
        SDL_Delay(2);
    }
    EXPECT_FALSE(hosts.receive(data, from));
    EXPECT_EQ(0u, networkPageLines().size());
    choose(2);
    type(std::string(40, 'w'));
    // Five games with the longest names answer the page's query.
    const uint32_t until = SDL_GetTicks() + 2000;
    bool asked = false;
    while (!asked && SDL_GetTicks() < until) {
        frame();
        asked = hosts.receive(data, from) && isDiscoveryQuery(data.data(), data.size());
        SDL_Delay(2);
    }
    ASSERT_TRUE(asked);
    for (int g = 0; g < DISCOVERY_LIST_MAX; ++g) {
        DiscoveryAnswer a;
        a.name = std::string(DISCOVERY_NAME_MAX, static_cast<char>('A' + g));
        a.players = 4;
        a.port = 40000 + g;
        a.password = true;
        uint8_t bytes[DISCOVERY_PACKET_SIZE];
        hosts.sendTo(from, bytes, encodeDiscoveryAnswer(a, bytes));
    }
    while (discoveredGames().size() < static_cast<size_t>(DISCOVERY_LIST_MAX) && SDL_GetTicks() < until + 2000) {
        frame();
        SDL_Delay(2);
    }
    const std::vector<std::string> lines = networkPageLines();
    ASSERT_EQ(static_cast<size_t>(2 + DISCOVERY_LIST_MAX), lines.size());
    EXPECT_EQ("Gry w sieci (* z haslem):", lines[1]);
    for (const std::string& line : lines) EXPECT_LE(paintedWidth(line), NET_TEXT_W) << line;
    for (const std::string& value : networkPageValues()) EXPECT_LE(VALUE_X + paintedWidth(value), SCREEN_W - NET_TEXT_X);
    // Up from the address goes round to the last game; Down twice from there to the first.
    frame({{SDLK_UP, false}});
    frame({{SDLK_DOWN, false}, {SDLK_DOWN, false}});
    frame({{SDLK_RETURN, false}});
    EXPECT_EQ("Lacze z 127.0.0.1:40000", netStatus);
    EXPECT_TRUE(discoveredGames().empty());  // it stopped looking
    // Escape from "Dolacz" stops looking too, and the list goes.
    netClose();
    choose(2);
    const uint32_t again = SDL_GetTicks() + 2000;
    while (!(hosts.receive(data, from) && isDiscoveryQuery(data.data(), data.size())) && SDL_GetTicks() < again) {
        frame();
        SDL_Delay(2);
    }
    DiscoveryAnswer one;
    one.name = "jeszcze";
    one.port = 40000;
    uint8_t bytes[DISCOVERY_PACKET_SIZE];
    hosts.sendTo(from, bytes, encodeDiscoveryAnswer(one, bytes));
    while (discoveredGames().empty() && SDL_GetTicks() < again + 2000) {
        frame();
        SDL_Delay(2);
    }
    ASSERT_EQ(1u, discoveredGames().size());
    frame({{SDLK_ESCAPE, false}});
    EXPECT_TRUE(discoveredGames().empty());
    EXPECT_EQ(0u, networkPageLines().size());
    // A joined machine's page.
    for (const std::string& line : networkPageLines()) EXPECT_LE(paintedWidth(line), NET_TEXT_W) << line;
}

TEST_F(NetworkPageTest, AHostsPageFitsTheWindow) {
    const int port = freeLoopbackPort();
    ASSERT_TRUE(netHost(port, 1, 0));
    frame();
    for (const std::string& line : networkPageLines()) EXPECT_LE(paintedWidth(line), NET_TEXT_W) << line;
    EXPECT_EQ("Komputery: 1", networkPageLines().back());
}

TEST_F(GameTest, OwnMarksShowOverLiveOwnFiguresAndLeaveNothingBehind) {
    settings.playerCount = 4;
    startPlayers();
    players[2].lives = 0;
    renderFrame();
    clearDirtyRects();
    auto marked = [](int i, int lift) {
        Uint8 r, g, b;
        readPixel(screen, markX(players[i].x) + MARK_W / 2, markY(players[i].y, lift) + 3, r, g, b);
        const uint8_t* c = PLAYER_COLOURS[i][0];
        return r == c[0] && g == c[1] && b == c[2];
    };
    auto invalidated = [](int i, int lift) {
        for (const SDL_Rect& r : rects())
            if (r.x == markX(players[i].x) && r.y == markY(players[i].y, lift) && r.w == MARK_W && r.h == MARK_H)
                return true;
        return false;
    };
    drawOwnMarks(0x7, 0);  // players 1 to 3; the third is out of the round
    EXPECT_TRUE(marked(0, 0));
    EXPECT_TRUE(marked(1, 0));
    EXPECT_FALSE(marked(2, 0));
    EXPECT_FALSE(marked(3, 0));
    EXPECT_TRUE(invalidated(0, 0));
    EXPECT_FALSE(invalidated(2, 0));
    // The next frames: the board painted anew, then the marks.
    auto nextFrame = [](uint8_t slots, uint32_t age) {
        clearDirtyRects();
        renderFrame();
        drawOwnMarks(slots, age);
    };
    // Still, it sends nothing again; bobbing, both places go.
    nextFrame(0x3, 0);
    EXPECT_FALSE(invalidated(0, 0));
    nextFrame(0x3, 9);
    EXPECT_TRUE(invalidated(0, 0));
    EXPECT_TRUE(invalidated(0, 3));
    // Taken away: its place is sent once more, with the board back on it.
    nextFrame(0, 9);
    EXPECT_FALSE(marked(0, 3));
    EXPECT_FALSE(marked(1, 3));
    EXPECT_TRUE(invalidated(0, 3));
    EXPECT_TRUE(invalidated(1, 3));
    nextFrame(0, 10);
    EXPECT_TRUE(rects().empty());
}
