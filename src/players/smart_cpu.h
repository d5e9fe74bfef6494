// The "smart" CPU level: the same five intents and movement as a human, with
// decisions that look ahead in time. It knows when every cell of the board
// will burn and for how long, walks only routes it can pass before the
// flames come or after they are gone, lays a bomb only where it can get out
// of the cross again, and goes for blocks, bonuses and opponents.
#pragma once

#include <cstdint>

#include "core/grid.h"

class Player;

// Per-player choice of level, for tools and tests: -1 (the default) follows
// settings.cpuLevel, otherwise CPU_LEVEL_CLASSIC or CPU_LEVEL_SMART. The live
// match's cpuLevels (match/match.h).
extern int (&cpuLevelOverride)[PLAYER_COUNT_MAX];

// The level player p's CPU control plays at.
int cpuLevelOf(const Player& p);

// One decision of the smart level; sets the intents of a living CPU player.
void smartCpuControl(Player& p);

// The board as the smart level sees it: for every cell the first tick
// (counted from the tick being decided, 0) at which it burns and the last one,
// from every bomb on the board. Bombs do not set each other off, so each one
// burns on its own fuse; a block blasted by an earlier bomb lets a later
// bomb's flame through. A cell that never burns has burnFrom NEVER_BURNS and
// burnUntil -1.
constexpr int NEVER_BURNS = 1 << 29;
struct BurnMap {
    int burnFrom[CELL_COUNT];
    int burnUntil[CELL_COUNT];
    bool bomb[CELL_COUNT];  // a bomb that has not gone off stands here
};

// Fills `map` from bombList; with extraOwner set it also counts a bomb laid in
// this tick by that player at the cell under its feet, and one laid at once
// by each opponent near it that has a bomb in hand (not after a long spell
// in which nobody lost a life).
void computeBurnMap(BurnMap& map, const Player* extraOwner);

// True when player p, from where it stands, has a route it can walk before
// the flames come or after they are gone to a cell that then stays safe.
// withOwnBomb: as if p laid a bomb where it stands in this tick.
bool smartCanEscape(const Player& p, bool withOwnBomb);

// What a smart player remembers from one tick to the next: the plan it walks.
struct SmartPlan {
    bool valid;
    int waypoint;      // the cell whose standing position the player walks to
    int goal;
    bool layAtGoal;
    int clock;         // decisions made
    int replanAt;      // clock value of the next planned look
    int targetX, targetY;
    uint32_t signature;
    int lastX, lastY;
    int stuck;
    bool refused[CELL_COUNT];  // spots found without a way out, until the board changes
    uint32_t refusedSignature;
    int refusedAt;
    bool waiting;      // standing until the way ahead has burnt out
    bool upOrDown;     // the waypoint lies above or below the cell the route starts from
    int nextShotAt;    // clock value before which no opponent in line is looked for
    bool staying;      // the goal is the cell the player is in
    int plansMade;     // plans made this round
    bool goalReachesOpponent;  // the bomb spot of the goal has an opponent in its cross
};

// Everything the smart level keeps between ticks, for all four players, in
// one fixed-size value: no pointers, so it can be copied, compared and
// reset as a whole. A round is played from a forgotten memory.
struct CpuMemory {
    SmartPlan plans[PLAYER_COUNT_MAX];
    int searchesLeft;  // searches still to be had in this tick
    int lastSlot;      // the slot that decided last, to tell a new tick
    int tick;          // ticks of the round, counted by the smart players
    int livesSeen;     // all lives together at the last tick
    int quietTicks;    // ticks since anyone lost a life
    int idleTicks;     // ticks since a bomb was last on the board
};
// The fields of the smart level's memory, walked by the state hash in this
// order: a field added to the records above goes into a table here too.
inline constexpr int SmartPlan::* SMART_PLAN_INT_FIELDS[] = {
    &SmartPlan::waypoint, &SmartPlan::goal,  &SmartPlan::clock, &SmartPlan::replanAt,  &SmartPlan::targetX,
    &SmartPlan::targetY,  &SmartPlan::lastX, &SmartPlan::lastY, &SmartPlan::stuck,     &SmartPlan::refusedAt,
    &SmartPlan::nextShotAt, &SmartPlan::plansMade,
};
inline constexpr bool SmartPlan::* SMART_PLAN_FLAG_FIELDS[] = {
    &SmartPlan::valid,    &SmartPlan::layAtGoal, &SmartPlan::waiting,
    &SmartPlan::upOrDown, &SmartPlan::staying,   &SmartPlan::goalReachesOpponent,
};
inline constexpr uint32_t SmartPlan::* SMART_PLAN_WORD_FIELDS[] = {&SmartPlan::signature,
                                                                   &SmartPlan::refusedSignature};
inline constexpr bool (SmartPlan::*SMART_PLAN_CELL_FLAGS)[CELL_COUNT] = &SmartPlan::refused;
inline constexpr int CpuMemory::* CPU_MEMORY_INT_FIELDS[] = {
    &CpuMemory::searchesLeft, &CpuMemory::lastSlot,   &CpuMemory::tick,
    &CpuMemory::livesSeen,    &CpuMemory::quietTicks, &CpuMemory::idleTicks,
};

// The live match's (match/match.h).
extern CpuMemory& cpuMemory;

// Forgets all the smart level remembers (a new round, a new match).
void smartCpuForget();
