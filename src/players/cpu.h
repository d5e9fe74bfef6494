// CPU control: wander, drop a bomb now and then, flee danger by shortest routes.
#pragma once

#include "core/grid.h"

class Player;

// Safe ticks (one second) an escaping CPU player with its own keys may spend
// without coming nearer its target before it gives the escape up.
constexpr int CPU_STALL_TICKS = 50;

// A classic CPU player takes its round for stalled, and from then on takes
// the fight to the others and stays on a bomb of its own until it goes off,
// when nobody has lost a life and no block has gone for CPU_STALL_QUIET_TICKS
// at the round's start, a span that shrinks in step with the round's
// decisions to nothing at CPU_STALL_HORIZON_TICKS (ten minutes), and in any
// round that has gone on for CPU_STALL_AFTER_TICKS (eight minutes).
constexpr int CPU_STALL_QUIET_TICKS = 8400;
constexpr int CPU_STALL_HORIZON_TICKS = 30000;
constexpr int CPU_STALL_AFTER_TICKS = 24000;
// Decisions in a row with no opponent alive after which it lays no more
// bombs, so that a decided round ends.
constexpr int CPU_ALONE_TICKS = 1500;

// One decision; sets the intents of a living CPU player and may move its target.
void cpuControl(Player& p);

// Breadth first from `start` over empty cells to the nearest unthreatened
// cell; NO_CELL when there is none.
int findSafeCell(int start);

// Sets p's target to the standing position of the first cell of a shortest
// route of empty cells from start to goal.
void firstStep(Player& p, int start, int goal);

// True when one of p's four test points lies on a marked cell of dangerMap.
bool inDanger(int x, int y);
