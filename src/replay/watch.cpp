/*
 * Plays a kept match in the window in place of a live one. One static record holds the run, its
 * speed and pause, and the player's own settings, set aside while the file's rules are in force.
 * Opening a file fills that record and leaves the menu; after that each pass steps the run and
 * draws it, while keys change speed, pause or position. Stopping gives the settings back and
 * returns to the list.
 */
#include "replay/watch.h"

#include <cstdio>

#include "core/dirty.h"
#include "core/state.h"
#include "menu/menu.h"
#include "players/player.h"
#include "render/frame.h"
#include "render/text.h"
#include "replay/replay.h"
#include "shell/loop.h"

namespace {

struct Watch {
    bool on = false;
    bool paused = false;
    int speed = 1;
    Settings saved;  // the player's own settings, given back at the end
    ReplayRun run;
};
Watch watch;

void minutesSeconds(uint32_t ticks, char* out, size_t size) {
    const uint32_t seconds = ticks / 50;
    std::snprintf(out, size, "%02u:%02u", static_cast<unsigned>(seconds / 60), static_cast<unsigned>(seconds % 60));
}

void jumpTo(uint32_t tick) {
    replaySeek(watch.run, tick);
}

}  // namespace

bool watchingReplay() { return watch.on; }

ReplayRun* watchedRun() { return watch.on ? &watch.run : nullptr; }

bool watchReplayFile(const std::string& path, std::string& error) {
    ReplayRun loaded;
    if (!readReplayFile(path, gameVersionText(), loaded.replay, error)) return false;
    if (loaded.replay.ticks == 0) {
        error = "powtorka bez ani jednego taktu";
        return false;
    }
    // When one kept match is opened over another, the settings in force are the first file's
    // rules, so the player's own come from the saved copy.
    const Settings own = watch.on ? watch.saved : settings;
    watch.run = std::move(loaded);
    if (!replayBegin(watch.run, error, true)) {
        settings = own;
        watch.on = false;
        return false;
    }
    watch.saved = own;
    watch.on = true;
    watch.paused = false;
    watch.speed = 1;
    matchPaused = false;
    menuActive = false;
    invalidateRect(0, 0, SCREEN_W, SCREEN_H);
    return true;
}

void stopWatching() {
    // stopGame calls this whether or not a match is being watched; without the return, a stale
    // copy would replace the settings just before they are saved.
    if (!watch.on) return;
    watch.on = false;
    settings = watch.saved;
    // The match goes on behind the menu as the demonstration.
    for (int i = 0; i < activePlayerCount(); ++i) players[i].becomeCpu();
    watch.run = ReplayRun{};
    menuActive = true;
    menuPage = MENU_REPLAYS;
    openReplaysPage();  // read anew: a match opened from the command line has no list yet
    invalidateRect(0, 0, SCREEN_W, SCREEN_H);
}

void watchTogglePause() {
    if (watch.on) watch.paused = !watch.paused;
}

std::string watchLine() {
    char now[16], length[16], line[64];
    minutesSeconds(watch.run.tick, now, sizeof now);
    minutesSeconds(watch.run.replay.ticks, length, sizeof length);
    char state[16];
    if (watch.paused)
        std::snprintf(state, sizeof state, "Pauza");
    else if (watch.run.tick >= watch.run.replay.ticks)
        std::snprintf(state, sizeof state, "Koniec");
    else
        std::snprintf(state, sizeof state, "x%d", watch.speed);
    std::snprintf(line, sizeof line, "%s/%s %s P ^v <> F2 Esc", now, length, state);
    return line;
}

bool watchKeyDown(int sym) {
    if (!watch.on) return false;
    switch (sym) {
    case SDLK_p:
    case SDLK_PAUSE: watchTogglePause(); return true;
    case SDLK_UP:
        if (watch.speed < WATCH_SPEED_MAX) watch.speed *= 2;
        return true;
    case SDLK_DOWN:
        if (watch.speed > 1) watch.speed /= 2;
        return true;
    case SDLK_LEFT:
        // The tick is unsigned: at tick 300, taking away 500 would wrap to a huge target, so the
        // jump stops at 0.
        jumpTo(watch.run.tick > WATCH_JUMP_TICKS ? watch.run.tick - WATCH_JUMP_TICKS : 0);
        return true;
    case SDLK_RIGHT: jumpTo(watch.run.tick + WATCH_JUMP_TICKS); return true;
    case SDLK_F2: jumpTo(replayNextRoundTick(watch.run)); return true;
    case SDLK_ESCAPE: stopWatching(); return true;
    default: return false;
    }
}

void watchPass(LoopClock& clock, uint32_t now) {
    if (watch.paused) {
        // Keeps the clock's frame start moving during a pause, so the time spent paused is not
        // owed as ticks afterwards.
        menuPassStarted(clock, now);
    } else {
        // Speed multiplies the steps, not the clock: 2 ticks due at speed 4 run up to 8 steps
        // before one frame is drawn.
        const int ticks = takeTicks(clock, now) * watch.speed;
        for (int i = 0; i < ticks && replayStep(watch.run, true); ++i) {
            if (pauseDueAt(watch.run.tick)) {
                watch.paused = true;
                break;
            }
        }
    }
    renderFrame();
    drawText(watchLine().c_str(), 10, WATCH_LINE_Y, screen);
    invalidateRect(0, WATCH_LINE_Y, SCREEN_W, SCREEN_H - WATCH_LINE_Y);
}
