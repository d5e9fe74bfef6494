#include "shell/loop.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "assets/assets.h"
#include "assets/audio.h"
#include "assets/config.h"
#include "assets/files.h"
#include "core/dirty.h"
#include "core/present.h"
#include "core/random.h"
#include "core/state.h"
#include "match/round.h"
#include "menu/menu.h"
#include "net/session.h"
#include "net/spectate.h"
#include "players/player.h"
#include "render/frame.h"
#include "replay/replay.h"
#include "replay/watch.h"
#include "shell/input.h"
#include "shell/pads.h"
#include "shell/pause.h"

namespace {

constexpr Uint32 KEY_REPEAT_DELAY_MS = 300;

}  // namespace

void handleKeyDown(const SDL_keysym& key) {
    if ((key.sym == SDLK_RETURN && (key.mod & KMOD_ALT)) || key.sym == SDLK_F11) {
        toggleFullScreen();
        return;
    }
    anyKeyPressed = true;
    lastKeySym = key.sym;
    if (!menuActive && watchKeyDown(key.sym)) return;
    if (spectateKeyDown(key.sym) || netKeyDown(key.sym) || networkPageKey(key.sym, key.mod)) return;
    switch (key.sym) {
    case SDLK_RETURN:
        if (!attractShowing()) returnPressed = true;
        break;
    case SDLK_ESCAPE:
        escapePressed = true;
        if (!menuActive) {
            matchPaused = false;
            // The running round carries on behind the menu, played by the CPU.
            for (int i = 0; i < activePlayerCount(); ++i) players[i].becomeCpu();
            menuPage = MENU_MAIN;
            menuCursor = 0;
            menuActive = true;
        }
        break;
    case SDLK_UP:
        if (!attractShowing() && !awaitingKey) menuCursor -= 1;
        break;
    case SDLK_DOWN:
        if (!attractShowing() && !awaitingKey) menuCursor += 1;
        break;
    case SDLK_LEFT:
        leftPressed = true;
        keyRepeatAt = SDL_GetTicks() + KEY_REPEAT_DELAY_MS;
        break;
    case SDLK_RIGHT:
        rightPressed = true;
        keyRepeatAt = SDL_GetTicks() + KEY_REPEAT_DELAY_MS;
        break;
    case SDLK_PAUSE:
        togglePause();
        break;
    case SDLK_p:
        if (pauseKeyIsFree()) togglePause();
        break;
    case SDLK_F4:
        // Left Alt alone; Num Lock and Caps Lock do not count as held keys.
        if ((key.mod & ~(KMOD_NUM | KMOD_CAPS)) == KMOD_LALT) quitRequested = true;
        break;
    default:
        break;
    }
}

namespace {

// The window shows a software surface one to one, so the display library is
// asked to present it with its plain software path. Its default under X11 is an
// OpenGL renderer, which without a graphics card means a software rasteriser:
// some fifteen threads, about 90 MB more memory, a slower first frame and a
// third of a core for the menu demonstration. A value already set in the
// environment is kept.
void preferSoftwarePresentation() {
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
    setenv("SDL_RENDER_DRIVER", "software", 0);
}

// Without a reachable display the library falls back to a driver that draws
// nowhere, and the game would run unseen. That counts as a failed start,
// unless such a driver was asked for by name (as the headless tests do).
bool drawsNowhere() {
    char driver[32] = "";
    if (!SDL_VideoDriverName(driver, sizeof driver)) return false;
    if (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0) return false;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    return !asked || std::strcmp(asked, driver) != 0;
}

bool startedHeadless = false;
SDL_Surface* windowIcon = nullptr;

// A closed terminal or an ended session (SIGHUP) quits like SIGTERM, which
// the display library turns into a quit event: the pass ends, the settings
// are saved. The handler only raises a flag that the loop reads.
volatile sig_atomic_t hangupSignalled = 0;

void onHangup(int) { hangupSignalled = 1; }

void catchHangup() {
    struct sigaction old;
    // A game started under nohup keeps ignoring the signal.
    if (sigaction(SIGHUP, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) return;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onHangup;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGHUP, &action, nullptr);
}

// Once the loop runs, a process that ends any other way than through the end
// of the loop still saves the settings: the display library ends the process
// with exit(1) when its display connection is lost (the X server killed, the
// window killed, a logout).
bool configSavePending = false;

// The same goes for the audio thread: a process ended by exit(1) from inside
// the display library would leave it mixing while the libraries unload, and
// the SDL 1.2 layer's own clean-up then pulls the functions it calls from
// under it (a crash at exit, seen about once in 25 lost displays under load).
// So the device is closed, and the thread ended, before anything unloads.
void closeAudioAtExit() {
    if (!audioDeviceOpen) return;
    SDL_CloseAudio();
    audioDeviceOpen = false;
}

void saveConfigAtExit() {
    if (!configSavePending) return;
    configSavePending = false;
    netRestoreSettings();  // a network match's settings are not this machine's
    saveConfig();
}

void saveConfigOnAnyExit() {
    static bool registered = false;
    if (!registered) registered = std::atexit(saveConfigAtExit) == 0;
    configSavePending = true;
}

// Asked for by the measurements: how well the passes kept their deadlines.
void reportPasses(const LoopClock& clock) {
    std::fprintf(stderr, "passes: play %u (with two ticks or more %u), menu %u (late %u)\n",
                 clock.playPasses, clock.catchUpPasses, clock.menuPasses, clock.lateMenuPasses);
    const PresentCounts shown = presentCounts();
    std::fprintf(stderr, "frames shown: straight to the window %u, through the display library %u\n",
                 shown.direct, shown.library);
}

}  // namespace

