// Start-up, the paced main loop and shutdown.
#pragma once

#include <SDL/SDL.h>
#include <cstdint>

// The loop's clock: how many 20 ms ticks a play pass runs.
struct LoopClock {
    uint32_t frameStart;
    uint32_t tickBudget;
};

// A play pass at time `now`: adds the elapsed time to the budget and returns
// the number of ticks to run, leaving the remainder in the budget.
int takeTicks(LoopClock& clock, uint32_t now);
// A menu pass: only moves frameStart, so menu time is never caught up.
void menuPassStarted(LoopClock& clock, uint32_t now);
// Milliseconds the pass has to sleep at time `now` to last at least 20 ms.
uint32_t paceDelay(const LoopClock& clock, uint32_t now);

// One event from SDL_PollEvent, applied to the input flags.
void handleEvent(const SDL_Event& event);

// The whole program: returns the process exit code.
int runGame();
