// Full screen on and off. The window manager takes its time to answer a
// switch; a second switch sent before it has may land on a window in
// between and leave the wrong mode. So a switch asked for while the last one
// is still settling waits for it: the game keeps the mode the player wants
// and switches again only once the window has been shown anew (an expose)
// or, with a window manager that never says, after a second.
#include "core/dirty.h"
#include "core/state.h"
#include "shell/loop.h"

namespace {

bool wanted = false;     // the mode the player asked for last
bool shown = false;      // the mode last switched to
bool settling = false;   // a switch has been sent and not yet seen through
bool exposed = false;    // the window was shown anew since that switch
uint32_t switchedAt = 0;

}  // namespace

void toggleFullScreen() {
    if (!screen) return;
    wanted = !wanted;
    settleFullScreen(SDL_GetTicks());
}

void fullScreenExposed() {
    exposed = true;
}

void settleFullScreen(uint32_t now) {
    if (!screen) return;
    if (settling) {
        const int32_t since = static_cast<int32_t>(now - switchedAt);
        if (since < static_cast<int32_t>(FULL_SCREEN_SETTLE_MIN_MS) ||
            (!exposed && since < static_cast<int32_t>(FULL_SCREEN_SETTLE_MAX_MS)))
            return;
        settling = false;
    }
    if (wanted == shown) return;
    if (SDL_WM_ToggleFullScreen(screen))
        shown = wanted;
    else
        wanted = shown;  // the display cannot switch: the mode stays as it is
    settling = true;
    exposed = false;
    switchedAt = now;
    invalidateRect(0, 0, SCREEN_W, SCREEN_H);
}

bool fullScreenShown() {
    return shown;
}

void resetFullScreen() {
    wanted = shown = settling = exposed = false;
}
