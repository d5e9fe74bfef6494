// What the screen has to send anew after the match moved on: the places and
// cells a tick reported, or everything that differs between the match as it
// was shown and the match as it now stands (one put back and run again).
// Both only mark rectangles; the next frame paints and presents them.
#pragma once

#include "core/report.h"

struct Match;
struct Rollback;
struct RollbackHooks;

// Marks the places and cells of a tick's report as changed (the whole window
// when the report ran over).
void markReported(const TickReport& report);

// Marks what a frame of `now` may show otherwise than a frame of `shown`
// showed: the cells whose tile differs, and the places of every sprite of
// either (figures with their lives and danger signs, bombs, flames, bonuses)
// that is not the same in both; the whole window when the results table may
// have come or gone or there are more sprites than is worth comparing.
void markMatchChanges(const Match& shown, const Match& now);

// A pass of a network match's rollback (net/rollback.h: corrections, then up
// to `ticks` new ticks) whose correction shows at the next frame: what it
// changed against the match as it stood is marked, not the whole window.
// The ticks' own reports are the hooks' to mark. Returns the new ticks run.
int advanceMarkingCorrections(Rollback& r, const RollbackHooks& hooks, int ticks);
