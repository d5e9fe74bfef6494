// Start-up, the paced main loop and shutdown.
#pragma once

#include <SDL/SDL.h>
#include <cstdint>

// The loop's clock: how many 20 ms ticks a play pass runs, and when the next
// pass is due. Passes keep to a grid of deadlines 20 ms apart instead of each
// sleeping 20 ms after its own start, so late wake-ups do not add up.
struct LoopClock {
    uint32_t frameStart;
    uint32_t tickBudget;
    uint32_t deadline;        // when the next pass should start
    uint32_t playPasses;      // counted for the pass statistics
    uint32_t catchUpPasses;   // play passes that ran two ticks or more
    uint32_t menuPasses;
    uint32_t lateMenuPasses;  // menu passes a whole pass late or more
};

// A play pass at time `now`: adds the elapsed time to the budget and returns
// the number of ticks to run, leaving the remainder in the budget. The next
// pass is then due when the budget holds one and a half ticks: on time it runs
// exactly one tick, and waking up to half a tick late changes nothing.
int takeTicks(LoopClock& clock, uint32_t now);
// A menu pass: only moves frameStart, so menu time is never caught up. The
// next pass is due 20 ms after this one's deadline, or 20 ms from now when
// this pass came a whole pass late.
void menuPassStarted(LoopClock& clock, uint32_t now);
// Milliseconds the pass has to sleep at time `now` to reach its deadline.
uint32_t paceDelay(const LoopClock& clock, uint32_t now);

// A play pass at time `now`: the ticks the budget holds, then the frame; a
// paused match runs no tick and gathers no time.
void playPass(LoopClock& clock, uint32_t now);

// One event from SDL_PollEvent, applied to the input flags.
void handleEvent(const SDL_Event& event);

// Clears the flags that hold for one pass only (a press of Return, Escape,
// Left, Right, any key), as each pass does before it handles its events.
void clearPassFlags();
// A key going down (also the keys a pad stands in for).
void handleKeyDown(const SDL_keysym& key);
// Alt+Return and F11: full screen on or off, the whole screen sent again.
// While the previous switch is still settling the new one waits for it.
void toggleFullScreen();
// A switch is seen through once the window has been shown anew at least
// the first time after it, and never before the least wait.
constexpr uint32_t FULL_SCREEN_SETTLE_MIN_MS = 100;
constexpr uint32_t FULL_SCREEN_SETTLE_MAX_MS = 1000;
// Once a pass: sends a switch that waited, when the last one has settled.
void settleFullScreen(uint32_t now);
// The window was shown anew (an expose event).
void fullScreenExposed();
// Whether the last switch was to full screen.
bool fullScreenShown();
// Forgets the mode (a new window starts in a window).
void resetFullScreen();

// How a run starts: in a window of its own with sound and the settings file,
// or headless (SDL's dummy video driver, silent, default settings) for the
// soak, the benchmarks and the statistics tool.
enum StartMode { START_WINDOW, START_HEADLESS };

// Start-up: SDL, the 640 x 480 screen, the key state, the game generator
// seeded with `seed`, then for a window its icon, caption, audio device and
// "config", and last every asset (loadGameAssets). False on any failure; the
// caller then ends the process.
bool startGame(StartMode mode, uint64_t seed);
// Ticks played since the game last left the menu.
uint32_t ticksSinceMenu();
// Whether the tests' VORTELING_PAUSE_AT="T1,T2,..." lists `tick`: a match
// played or watched pauses by itself after that many ticks.
bool pauseDueAt(uint32_t tick);
// The seed of a run's game generator: the clock, or VORTELING_SEED where a
// test fixes it.
uint64_t startSeed();
// Opens the audio device with the game's mixer and starts it; start-up does
// this for a window (the page, after its first frame). False without one.
bool openAudioDevice();
// Shutdown: for a window the settings are saved; every asset and sound is
// freed, the audio device closed and SDL shut down.
void stopGame();

// The main loop between its passes: the clock and whether the last pass was
// a menu pass.
struct LoopState {
    LoopClock clock;
    bool prevMenuActive;
};

// Sets up the loop at time `now`, before its first pass.
void startLoop(LoopState& loop, uint32_t now);
// One pass of the main loop: input, a menu frame or the ticks that are due
// and a frame, the screen update, the events. Returns the milliseconds until
// the next pass is due. A native run sleeps them out; a page hands control
// back to the browser for as long.
uint32_t pass(LoopState& loop);
// Prints the pass statistics when VORTELING_PASS_STATS is set.
void reportPassStats(const LoopState& loop);

// The whole program: returns the process exit code.
// argv: "--host [PORT]", "--join ADDRESS[:PORT]", "--players N", "--start-when N".
int runGame(int argc, const char* const* argv);
