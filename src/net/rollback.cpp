/*
 * Keeps three rings indexed by tick modulo their size: the intents received from each machine, the
 * input each tick ran on, and copies of the match. rollbackStart or rollbackResume sets them up;
 * rollbackKnow, rollbackHandOver and rollbackTakeBack then change only what is known. Nothing runs
 * again until rollbackAdvance compares the input used with what rollbackInput gives now. The match
 * itself is the shared liveMatch: the tick hook moves it on, and a correction overwrites it with a
 * copy.
 */
#include "net/rollback.h"

#include <cstring>

// Decides whether a tick must run again, so a field added to RollbackInput has to be compared here
// too, or a wrong prediction of it would go unnoticed.
bool RollbackInput::operator==(const RollbackInput& o) const {
    return std::memcmp(intents, o.intents, sizeof intents) == 0 && flags == o.flags && becomeCpu == o.becomeCpu &&
           comeBack == o.comeBack;
}

namespace {

// Ticks 6 and 70 share place 6 in the ring; tickOf tells which of them is there.
bool heldAt(const RollbackMachine& mc, uint32_t tick) { return mc.tickOf[tick % ROLLBACK_RING] == tick; }

// Whether its players are CPU players at that tick (its intents not waited for).
bool away(const RollbackMachine& mc, uint32_t tick) {
    // With handover 100 and back 160, ticks 100 to 159 are away and 160 is not. A bound not set is
    // ROLLBACK_NO_TICK, the largest uint32_t, so the comparisons need no special case.
    return (tick >= mc.handover && tick < mc.back) || tick >= mc.again;
}

bool allIn(const Rollback& r, uint32_t tick) {
    for (int m = 0; m < ROLLBACK_MACHINES; ++m)
        if (!rollbackHas(r, m, tick)) return false;
    return true;
}

// Must run after any correction, since it hands out r.used as final. It stops at the present,
// because a tick that has not run has no input recorded.
void confirmWhatIsIn(Rollback& r, const RollbackHooks& hooks) {
    while (r.confirmed < r.present && allIn(r, r.confirmed)) {
        if (hooks.confirmed) hooks.confirmed(hooks.context, r.confirmed, r.used[r.confirmed % ROLLBACK_RING]);
        ++r.confirmed;
        // Once its return is final, a machine that came back is as one never handed over (or handed over again).
        for (RollbackMachine& mc : r.machines)
            if (mc.back != ROLLBACK_NO_TICK && r.confirmed > mc.back) {
                // Waits until confirmed is past back, as rollbackInput still needs back to set
                // comeBack at that very tick. From then on the old span touches no open tick, and
                // the fields are free for another handover and return.
                mc.handover = mc.again;
                mc.back = mc.again = ROLLBACK_NO_TICK;
            }
    }
}

// Call it before the tick runs. At most 15 ticks are open at once, so 16 places never overwrite a
// copy that may still be put back.
void keepBefore(Rollback& r, uint32_t tick) {
    r.snapshots[tick % ROLLBACK_SNAPSHOTS] = liveMatch;
    r.snapshotSides[tick % ROLLBACK_SNAPSHOTS] = r.side;
}

// Works the input out afresh each time, so a second run picks up the intents that came in since
// the first.
void run(Rollback& r, const RollbackHooks& hooks, uint32_t tick, bool again) {
    const RollbackInput input = rollbackInput(r, tick);
    r.used[tick % ROLLBACK_RING] = input;
    if (hooks.tick) hooks.tick(hooks.context, tick, input, again);
}

}  // namespace

void rollbackStart(Rollback& r, int machines, const uint8_t slotOwner[PLAYER_COUNT_MAX]) {
    r.present = r.confirmed = 0;
    r.side = RollbackSide{};
    r.stats = RollbackStats{};
    for (RollbackInput& in : r.used) in = RollbackInput{};
    for (int m = 0; m < ROLLBACK_MACHINES; ++m) {
        RollbackMachine& mc = r.machines[m];
        mc.playing = m < machines;
        mc.slots = 0;
        for (int slot = 0; slot < PLAYER_COUNT_MAX; ++slot)
            if (slotOwner[slot] == m) mc.slots |= static_cast<uint8_t>(1u << slot);
        mc.handover = mc.back = mc.again = ROLLBACK_NO_TICK;
        mc.known = 0;
        // Zero would claim that tick 0 is already held.
        for (uint32_t& t : mc.tickOf) t = ROLLBACK_NO_TICK;
        std::memset(mc.intents, 0, sizeof mc.intents);
        std::memset(mc.flags, 0, sizeof mc.flags);
    }
}

