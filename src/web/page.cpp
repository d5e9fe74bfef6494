// The game as a page: start-up once the saved settings are back from the
// browser's storage, one pass of the main loop each time the page's timer
// calls, the settings written back at each change and when the page is left.
#include <SDL/SDL.h>
#include <emscripten.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/config.h"
#include "core/keymap.h"
#include "core/state.h"
#include "shell/loop.h"

// The page codes of the key table are the browser SDL's own.
static_assert(SDLK_LEFT == 1104 && SDLK_UP == 1106 && SDLK_RCTRL == 1252 && SDLK_KP4 == 1116 &&
                  SDLK_KP0 == 1122 && SDLK_PAUSE == 1096 && SDLK_F2 == 1083 && SDLK_KP_ENTER == 1112,
              "the browser's SDL numbers its keys differently");

namespace {

LoopState loop;
bool running = false;
Settings savedSettings;

// Writes "config" and hands it to the browser's storage.
void saveSettings() {
    saveConfig();
    savedSettings = settings;
    EM_ASM({ if (Module.webSync) Module.webSync(); });
}

bool settingsChanged() { return std::memcmp(&settings, &savedSettings, sizeof settings) != 0; }

}  // namespace

extern "C" {

// The names the native library gives the keys, so that the keys page reads
// the same in the page.
const char* SDL_GetKeyName(SDL_Keycode key) {
    const KeyCodePair* pair = pairOfPageKey(key);
    return pair ? pair->name : "unknown key";
}

// The key table for the page's keyboard handler: the browser's name of each
// key's place and the code the game knows it by.
EMSCRIPTEN_KEEPALIVE int webKeyCount() { return KEY_CODE_PAIR_COUNT; }
EMSCRIPTEN_KEEPALIVE const char* webKeyDomCode(int i) { return KEY_CODE_PAIRS[i].domCode; }
EMSCRIPTEN_KEEPALIVE int webKeyCode(int i) { return KEY_CODE_PAIRS[i].page; }

// Sets an environment variable of the game (the page's test hooks).
EMSCRIPTEN_KEEPALIVE void webSetEnv(const char* name, const char* value) { setenv(name, value, 1); }

// Called once the storage has been read into the file system. False when
// the game could not start.
EMSCRIPTEN_KEEPALIVE int webStart(const char* folder) {
    static char path[256];
    std::snprintf(path, sizeof path, "%s/config", folder);
    CONFIG_PATH = path;
    // The browser's C library starts with a mask that takes every permission
    // from new files: "config" would be saved unreadable and never read again.
    // A file stored that way is made readable again.
    umask(022);
    chmod(path, 0644);
    if (!startGame(START_WINDOW, startSeed())) return 0;
    savedSettings = settings;
    startLoop(loop, SDL_GetTicks());
    running = true;
    return 1;
}

// One pass; the milliseconds until the next, or -1 once the game has quit.
EMSCRIPTEN_KEEPALIVE int webPass() {
    if (!running) return -1;
    if (quitRequested) {
        running = false;
        stopGame();  // writes "config"
        savedSettings = settings;
        EM_ASM({ if (Module.webSync) Module.webSync(); });
        return -1;
    }
    const uint32_t delay = pass(loop);
    static bool audioAsked = false;
    if (!audioAsked) {
        audioAsked = true;
        openAudioDevice();  // after the first frame: see startGame
    }
    if (settingsChanged()) saveSettings();
    return static_cast<int>(delay);
}

// The page is being left.
EMSCRIPTEN_KEEPALIVE void webLeave() {
    if (running) saveSettings();
}

// For the measurements and the tests: the loop's pass counters.
EMSCRIPTEN_KEEPALIVE int webPlayPasses() { return static_cast<int>(loop.clock.playPasses); }
EMSCRIPTEN_KEEPALIVE int webCatchUpPasses() { return static_cast<int>(loop.clock.catchUpPasses); }
EMSCRIPTEN_KEEPALIVE int webPlayTicks() { return static_cast<int>(ticksSinceMenu()); }
EMSCRIPTEN_KEEPALIVE int webMatchPaused() { return matchPaused ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE int webMenuActive() { return menuActive ? 1 : 0; }

}  // extern "C"

int main() {
    EM_ASM({ Module.webBoot(); });
    return 0;
}
