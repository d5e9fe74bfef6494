// CPU control: wander, drop a bomb now and then, flee danger by shortest routes.
#pragma once

#include "core/grid.h"

class Player;

// Safe ticks (one second) an escaping CPU player with its own keys may spend
// without coming nearer its target before it gives the escape up.
constexpr int CPU_STALL_TICKS = 50;

// Ticks of a round (ten minutes) after which a classic CPU player takes the
// fight to the others instead of wandering at random.
constexpr int CPU_HUNT_AFTER_TICKS = 30000;
// Ticks of a round (twenty minutes) after which it stays on a bomb of its
// own until the bomb goes off.
constexpr int CPU_TRADE_AFTER_TICKS = 60000;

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
