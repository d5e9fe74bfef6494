// Rollback for a network match: each machine runs the match at once on the
// intents it has, predicting those still on their way (a machine keeps doing
// what it did last), keeps a copy of the match before each tick it has not
// confirmed, and when a machine's real intents for a tick differ from what
// was predicted puts back the copy before that tick and runs again to the
// present in the same pass. A tick is confirmed once every machine's real
// intents for it are in and it has run on them: only then is it final (its
// state hash compared, the tick kept in the replay). No display, sound or
// network here: the caller's hooks run the tick and act on a confirmed one.
#pragma once

#include <cstdint>

#include "core/settings.h"
#include "match/match.h"

constexpr int ROLLBACK_MACHINES = 4;
// The present runs at most this many ticks ahead of the last confirmed one;
// beyond that the match waits for intents.
constexpr int ROLLBACK_DEPTH = 15;
constexpr int ROLLBACK_SNAPSHOTS = ROLLBACK_DEPTH + 1;
// Intents kept per machine, by tick: what may come ahead of the present too.
constexpr int ROLLBACK_RING = 64;
constexpr uint32_t ROLLBACK_NO_TICK = 0xFFFFFFFFu;

// What one tick runs on.
struct RollbackInput {
    uint8_t intents[PLAYER_COUNT_MAX] = {};  // by slot
    uint8_t flags = 0;                       // the machines' flags (or-ed)
    uint8_t becomeCpu = 0;                   // slots handed to the CPU at this tick
    uint8_t comeBack = 0;                    // slots whose machine plays again from this tick
    bool operator==(const RollbackInput& o) const;
    bool operator!=(const RollbackInput& o) const { return !(*this == o); }
};

// Beside the match, what the caller's tick changes and a copy must keep too.
struct RollbackSide {
    bool paused = false;
    uint32_t roundStart = 0;
};

struct RollbackHooks {
    void* context = nullptr;
    // Runs `tick` of the live match on `input`; `again` when the tick ran
    // before and runs again after a correction.
    void (*tick)(void* context, uint32_t tick, const RollbackInput& input, bool again) = nullptr;
    // `tick` is final: it ran on every machine's real intents (`input`).
    void (*confirmed)(void* context, uint32_t tick, const RollbackInput& input) = nullptr;
};

struct RollbackMachine {
    bool playing = false;         // in the match
    uint8_t slots = 0;            // bit n: its player in slot n
    uint32_t handover = ROLLBACK_NO_TICK;  // from this tick on its players are CPU players
    uint32_t back = ROLLBACK_NO_TICK;      // ... until this one, from which its intents count again
    uint32_t again = ROLLBACK_NO_TICK;     // handed to the CPU once more, after it came back
    uint32_t known = 0;           // every tick below this one is known
    uint32_t tickOf[ROLLBACK_RING] = {};
    uint8_t intents[ROLLBACK_RING][PLAYER_COUNT_MAX] = {};
    uint8_t flags[ROLLBACK_RING] = {};
};

struct RollbackStats {
    uint32_t rollbacks = 0;       // corrections made
    uint32_t ticksAgain = 0;      // ticks run again in them
    uint32_t deepest = 0;         // ticks undone in the deepest one
    uint32_t depths[ROLLBACK_DEPTH + 1] = {};  // corrections by ticks undone
};

struct Rollback {
    RollbackMachine machines[ROLLBACK_MACHINES];
    uint32_t present = 0;    // the next tick to run
    uint32_t confirmed = 0;  // every tick below this one is confirmed
    RollbackSide side;       // the caller's, beside the live match
    RollbackInput used[ROLLBACK_RING];  // what each tick not yet confirmed ran on
    Match snapshots[ROLLBACK_SNAPSHOTS];  // the match before tick t, at t % ROLLBACK_SNAPSHOTS
    RollbackSide snapshotSides[ROLLBACK_SNAPSHOTS];
    RollbackStats stats;
};

// A new match from tick 0: slotOwner[slot] is the machine of each slot (any
// other value: a CPU slot); machines below `machines` play.
void rollbackStart(Rollback& r, int machines, const uint8_t slotOwner[PLAYER_COUNT_MAX]);
// Machine m's real intents for `tick` (by slot; slots not its own are
// ignored). False for what is not taken: a tick known already, confirmed,
// too far ahead or after its handover.
bool rollbackKnow(Rollback& r, int machine, uint32_t tick, const uint8_t intents[PLAYER_COUNT_MAX], uint8_t flags);
// From `tick` on machine m's players are CPU players: its intents from then
// on are not waited for. False when that tick is confirmed already.
bool rollbackHandOver(Rollback& r, int machine, uint32_t tick);
// Machine m, handed to the CPU, plays again from `tick` (its intents are
// waited for again; its players stay CPU players until the next round,
// which is the caller's). False when it is not handed over, has come back
// already, or that tick is not after its handover or is confirmed already.
bool rollbackTakeBack(Rollback& r, int machine, uint32_t tick);
// The match goes on from `tick` on this machine, which joins it there (the
// live match is the state before that tick): `handover`/`back` are each
// machine's, as every machine has them; each one's intents are held up to
// the tick before, as nothing pressed.
void rollbackResume(Rollback& r, int machines, const uint8_t slotOwner[PLAYER_COUNT_MAX], uint32_t tick,
                    const uint32_t handover[ROLLBACK_MACHINES], const uint32_t back[ROLLBACK_MACHINES]);
// Whether the present may run a tick more (it is less than ROLLBACK_DEPTH
// ahead of the last confirmed one).
bool rollbackCanRun(const Rollback& r);
// Whether machine m's real intents for `tick` are in (or not needed).
bool rollbackHas(const Rollback& r, int machine, uint32_t tick);
// What `tick` would run on now: the real intents where known, the
// prediction elsewhere.
RollbackInput rollbackInput(const Rollback& r, uint32_t tick);
// The first tick not yet confirmed that ran on what is now known to be
// wrong, where the next pass corrects from; ROLLBACK_NO_TICK when none did.
uint32_t rollbackFirstWrong(const Rollback& r);
// One pass: corrects what ran on a wrong prediction (puts back the copy
// before the first such tick and runs again to the present), confirms what
// can be confirmed, then runs up to `ticks` new ticks as far as the depth
// allows. Returns the new ticks run.
int rollbackAdvance(Rollback& r, const RollbackHooks& hooks, int ticks);
