#include "shell/pause.h"

#include "core/dirty.h"
#include "core/state.h"
#include "net/session.h"
#include "players/player.h"
#include "render/frame.h"
#include "render/text.h"
#include "shell/loop.h"

namespace {

void invalidatePauseText() {
    invalidateRect(PAUSE_TEXT_X, PAUSE_TEXT_Y, 5 * GLYPH_W, GLYPH_H);
}

}  // namespace

void togglePause() {
    if (menuActive) return;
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
    if (screen) drawText("Pauza", PAUSE_TEXT_X, PAUSE_TEXT_Y, screen);
}
