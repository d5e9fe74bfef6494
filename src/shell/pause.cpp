#include "shell/pause.h"

#include <cstring>

#include "core/dirty.h"
#include "core/state.h"
#include "net/session.h"
#include "players/player.h"
#include "render/frame.h"
#include "render/text.h"
#include "replay/watch.h"
#include "shell/loop.h"

namespace {

// Under "Pauza", the keys that nothing else on the screen names, in two
// lines that fit the window. P resumes only when no player's key is P.
constexpr int HINT_LINES = 2;

const char* hintLine(int line) {
    if (line == 0) return pauseKeyIsFree() ? "P: dalej  Esc: menu" : "Pause: dalej  Esc: menu";
    return "Alt+Enter: pelny ekran";
}

int hintY(int line) {
    return PAUSE_TEXT_Y + GLYPH_H + PAUSE_HINT_GAP + GLYPH_H * line;
}

void invalidatePauseText() {
    invalidateRect(PAUSE_TEXT_X, PAUSE_TEXT_Y, 5 * GLYPH_W, GLYPH_H);
    // The widest the hint lines can be, so that a shorter one leaves nothing behind.
    invalidateRect(0, hintY(0), SCREEN_W, GLYPH_H * HINT_LINES);
}

}  // namespace

void drawPauseOverlay(SDL_Surface* target) {
    if (!target) return;
    drawText("Pauza", PAUSE_TEXT_X, PAUSE_TEXT_Y, target);
    for (int line = 0; line < HINT_LINES; ++line) {
        const int w = static_cast<int>(std::strlen(hintLine(line))) * GLYPH_W;
        drawText(hintLine(line), (SCREEN_W - w) / 2, hintY(line), target);
    }
}

void sendPauseOverlay() {
    invalidatePauseText();
}

void togglePause() {
    if (menuActive) return;
    if (watchingReplay()) {
        watchTogglePause();
        return;
    }
    // Over the network every machine pauses at the same tick; the session
    // draws the sign itself.
    if (netMatchRunning()) {
        netRequestPause();
        return;
    }
    matchPaused = !matchPaused;
    // Shown when it appears; on resume the board drawn there replaces it.
    invalidatePauseText();
}

bool pauseKeyIsFree() {
    for (int i = 0; i < activePlayerCount(); ++i)
        for (int k : players[i].keys)
            if (k == SDLK_p) return false;
    return true;
}

void pausedPass(LoopClock& clock, uint32_t now) {
    menuPassStarted(clock, now);
    renderFrame();
    drawPauseOverlay(screen);
}
