// The network page: host a game on a chosen port, with a number of players
// at this keyboard and a password; join one by its address or from the list
// of games found on the local network; start it; or watch one.
#include <SDL/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/state.h"
#include "menu/menu.h"
#include "net/discovery.h"
#include "net/session.h"
#include "net/spectate.h"
#include "render/text.h"

namespace {

// The last item is the host's "Graj"; on any other machine "Ogladaj" (a host does not watch itself).
enum NetItem { NETP_BACK = 0, NETP_HOST, NETP_JOIN, NETP_PORT, NETP_PLAYERS, NETP_PASSWORD, NETP_PLAY };
const char* const NET_LABELS[] = {"Powrot", "Zaloz gre", "Dolacz", "Port", "Gracze", "Haslo", "Graj"};
const char* const WATCH_LABELS[] = {"Powrot", "Zaloz gre", "Dolacz", "Port", "Gracze", "Haslo", "Ogladaj"};
constexpr int VALUE_X = 190;
constexpr size_t ADDRESS_MAX = 40;
constexpr size_t PORT_DIGITS = 5;

// What is being typed: nothing, the address to join (with the list of games
// found to choose from instead), the port, the password.
enum Editing { EDIT_NONE, EDIT_ADDRESS, EDIT_PORT, EDIT_PASSWORD };

struct Page {
    Editing editing = EDIT_NONE;
    std::string address;
    std::string draft;     // the port or the password as it is being typed
    int port = NET_DEFAULT_PORT;
    int humans = 1;
    std::string password;
    int choice = 0;        // while joining: 0 the typed address, 1.. a game of the list
    bool watch = false;    // the address is of a game to watch, not to join
    std::string note;      // a word of the page's own, until the next key
};

Page page;

bool shiftHeld() { return keyState && (keyState[SDLK_LSHIFT] || keyState[SDLK_RSHIFT]); }

// The character a key gives on a US keyboard, or 0.
char keyChar(int sym, bool shift) {
    static const char SHIFTED_DIGITS[] = ")!@#$%^&*(";
    if (sym >= SDLK_a && sym <= SDLK_z) return static_cast<char>((shift ? 'A' : 'a') + (sym - SDLK_a));
    if (sym >= SDLK_0 && sym <= SDLK_9) return shift ? SHIFTED_DIGITS[sym - SDLK_0] : static_cast<char>(sym);
    if (sym >= SDLK_KP0 && sym <= SDLK_KP9) return static_cast<char>('0' + (sym - SDLK_KP0));
    switch (sym) {
    case SDLK_PERIOD: return shift ? '>' : '.';
    case SDLK_KP_PERIOD: return '.';
    case SDLK_MINUS: return shift ? '_' : '-';
    case SDLK_KP_MINUS: return '-';
    case SDLK_UNDERSCORE: return '_';
    case SDLK_COLON: return ':';
    case SDLK_SEMICOLON: return shift ? ':' : ';';
    case SDLK_COMMA: return shift ? '<' : ',';
    case SDLK_SLASH: return shift ? '?' : '/';
    case SDLK_EQUALS: return shift ? '+' : '=';
    case SDLK_KP_PLUS: return '+';
    case SDLK_LEFTBRACKET: return shift ? '{' : '[';
    case SDLK_RIGHTBRACKET: return shift ? '}' : ']';
    case SDLK_QUOTE: return shift ? '"' : '\'';
    case SDLK_BACKQUOTE: return shift ? '~' : '`';
    case SDLK_BACKSLASH: return shift ? '|' : '\\';
    default: return 0;
    }
}

// A host name or address, with ":" before a port.
bool addressChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_' || c == ':';
}

bool passwordChar(char c) { return c > ' ' && c < 127; }

void startEditing(Editing what) {
    page.editing = what;
    page.choice = 0;
    page.draft = what == EDIT_PORT ? std::to_string(page.port) : what == EDIT_PASSWORD ? page.password : "";
    awaitingKey = true;
}

void stopEditing() {
    page.editing = EDIT_NONE;
    awaitingKey = false;
}

