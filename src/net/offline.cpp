// Network play in a build without a network: the page. A browser page can
// open no sockets of its own, so hosting and joining are refused with a line
// that says why, and the network page shows that line as long as it is open.
#include <string>

#include "core/dirty.h"
#include "core/state.h"
#include "menu/menu.h"
#include "net/discovery.h"
#include "net/session.h"
#include "net/spectate.h"
#include "render/text.h"

std::string netStatus;
uint32_t netTicksRun = 0;
uint32_t netStalledPasses = 0;

namespace {

const char* const UNAVAILABLE = "Brak gry sieciowej w przegladarce";

bool refuse() {
    netStatus = UNAVAILABLE;
    return false;
}

}  // namespace

bool netHost(int, int, int, const std::string&) { return refuse(); }
bool netJoin(const std::string&, int, const std::string&) { return refuse(); }
bool netStartMatch() { return refuse(); }
void netClose() {}
void netPoll(uint32_t) {}
void netPlayPass(int) {}

void netDrawOverlay() {
    static bool shown = false;
    const int y = SCREEN_H - GLYPH_H - 6;
    const bool show = menuActive && menuPage == MENU_NETWORK && screen;
    if (show) drawText(UNAVAILABLE, 10, y, screen);
    if (show || shown) invalidateRect(0, y, SCREEN_W, GLYPH_H);
    shown = show;
}

bool netKeyDown(int) { return false; }
void netRequestPause() {}
void netShutdown() {}
void netRestoreSettings() {}
bool netSessionOpen() { return false; }
bool netMatchRunning() { return false; }
bool netIsHost() { return false; }
int netMachineCount() { return 1; }
int netPort() { return NET_DEFAULT_PORT; }
std::string netHostAddresses() { return std::string(); }

bool spectateStart(const std::string&, const std::string&) { return refuse(); }
bool spectateRejoin(const std::string&, int, const std::string&) { return false; }
void spectateClose() {}
bool spectateOpen() { return false; }
bool spectateRunning() { return false; }
void spectatePoll(uint32_t) {}
void spectatePlayPass(int) {}
void spectateDrawOverlay() {}
bool spectateKeyDown(int) { return false; }
void spectateShutdown() {}

void discoveryPoll(uint32_t, int) {}
void discoveryStop() {}

const std::vector<DiscoveredGame>& discoveredGames() {
    static const std::vector<DiscoveredGame> none;
    return none;
}