// Ticks may come out of order. With known at 5 and ticks 6 and 7 held, the arrival of 5 moves
// known to 8.
bool rollbackKnow(Rollback& r, int machine, uint32_t tick, const uint8_t intents[PLAYER_COUNT_MAX], uint8_t flags) {
    if (machine < 0 || machine >= ROLLBACK_MACHINES) return false;
    RollbackMachine& mc = r.machines[machine];
    // Also puts tick at or above both known and confirmed, so the unsigned differences below
    // cannot wrap. With known at 10, tick 73 is refused: it would land on tick 9, which the
    // prediction reads.
    if (!mc.playing || tick < mc.known || tick < r.confirmed || away(mc, tick)) return false;
    // Within the ring, with the last unbroken tick (the prediction's source) left in place.
    if (tick - r.confirmed >= static_cast<uint32_t>(ROLLBACK_RING) ||
        tick - mc.known >= static_cast<uint32_t>(ROLLBACK_RING - 1))
        return false;
    if (heldAt(mc, tick)) return false;
    const int i = static_cast<int>(tick % ROLLBACK_RING);
    mc.tickOf[i] = tick;
    for (int slot = 0; slot < PLAYER_COUNT_MAX; ++slot)
        mc.intents[i][slot] = (mc.slots & (1u << slot)) ? intents[slot] : 0;
    mc.flags[i] = flags;
    while (heldAt(mc, mc.known)) ++mc.known;
    return true;
}

bool rollbackHandOver(Rollback& r, int machine, uint32_t tick) {
    if (machine < 0 || machine >= ROLLBACK_MACHINES || tick < r.confirmed) return false;
    RollbackMachine& mc = r.machines[machine];
    if (!mc.playing) return false;
    if (mc.back == ROLLBACK_NO_TICK) {
        // The earliest tick wins: 100, then 90, then 120 leaves 90, and all three calls return
        // true. A tick that has already run is allowed; the next pass sees the changed input and
        // corrects from there.
        if (tick < mc.handover) mc.handover = tick;
    } else {
        if (tick < mc.back) return false;
        if (tick < mc.again) mc.again = tick;
    }
    return true;
}

bool rollbackTakeBack(Rollback& r, int machine, uint32_t tick) {
    if (machine < 0 || machine >= ROLLBACK_MACHINES || tick < r.confirmed) return false;
    RollbackMachine& mc = r.machines[machine];
    // Only one return can be pending at a time. As tick is greater than handover it is at least 1,
    // so tick - 1 below does not wrap.
    if (!mc.playing || mc.handover == ROLLBACK_NO_TICK || mc.back != ROLLBACK_NO_TICK || tick <= mc.handover ||
        tick - r.confirmed >= static_cast<uint32_t>(ROLLBACK_RING - 1))
        return false;
    mc.back = tick;
    // Known up to the tick before, as nothing pressed: what it is predicted
    // to do until its own intents come.
    const uint32_t before = tick - 1;
    mc.tickOf[before % ROLLBACK_RING] = before;
    std::memset(mc.intents[before % ROLLBACK_RING], 0, PLAYER_COUNT_MAX);
    mc.flags[before % ROLLBACK_RING] = 0;
    // The intents of the ticks away never come, so known would stay stuck at the handover without
    // this.
    if (mc.known < tick) mc.known = tick;
    return true;
}

