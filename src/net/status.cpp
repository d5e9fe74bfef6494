// The status of the network session: the messages on screen and on
// standard output, the texts of reasons, and what the network draws over a
// frame of the match.
#include <enet/enet.h>

#include <cstdio>

#include "core/dirty.h"
#include "core/state.h"
#include "net/rollback.h"
#include "net/session_state.h"
#include "render/marks.h"
#include "render/text.h"
#include "shell/pause.h"

namespace net {

namespace {
uint32_t statusAt = 0;
bool statusSticky = false;  // a message that stays on the menu until the next one
}  // namespace

// A message for the window and standard output; `log`, when given, is the
// longer form for standard output (the window shows only what fits two lines).
void say(const std::string& text, bool sticky, const std::string& log) {
    netStatus = text;
    statusAt = nowMs();
    statusSticky = sticky;
    std::printf("%s\n", (log.empty() ? text : log).c_str());
    std::fflush(stdout);
}

const char* reasonText(int reason) {
    switch (reason) {
    case REASON_LEFT: return "opuscil gre";
    case REASON_SILENT: return "nie odpowiada";
    case REASON_MUTE: return "nie przysyla ruchow";
    case REASON_SLOW: return "nie nadaza";
    case REASON_DESYNC: return "ma inny stan gry";
    case REASON_BROKEN: return "przyslal bledna wiadomosc";
    case REASON_HOARD: return "nie potwierdza wiadomosci";
    case REASON_HOST_ENDED: return "zakonczyl gre";
    default: return "odlaczyl sie";
    }
}

void printTraffic() {
    if (!s.enet || s.matchStart == 0) return;
    const uint32_t ms = nowMs() - s.matchStart;
    if (ms < 1000) return;
    const uint64_t sent = s.enet->totalSentData + s.rawSent;
    const uint64_t sentCount = s.enet->totalSentPackets + s.rawSentCount;
    std::printf("Siec: wyslano %u B/s w %u datagramach/s, odebrano %u B/s w %u datagramach/s, %u taktow w %u ms, "
                "%u przestojow, opoznienie %d\n",
                static_cast<unsigned>(sent * 1000 / ms), static_cast<unsigned>(sentCount * 1000 / ms),
                static_cast<unsigned>(static_cast<uint64_t>(s.enet->totalReceivedData) * 1000 / ms),
                static_cast<unsigned>(static_cast<uint64_t>(s.enet->totalReceivedPackets) * 1000 / ms),
                static_cast<unsigned>(netTicksRun), static_cast<unsigned>(ms), static_cast<unsigned>(netStalledPasses),
                s.delay);
    // The corrections: how many, how deep (ticks run again), by depth.
    const RollbackStats& r = rollbackState().stats;
    std::printf("Cofniecia: %u w %u ms, %u taktow ponownie, najglebsze %u, wedlug glebokosci", r.rollbacks,
                static_cast<unsigned>(ms), r.ticksAgain, r.deepest);
    for (int d = 1; d <= ROLLBACK_DEPTH; ++d)
        if (r.depths[d]) std::printf(" %d:%u", d, r.depths[d]);
    std::printf("\n");
    std::fflush(stdout);
}

std::string refusalText(int reason, int detail) {
    switch (reason) {
    case REFUSE_ASSETS: {
        std::string text = "inne pliki gry niz u gospodarza";
        if (detail >= 0 && detail < NET_ASSET_GROUPS) text += std::string(" (") + netAssetGroupName(detail) + ")";
        return text;
    }
    case REFUSE_FULL: return "brak miejsca w grze";
    case REFUSE_STARTED: return "gra juz trwa";
    case REFUSE_PASSWORD: return "zle haslo";
    default: return "nieznany powod";
    }
}

}  // namespace net

using namespace net;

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
    // Over the match the same text painted again in its place changes no
    // pixel but where the frame changed under it, which the frame sends: the
    // strip goes out when a text comes, changes or goes (the menus paint
    // their pages in their own way: there it goes out with every frame).
    static std::string shownText;
    const bool same = s.phase == RUNNING && !menuActive && status && statusShown && netStatus == shownText;
    if ((status || statusShown) && !same) invalidateRect(0, statusY, SCREEN_W, NET_STATUS_LINES * GLYPH_H);
    statusShown = status;
    shownText = status ? netStatus : std::string();
    if (pausedPicture) {
        drawPauseOverlay(screen);
        sendPauseOverlay();
    }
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