int takeTicks(LoopClock& clock, uint32_t now) {
    clock.tickBudget += now - clock.frameStart;
    clock.frameStart = now;
    int ticks = 0;
    while (clock.tickBudget >= static_cast<uint32_t>(TICK_MS)) {
        clock.tickBudget -= TICK_MS;
        ++ticks;
    }
    clock.deadline = now + (TICK_MS + TICK_MS / 2) - clock.tickBudget;
    ++clock.playPasses;
    if (ticks > 1) ++clock.catchUpPasses;
    return ticks;
}

void menuPassStarted(LoopClock& clock, uint32_t now) {
    clock.frameStart = now;
    const int32_t late = static_cast<int32_t>(now - clock.deadline);
    ++clock.menuPasses;
    if (late > -TICK_MS && late < TICK_MS) {
        clock.deadline += TICK_MS;
    } else {
        if (late > 0) ++clock.lateMenuPasses;
        clock.deadline = now + TICK_MS;
    }
}

uint32_t paceDelay(const LoopClock& clock, uint32_t now) {
    const int32_t left = static_cast<int32_t>(clock.deadline - now);
    return left > 0 ? static_cast<uint32_t>(left) : 0;
}

namespace {

// Ticks played since the game last left the menu.
uint32_t playTicks = 0;
// A pause of the test hook below, taken as a press of Pause is: with the
// pass's events.
bool hookPausePending = false;

}  // namespace

uint32_t ticksSinceMenu() { return playTicks; }

// For the tests that hold the native game and the page side by side, or a
// match and its replay: VORTELING_PAUSE_AT="T1,T2,..." pauses a match by
// itself when its tick count reaches each of the listed values, so that both
// can be looked at on the same tick and driven on from there.
bool pauseDueAt(uint32_t tick) {
    const char* list = std::getenv("VORTELING_PAUSE_AT");
    while (list && *list) {
        char* end = nullptr;
        const unsigned long at = std::strtoul(list, &end, 10);
        if (end == list) break;
        if (at == tick) return true;
        list = *end == ',' ? end + 1 : end;
    }
    return false;
}

uint64_t startSeed() {
    const char* fixed = std::getenv("VORTELING_SEED");
    if (fixed && *fixed) return std::strtoull(fixed, nullptr, 10);
    return static_cast<uint64_t>(std::time(nullptr));
}

void playPass(LoopClock& clock, uint32_t now) {
    if (matchPaused) {
        pausedPass(clock, now);
        return;
    }
    for (int ticks = takeTicks(clock, now); ticks > 0; --ticks) {
        gameTick();
        if (pauseDueAt(++playTicks)) {
            hookPausePending = true;
            break;
        }
    }
    renderFrame();
}

void clearPassFlags() {
    anyKeyPressed = returnPressed = leftPressed = rightPressed = escapePressed = false;
}

void handleEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        quitRequested = true;
        break;
    case SDL_VIDEOEXPOSE:
        presentWhole(screen);
        fullScreenExposed();
        break;
    case SDL_KEYDOWN:
        handleKeyDown(event.key.keysym);
        break;
    case SDL_KEYUP:
        // The key state is fetched fresh at the start of each pass, before
        // the events: an arrow pressed again must not repeat from the old
        // press's time before its own press has been handled.
        if ((event.key.keysym.sym == SDLK_LEFT || event.key.keysym.sym == SDLK_RIGHT) &&
            !(keyState && (keyState[SDLK_LEFT] || keyState[SDLK_RIGHT])) && !padHoldsArrow())
            keyRepeatAt = NO_KEY_REPEAT;
        break;
    case SDL_JOYAXISMOTION:
    case SDL_JOYHATMOTION:
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        handlePadEvent(event);
        break;
    default:
        break;
    }
}

bool openAudioDevice() {
    if (audioDeviceOpen) return true;
    SDL_AudioSpec spec = deviceAudioSpec();
    if (SDL_OpenAudio(&spec, nullptr) == -1) return false;
    static const bool closesAtExit = std::atexit(closeAudioAtExit) == 0;
    (void)closesAtExit;
    audioDeviceOpen = true;
    audioPaused = false;
    SDL_PauseAudio(0);
    return true;
}

bool startGame(StartMode mode, uint64_t seed) {
    startedHeadless = mode == START_HEADLESS;
    if (startedHeadless) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
        screen = SDL_SetVideoMode(SCREEN_W, SCREEN_H, 32, SDL_SWSURFACE);
        resetFullScreen();
        if (!screen) return false;
        keyState = SDL_GetKeyState(nullptr);
        seedGameRandom(seed);
        return loadGameAssets();
    }

    catchHangup();
    preferSoftwarePresentation();
    bool withAudio = true;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO) == -1) {
        // No sound system: the game can still be played silent.
        if (SDL_Init(SDL_INIT_VIDEO) == -1) return false;
        withAudio = false;
    }
    if (drawsNowhere()) return false;

    // A missing, broken or oversized icon only leaves the window without one.
    windowIcon = loadBitmapWithin("gfx/icon.bmp", ICON_MAX_SIDE, IMAGE_MAX_BYTES);
    if (windowIcon) {
        SDL_SetColorKey(windowIcon, SDL_SRCCOLORKEY, colourKey(windowIcon->format));
        SDL_WM_SetIcon(windowIcon, nullptr);
    }
    SDL_WM_SetCaption("Vorteling", nullptr);

    screen = SDL_SetVideoMode(SCREEN_W, SCREEN_H, 32, SDL_DOUBLEBUF | SDL_ANYFORMAT);
    resetFullScreen();
    if (!screen) return false;
    // VORTELING_PRESENT_VIA_LIBRARY=1 sends every frame through SDL_UpdateRects
    // (the tests hold the two ways' pictures against each other).
    const char* viaLibrary = std::getenv("VORTELING_PRESENT_VIA_LIBRARY");
    if (!viaLibrary || std::strcmp(viaLibrary, "1") != 0) openDirectPresent(screen);
    keyState = SDL_GetKeyState(nullptr);
    initPads();
    seedGameRandom(seed);

    audioDeviceOpen = false;
#ifdef __EMSCRIPTEN__
    // The page opens its audio device once its first frame is shown: the
    // browser takes some 30 ms to set up its audio, which plays nothing
    // before the first key press anyway.
    (void)withAudio;
#else
    if (withAudio) openAudioDevice();
#endif

    // From here on a failed start-up first stops the audio thread, so that it
    // is not left mixing while the process ends.
    loadConfig();
    if (!loadGameAssets()) {
        if (audioDeviceOpen) SDL_CloseAudio();
        audioDeviceOpen = false;
        return false;
    }
    return true;
}

void stopGame() {
    stopKeeping();
    stopWatching();  // the settings saved are the player's own, not a kept match's
    spectateShutdown();
    netShutdown();  // gives this machine's own settings back before they are saved
    if (!startedHeadless) {
        SDL_WM_SetIcon(nullptr, nullptr);
        if (windowIcon) SDL_FreeSurface(windowIcon);
        windowIcon = nullptr;
        configSavePending = false;
        saveConfig();
    }
    releaseGameAssets();
    forgetBoardCache();  // the board painted from the tile sheet just freed
    if (audioDeviceOpen) SDL_CloseAudio();
    audioDeviceOpen = false;
    releaseSounds();
    closePads();
    closeDirectPresent();
    SDL_Quit();
    screen = nullptr;
}