void join(const std::string& address) {
    stopEditing();
    discoveryStop();
    if (page.watch) {
        spectateStart(address, page.password);
        return;
    }
    // A machine that dropped out of a match there comes back into it; any other joins.
    const std::string target = address.find(':') == std::string::npos ? address + ":" + std::to_string(NET_DEFAULT_PORT) : address;
    if (!spectateRejoin(target, page.humans, page.password)) netJoin(address, page.humans, page.password);
}

// Return while joining: the typed address or the game chosen from the list.
void joinChoice() {
    const std::vector<DiscoveredGame>& games = discoveredGames();
    if (page.choice > 0 && page.choice <= static_cast<int>(games.size()))
        join(games[page.choice - 1].address);
    else if (!page.address.empty())
        join(page.address);
}

void applyPort() {
    const long p = std::strtol(page.draft.c_str(), nullptr, 10);
    if (!page.draft.empty() && p >= 1 && p <= 65535) {
        page.port = static_cast<int>(p);
        stopEditing();
    } else {
        page.note = "Port od 1 do 65535";
    }
}

std::string stars(size_t n) { return std::string(n, '*'); }

// The end of a line being typed that fits the room after its label, with the cursor.
std::string typedTail(const std::string& label, const std::string& text) {
    const size_t room = static_cast<size_t>(NET_TEXT_W / GLYPH_W) - label.size() - 1;
    return label + (text.size() > room ? text.substr(text.size() - room) : text) + "_";
}

std::string gameLine(const DiscoveredGame& g) {
    char line[64];
    std::snprintf(line, sizeof line, "%-13.13s graczy %d, wolne %d%s", g.answer.name.c_str(), g.answer.players,
                  g.answer.free, g.answer.password ? " *" : "");
    return line;
}

}  // namespace

bool networkPageTyping() {
    return page.editing != EDIT_NONE && menuActive && menuPage == MENU_NETWORK;
}

bool networkPageKey(int sym, int mod) {
    if (page.editing == EDIT_NONE || !menuActive || menuPage != MENU_NETWORK) return false;
    page.note.clear();
    const char c = keyChar(sym, (mod & KMOD_SHIFT) != 0 || shiftHeld());
    std::string* text = page.editing == EDIT_ADDRESS ? &page.address : &page.draft;
    const int games = static_cast<int>(discoveredGames().size());
    if (sym == SDLK_ESCAPE) {
        stopEditing();
    } else if (sym == SDLK_RETURN || sym == SDLK_KP_ENTER) {
        if (page.editing == EDIT_ADDRESS) {
            joinChoice();
        } else if (page.editing == EDIT_PORT) {
            applyPort();
        } else {
            page.password = page.draft;
            stopEditing();
        }
    } else if (page.editing == EDIT_ADDRESS && (sym == SDLK_UP || sym == SDLK_DOWN)) {
        page.choice += sym == SDLK_DOWN ? 1 : -1;
        if (page.choice > games) page.choice = 0;
        if (page.choice < 0) page.choice = games;
    } else if (sym == SDLK_BACKSPACE) {
        if (!text->empty()) text->pop_back();
        if (page.editing == EDIT_ADDRESS) page.choice = 0;
    } else if (c) {
        const bool fits = page.editing == EDIT_ADDRESS ? addressChar(c) && text->size() < ADDRESS_MAX
                          : page.editing == EDIT_PORT  ? c >= '0' && c <= '9' && text->size() < PORT_DIGITS
                                                       : passwordChar(c) && text->size() < NET_PAGE_PASSWORD_MAX;
        if (fits) *text += c;
        if (page.editing == EDIT_ADDRESS) page.choice = 0;
    }
    return true;
}

std::vector<std::string> networkPageLines() {
    std::vector<std::string> lines;
    const bool hosting = netIsHost();
    if (page.editing == EDIT_ADDRESS) lines.push_back(typedTail("Adres: ", page.address));
    if (hosting) {
        for (const std::string& l : fitTextLines("Adresy: " + netHostAddresses(), NET_TEXT_W, 2)) lines.push_back(l);
        lines.push_back("Port: " + std::to_string(netPort()));
        lines.push_back("Komputery: " + std::to_string(netMachineCount()));
    } else if (netSessionOpen()) {
        lines.push_back("Komputery: " + std::to_string(netMachineCount()));
    } else if (page.editing == EDIT_ADDRESS) {
        const std::vector<DiscoveredGame>& games = discoveredGames();
        bool password = false;
        for (const DiscoveredGame& g : games) password = password || g.answer.password;
        lines.push_back(games.empty() ? "Szukam gier w sieci..." : password ? "Gry w sieci (* z haslem):" : "Gry w sieci:");
        for (const DiscoveredGame& g : games) lines.push_back(gameLine(g));
    }
    if (!page.note.empty()) lines.push_back(page.note);
    return lines;
}