void rollbackResume(Rollback& r, int machines, const uint8_t slotOwner[PLAYER_COUNT_MAX], uint32_t tick,
                    const uint32_t handover[ROLLBACK_MACHINES], const uint32_t back[ROLLBACK_MACHINES]) {
    // Clears r.side as well, so a caller with its own side state has to set it after this call.
    rollbackStart(r, machines, slotOwner);
    r.present = r.confirmed = tick;
    for (int m = 0; m < ROLLBACK_MACHINES; ++m) {
        RollbackMachine& mc = r.machines[m];
        mc.handover = handover[m];
        mc.back = mc.handover == ROLLBACK_NO_TICK ? ROLLBACK_NO_TICK : back[m];
        if (tick == 0) continue;
        const uint32_t before = tick - 1;
        // The intents there are already zero from rollbackStart; only the tick has to be marked.
        // At tick 0 there is no tick before, and known stays 0.
        mc.tickOf[before % ROLLBACK_RING] = before;
        mc.known = tick;
    }
}

bool rollbackCanRun(const Rollback& r) { return r.present - r.confirmed < static_cast<uint32_t>(ROLLBACK_DEPTH); }

// The machine number is not checked and must be below ROLLBACK_MACHINES. A tick below known counts
// even when its place in the ring has been reused.
bool rollbackHas(const Rollback& r, int machine, uint32_t tick) {
    const RollbackMachine& mc = r.machines[machine];
    return !mc.playing || away(mc, tick) || tick < mc.known || heldAt(mc, tick);
}

RollbackInput rollbackInput(const Rollback& r, uint32_t tick) {
    RollbackInput in;
    for (const RollbackMachine& mc : r.machines) {
        if (!mc.playing) continue;
        // Set on the exact tick only, and before the away test, which would skip the handover tick
        // itself.
        if (mc.handover == tick || mc.again == tick) in.becomeCpu |= mc.slots;
        if (mc.back == tick) in.comeBack |= mc.slots;
        if (away(mc, tick)) continue;
        const uint8_t* source = nullptr;
        if (heldAt(mc, tick)) {
            source = mc.intents[tick % ROLLBACK_RING];
            in.flags |= mc.flags[tick % ROLLBACK_RING];
        } else if (mc.known > 0) {
            // Predicted: the machine goes on doing what it did last (a wish
            // such as a pause or the next round is not repeated).
            source = mc.intents[(mc.known - 1) % ROLLBACK_RING];
        }
        // Nothing has come from this machine yet: its slots stay at zero, as nothing pressed.
        if (!source) continue;
        for (int slot = 0; slot < PLAYER_COUNT_MAX; ++slot)
            if (mc.slots & (1u << slot)) in.intents[slot] = source[slot];
    }
    return in;
}

// Looks from the oldest tick on, because every tick after a wrong one was built on its result.
uint32_t rollbackFirstWrong(const Rollback& r) {
    for (uint32_t t = r.confirmed; t < r.present; ++t)
        if (rollbackInput(r, t) != r.used[t % ROLLBACK_RING]) return t;
    return ROLLBACK_NO_TICK;
}

int rollbackAdvance(Rollback& r, const RollbackHooks& hooks, int ticks) {
    const uint32_t wrong = rollbackFirstWrong(r);
    if (wrong != ROLLBACK_NO_TICK) {
        // With the present at 20 and tick 17 wrong, the depth is 3: ticks 17, 18 and 19 run again.
        const uint32_t depth = r.present - wrong;
        ++r.stats.rollbacks;
        r.stats.ticksAgain += depth;
        if (depth > r.stats.deepest) r.stats.deepest = depth;
        ++r.stats.depths[depth <= ROLLBACK_DEPTH ? depth : ROLLBACK_DEPTH];
        liveMatch = r.snapshots[wrong % ROLLBACK_SNAPSHOTS];
        r.side = r.snapshotSides[wrong % ROLLBACK_SNAPSHOTS];
        for (uint32_t t = wrong; t < r.present; ++t) {
            // The copy before the first wrong tick was just put back and still holds; the later
            // ones came from the wrong run and are replaced.
            if (t != wrong) keepBefore(r, t);
            run(r, hooks, t, true);
        }
    }
    // Comes before the new ticks, since each tick confirmed makes room under the depth limit.
    confirmWhatIsIn(r, hooks);
    int ran = 0;
    while (ran < ticks && rollbackCanRun(r)) {
        // The order matters: copy, run, then count the tick, so that confirming sees it as run.
        keepBefore(r, r.present);
        run(r, hooks, r.present, false);
        ++r.present;
        ++ran;
        confirmWhatIsIn(r, hooks);
    }
    return ran;
}
