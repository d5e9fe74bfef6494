// The network page: host a game, join one by its address, start it.
#include <string>

#include "core/state.h"
#include "menu/menu.h"
#include "net/session.h"
#include "render/text.h"

namespace {

enum NetItem { NETP_BACK = 0, NETP_HOST, NETP_JOIN, NETP_PLAY };
const char* const NET_LABELS[] = {"Powrot", "Zaloz gre", "Dolacz", "Graj"};
constexpr size_t ADDRESS_MAX = 40;
constexpr int INFO_ROW = 5;
constexpr int INFO_CHARS = SCREEN_W / GLYPH_W - 1;

std::string typed;
bool typing = false;

char typedChar(int sym, bool shift) {
    if (sym >= SDLK_a && sym <= SDLK_z) return static_cast<char>('a' + (sym - SDLK_a));
    if (sym >= SDLK_0 && sym <= SDLK_9 && !shift) return static_cast<char>('0' + (sym - SDLK_0));
    if (sym >= SDLK_KP0 && sym <= SDLK_KP9) return static_cast<char>('0' + (sym - SDLK_KP0));
    if (sym == SDLK_PERIOD || sym == SDLK_KP_PERIOD) return '.';
    if (sym == SDLK_COLON || (sym == SDLK_SEMICOLON && shift)) return ':';
    return 0;
}

void drawInfo(int line, const std::string& text) {
    drawText(text.substr(0, INFO_CHARS).c_str(), 10, 10 + GLYPH_H * (INFO_ROW + line), screen);
}

}  // namespace

bool networkPageTyping() {
    return typing && menuActive && menuPage == MENU_NETWORK;
}

bool networkPageKey(int sym) {
    if (!typing || !menuActive || menuPage != MENU_NETWORK) return false;
    const bool shift = keyState && (keyState[SDLK_LSHIFT] || keyState[SDLK_RSHIFT]);
    if (sym == SDLK_ESCAPE) {
        typing = false;
        awaitingKey = false;
    } else if (sym == SDLK_RETURN || sym == SDLK_KP_ENTER) {
        typing = false;
        awaitingKey = false;
        if (!typed.empty()) netJoin(typed, 1);
    } else if (sym == SDLK_BACKSPACE) {
        if (!typed.empty()) typed.pop_back();
    } else if (char c = typedChar(sym, shift)) {
        if (typed.size() < ADDRESS_MAX) typed += c;
    }
    return true;
}

void networkPage() {
    const bool hosting = netIsHost();
    const int count = hosting ? 4 : 3;
    if (menuCursor > count - 1) menuCursor = 0;
    if (menuCursor < 0) menuCursor = count - 1;

    if (returnPressed && !typing) {
        switch (menuCursor) {
        case NETP_BACK:
            netClose();
            menuPage = MENU_MAIN;
            menuCursor = 2;
            break;
        case NETP_HOST:
            netHost(NET_DEFAULT_PORT, 1, 0);
            break;
        case NETP_JOIN:
            netClose();
            typing = true;
            awaitingKey = true;
            break;
        case NETP_PLAY:
            netStartMatch();
            break;
        }
    }
    if (menuPage != MENU_NETWORK) return;

    drawMenuLabels(NET_LABELS, count, menuCursor);
    if (typing) {
        drawInfo(0, "Adres: " + typed + "_");
    } else if (hosting) {
        drawInfo(0, "Adresy: " + netHostAddresses());
        drawInfo(1, "Port: " + std::to_string(netPort()));
        drawInfo(2, "Komputery: " + std::to_string(netMachineCount()));
    } else if (netSessionOpen()) {
        drawInfo(0, "Komputery: " + std::to_string(netMachineCount()));
    }
}