std::vector<std::string> networkPageValues() {
    const std::string port = page.editing == EDIT_PORT ? page.draft + "_" : std::to_string(page.port);
    const std::string password = page.editing == EDIT_PASSWORD ? stars(page.draft.size()) + "_"
                                 : page.password.empty()       ? "brak"
                                                               : stars(page.password.size());
    return {port, std::to_string(page.humans), password};
}

void networkPageIdle() {
    if (page.editing != EDIT_NONE) stopEditing();
    discoveryStop();
}

void networkPageReset() {
    networkPageIdle();
    page = Page{};
}

void networkPage() {
    const bool hosting = netIsHost();
    const int count = NETP_PLAY + 1;
    if (menuCursor > count - 1) menuCursor = 0;
    if (menuCursor < 0) menuCursor = count - 1;
    const bool open = netSessionOpen();
    if (anyKeyPressed && page.editing == EDIT_NONE) page.note.clear();

    if (page.editing == EDIT_NONE && (leftPressed || rightPressed) && !open) {
        const int step = (rightPressed ? 1 : -1) * (shiftHeld() ? 10 : 1);
        if (menuCursor == NETP_PORT) page.port = std::min(65535, std::max(1, page.port + step));
        if (menuCursor == NETP_PLAYERS) page.humans = std::min(PLAYER_COUNT_MAX, std::max(0, page.humans + (step > 0 ? 1 : -1)));
    }
    if (returnPressed && page.editing == EDIT_NONE) {
        switch (menuCursor) {
        case NETP_BACK:
            netClose();
            networkPageIdle();
            menuPage = MENU_MAIN;
            menuCursor = 2;
            break;
        case NETP_HOST:
            netHost(page.port, page.humans, 0, page.password);
            break;
        case NETP_JOIN:
            netClose();
            spectateClose();
            startEditing(EDIT_ADDRESS);
            page.watch = false;
            break;
        case NETP_PORT:
            if (!open) startEditing(EDIT_PORT);
            break;
        case NETP_PASSWORD:
            if (!open) startEditing(EDIT_PASSWORD);
            break;
        case NETP_PLAY:
            if (hosting) {
                netStartMatch();
            } else {
                netClose();
                spectateClose();
                startEditing(EDIT_ADDRESS);
                page.watch = true;
            }
            break;
        default:
            break;
        }
    }
    if (menuPage != MENU_NETWORK) return;
    // Games on the network are looked for while "Dolacz" waits for a choice
    // (and nothing else is under way); the page sends nothing before that.
    if (page.editing == EDIT_ADDRESS && !netSessionOpen())
        discoveryPoll(SDL_GetTicks(), page.port);
    else
        discoveryStop();
    const int games = static_cast<int>(discoveredGames().size());
    if (page.choice > games) page.choice = 0;

    drawMenuLabels(netIsHost() ? NET_LABELS : WATCH_LABELS, NETP_PLAY + 1, menuCursor);
    const std::vector<std::string> values = networkPageValues();
    for (size_t i = 0; i < values.size(); ++i)
        drawText(values[i].c_str(), VALUE_X, 10 + GLYPH_H * (NETP_PORT + static_cast<int>(i)), screen);

    const std::vector<std::string> lines = networkPageLines();
    if (page.editing == EDIT_ADDRESS) {
        // The choice: the address line, or a game below the heading.
        const int row = page.choice == 0 ? NET_PAGE_INFO_ROW : NET_PAGE_INFO_ROW + 1 + page.choice;
        const size_t index = static_cast<size_t>(row - NET_PAGE_INFO_ROW);
        if (index < lines.size()) drawCursorBar(row, lines[index].size());
    }
    for (size_t i = 0; i < lines.size(); ++i)
        drawText(lines[i].c_str(), NET_TEXT_X, 10 + GLYPH_H * (NET_PAGE_INFO_ROW + static_cast<int>(i)), screen);
}