void startLoop(LoopState& loop, uint32_t now) {
    loop.clock = {now, 0, now, 0, 0, 0, 0};
    loop.prevMenuActive = false;
}

uint32_t pass(LoopState& loop) {
    LoopClock& clock = loop.clock;
    netPoll(SDL_GetTicks());
    spectatePoll(SDL_GetTicks());
    bool m = menuActive;
    // The whole window is shown again on every switch between menu and play.
    if (m != loop.prevMenuActive) invalidateRect(0, 0, SCREEN_W, SCREEN_H);
    if (m) playTicks = 0;
    // The ticks of this pass run on the input of this moment: the key
    // state is fetched fresh from the window system first. The events
    // themselves still wait for the poll at the end of the pass.
    SDL_PumpEvents();
    settleFullScreen(SDL_GetTicks());
    pollPads(SDL_GetTicks());
    buildInputFrame(playControllers(), inputFrame);
    if (m) {
        menuPassStarted(clock, SDL_GetTicks());
        menuFrame();
        if (spectateOpen())
            spectateDrawOverlay();
        else
            netDrawOverlay();
    } else if (watchingReplay()) {
        watchPass(clock, SDL_GetTicks());
    } else if (spectateRunning()) {
        spectatePlayPass(takeTicks(clock, SDL_GetTicks()));
        renderFrame();
        spectateDrawOverlay();
    } else if (netMatchRunning()) {
        netPlayPass(takeTicks(clock, SDL_GetTicks()));
        renderFrame();
        netDrawOverlay();
    } else {
        playPass(clock, SDL_GetTicks());
    }

    flushDirtyRects(screen);
    pauseAudioWhenIdle();

    clearPassFlags();
    SDL_Event event;
    while (SDL_PollEvent(&event)) handleEvent(event);
    if (hangupSignalled) quitRequested = true;
    if (hookPausePending && !menuActive && !matchPaused) togglePause();
    hookPausePending = false;

    loop.prevMenuActive = m;
    return paceDelay(clock, SDL_GetTicks());
}

void reportPassStats(const LoopState& loop) {
    if (std::getenv("VORTELING_PASS_STATS")) reportPasses(loop.clock);
}

int runGame(int argc, const char* const* argv) {
    CommandLine line;
    std::string lineError;
    if (!parseCommandLine(argc, argv, line, lineError)) {
        std::fprintf(stderr, "vorteling: %s\n%s\n", lineError.c_str(), USAGE_LINE);
        return 1;
    }
    if (line.action == CommandLine::HELP) {
        std::printf("%s\n\n%s", USAGE_LINE, HELP_TEXT);
        return 0;
    }
    if (line.action == CommandLine::VERSION) {
        std::printf("vorteling %s\n", VORTELING_VERSION);
        return 0;
    }
    if (line.check) return checkReplayFile(line.replay);
    if (!line.replay.empty()) {
        // A file that cannot be watched is said so before any window opens.
        Replay replay;
        std::string error;
        if (!readReplayFile(line.replay, gameVersionText(), replay, error, false)) {
            std::printf("Nie mozna odczytac powtorki %s: %s\n", line.replay.c_str(), error.c_str());
            return 2;
        }
    }
    const NetOptions& net = line.net;
    // Start-up: any failure ends the program with exit code 1.
    if (!startGame(START_WINDOW, startSeed())) return 1;
    if (!line.replay.empty()) {
        std::string error;
        if (!watchReplayFile(line.replay, error)) {
            std::printf("Nie mozna odczytac powtorki %s: %s\n", line.replay.c_str(), error.c_str());
            stopGame();
            return 2;
        }
    }

    if (net.role == NetOptions::HOST) netHost(net.port, net.humans, net.startWhen, net.password);
    if (net.role == NetOptions::JOIN) {
        // A machine that dropped out of a match there comes back into it; any other joins.
        const std::string target = net.address + ":" + std::to_string(net.port);
        if (!spectateRejoin(target, net.humans, net.password)) netJoin(target, net.humans, net.password);
    }
    if (net.role == NetOptions::WATCH) spectateStart(net.address + ":" + std::to_string(net.port), net.password);

    LoopState loop;
    startLoop(loop, SDL_GetTicks());
    saveConfigOnAnyExit();

    while (!quitRequested) {
        uint32_t delay = pass(loop);
        netWait(delay);
    }

    reportPassStats(loop);
    stopGame();
    return 0;
}
