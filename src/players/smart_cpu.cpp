// The smart CPU level. Each decision works on time: when each cell will burn
// (burn map), and a search over (cell, before or after its flames) that finds
// for every cell the earliest tick the player can stand there, walking at its
// own speed and waiting where waiting is safe. From that it picks where to go:
// a spot whose cross reaches blocks or an opponent, a bonus worth having, or,
// with nothing of that left nearby, the nearest opponent. It lays a bomb only
// when the same search, run with that bomb added, still finds a way out.
//
// Plans are kept between ticks and made again when the player reaches the
// next cell of its route, when bombs or bonuses change, when it is stuck, or
// when something else moved it (a position swap, a new round).
#include "players/smart_cpu.h"

#include "core/random.h"
#include "core/settings.h"
#include "core/sheets.h"
#include "entities/bomb.h"
#include "entities/bonus.h"
#include "players/player.h"

int cpuLevelOf(const Player& p) {
    const long slot = &p - players;
    if (slot >= 0 && slot < PLAYER_COUNT_MAX && cpuLevelOverride[slot] >= 0) return cpuLevelOverride[slot];
    return settings.cpuLevel;
}

namespace {

constexpr int INF = 1 << 30;

// What a bonus kind is worth as a goal: `worth` while the player's value
// that it raises is below `enough`, `worthWhenEnough` after; below zero
// the bonus is kept clear of.
struct BonusWorth {
    int worth;
    int worthWhenEnough;
    int enough;
};
constexpr int ALWAYS = INF;  // `enough` of a kind that raises nothing

// Every tuning number of a level that looks ahead; a further such level is
// one more row of SMART_LEVELS.
struct SmartTuning {
    // Cost: searches a smart player may make in one tick, states a search may take.
    int searchesPerTick;
    int maxStatesTaken;
    // Margins: cells round the player in which an opponent's answer bomb is
    // reckoned with; ticks kept before flames on the way out of a bomb about
    // to be laid; the part of its own fuse counted off as a margin (1 / n) in
    // a bold spell, with an opponent close by and alone; ticks a spot without
    // a way out stays refused.
    int replyMarginCells;
    int layPassMargin;
    int earlyPartBold, earlyPartNear, earlyPartAlone;
    int refusalTicks;
    // Spells: after so many ticks without a hit (or without a bomb on the
    // board) the player is bolder; it sees an opponent's new bomb late; it
    // pays a life for a life or for a way out; on a fuse nobody can outrun
    // it pays one for blocks after a quiet spell, a longer one while others'
    // bombs are about (they may well cost their layers a life meanwhile), or
    // at once in a worn-out round. A tired player sees a new bomb a tick later for
    // every tiredQuietPerTick ticks more of the quiet spell.
    int boldAfterQuietTicks, boldAfterIdleTicks;
    int tiredAfterQuietTicks, tiredReactionTicks, tiredQuietPerTick;
    int tradeAfterQuietTicks;
    int shortFuseQuietTicks, shortFuseBusyQuietTicks;
    // A round that has gone on this long wears the players out: from then on
    // a smart opponent's new bomb is seen later and later, the whole fuse
    // late after wearySpanTicks more (a round must end however well matched
    // its players are).
    int wearyAfterRoundTicks, wearySpanTicks;
    // Horizons, in cells of walk: bomb spots looked at; blocks near enough to
    // keep blasting rather than hunt. A piece of floor smaller than
    // pocketCells, shut in, is a pocket.
    int spotHorizonCells, blockNearCells;
    int pocketCells;
    // Worths, in cells of walk: a block and an opponent in a spot's cross
    // (halved without a bomb in hand), each cell to the nearest opponent
    // when hunting, keeping the goal of the last plan, a chance of up to
    // chanceSteps / chancePerCell cells to break ties.
    double blockWorth, opponentWorth, noBombInHand, huntPerCell, keepGoal;
    int chanceSteps;
    double chancePerCell;
    // A shorter fuse is worth taking while the player could still get out of
    // a fuse shortened by fuseBonusStep with a third off and this slack left.
    int fuseBonusStep, fuseWayOutSlack;
    // Ticks an opponent is reckoned to take to answer with a bomb where it
    // stands: a cell it could not get out of in the rest of that fuse is no goal.
    int exposedReactionTicks;
    // After this many ticks without a bomb on the board a plan may be to hold
    // still for holdTicks instead.
    int holdAfterIdleTicks, holdTicks;
    BonusWorth bonus[BONUS_LAST + 1];
};

constexpr SmartTuning SMART_LEVELS[] = {
    // "sprytny"
    {3, 360,
     2, 3, 8, 3, 5, 250,
     1500, 250, 750, 30, 20, 3000, 250, 1000,
     6000, 4000,
     14, 8, 6,
     10.0, 12.0, 0.5, 1.5, 2.0, 64, 16.0,
     5, 4,
     10,
     500, 100,
     {
         {-1, -1, ALWAYS},  // (no kind 0)
         {-1, -1, ALWAYS},  // BONUS_MYSTERY: may hold autofire or no bombs
         {14, 4, 6},        // BONUS_EXTRA_BOMB, up to 6 bombs
         {14, 4, 6},        // BONUS_EXTRA_BOMB_2
         {14, 3, 8},        // BONUS_POWER, up to 8 cells
         {2, -1, 1},        // BONUS_FUSE, while the way out stays fast enough
         {10, 0, 4},        // BONUS_SPEED, up to 4 pixels a tick
         {0, 0, ALWAYS},    // BONUS_SWAP
         {-1, -1, ALWAYS},  // BONUS_NO_BOMBS
         {-1, -1, ALWAYS},  // BONUS_AUTOFIRE
         {-1, -1, ALWAYS},  // the kinds below come only out of a mystery box
         {-1, -1, ALWAYS},
         {-1, -1, ALWAYS},
         {-1, -1, ALWAYS},
         {-1, -1, ALWAYS},
     }},
};
const SmartTuning& T = SMART_LEVELS[0];

constexpr int INVULNERABLE_TICKS = 50;  // the blink after a hit

// Where the hit box crosses from a cell into its neighbour on a walk from one
// standing position to the next: it touches the new cell after `enter` pixels
// and has left the old one after `leave` pixels (left, right, up, down).
constexpr int STAND_TOP = FIGURE_STAND_DY + HIT_BOX_DY;  // the hit box's top in its row, standing
constexpr int ENTER_PX[DIR_COUNT] = {HIT_BOX_DX + 1, TILE_SIZE - (HIT_BOX_DX + HIT_BOX_SIZE - 1), STAND_TOP + 1,
                                     TILE_SIZE - (STAND_TOP + HIT_BOX_SIZE - 1)};
constexpr int LEAVE_PX[DIR_COUNT] = {HIT_BOX_DX + HIT_BOX_SIZE, TILE_SIZE - HIT_BOX_DX, STAND_TOP + HIT_BOX_SIZE,
                                     TILE_SIZE - STAND_TOP};
static_assert(ENTER_PX[DIR_LEFT] == 7 && ENTER_PX[DIR_RIGHT] == 7 && ENTER_PX[DIR_UP] == 9 && ENTER_PX[DIR_DOWN] == 5);
static_assert(LEAVE_PX[DIR_LEFT] == 26 && LEAVE_PX[DIR_RIGHT] == 26 && LEAVE_PX[DIR_UP] == 28 &&
              LEAVE_PX[DIR_DOWN] == 24);

// Ticks a flame burns after the tick its bomb goes off: a segment burns while
// it shows one of the first three rows of its sheet, each row flameTicks / 4
// updates (at least one).
int burnTicks(int flameTicks) {
    int perRow = flameTicks / 4;
    if (perRow < 1) perRow = 1;
    return 3 * perRow - 1;
}

void fillBurnMap(BurnMap& map, const Player* extraOwner, const Player* waryOf);

int standX(int cell) { return cellColumn(cell) * TILE_SIZE; }
int standY(int cell) { return cellRow(cell) * TILE_SIZE + FIGURE_STAND_DY; }
int centreCellOf(const Player& p) {
    return cellIndex(columnOf(p.x + FIGURE_CENTRE_DX), rowOf(p.y + FIGURE_CENTRE_DY));
}
int feetCellOf(const Player& p) {
    return cellIndex(columnOf(p.x + FIGURE_CENTRE_DX), rowOf(p.y + FIGURE_FEET_DY));
}
int ceilDiv(int a, int b) { return (a + b - 1) / b; }
bool alongXOf(int d) { return d == DIR_LEFT || d == DIR_RIGHT; }
int absInt(int v) { return v < 0 ? -v : v; }

struct PendingBomb {
    int cell;
    int power;
    int explodeAt;
    int burn;
};
PendingBomb pendingBombs[CELL_COUNT + 1];
int8_t blastTiles[CELL_COUNT];

void markBurn(BurnMap& map, int cell, int from, int until) {
    if (until < 0) return;
    if (from < 0) from = 0;
    if (from < map.burnFrom[cell]) map.burnFrom[cell] = from;
    if (until > map.burnUntil[cell]) map.burnUntil[cell] = until;
}

// ---------------------------------------------------------------------------
// The search over (cell, phase): phase 0 is "entered before the cell's flames
// come, must leave before they do", phase 1 "entered after its last flame, or
// a cell that never burns": a place to stay.

struct Search {
    int from[CELL_COUNT];
    int until[CELL_COUNT];
    bool bomb[CELL_COUNT];
    bool avoid[CELL_COUNT];  // a bonus the player does not want
    int ready[2 * CELL_COUNT];   // earliest tick the player stands there, ready to go on
    int depart[2 * CELL_COUNT];  // tick it left the previous cell of its route
    int pred[2 * CELL_COUNT];
    int startCells[4];
    int startCount;
};
Search search;

// At most T.searchesPerTick searches in one tick for each smart player, so
// that a tick stays cheap whatever happens on the board; a player that has
// none left goes on with its plan and makes a new one in the next tick. Each
// player has its own: shared among them, the searches would go to the
// players that decide first in a tick (or, handed out in turns, to those
// after), and at a cell a tick, where every tick is an arrival and wants a
// plan, the first slot would win nearly half the rounds.
// The player whose decision is being made.
const Player* deciding = nullptr;
// The shared part of the smart level's memory, by short names.
int& searchesLeft = cpuMemory.searchesLeft;
int& quietTicks = cpuMemory.quietTicks;
int searchBudget() { return searchesLeft; }
bool longQuiet() { return quietTicks >= T.boldAfterQuietTicks; }
// Bolder after a long spell without a hit, or a short one with no bomb on
// the board at all (players standing off in open floor, bombs in hand).
// And bold for good once the round has gone on long enough to wear them out.
bool weary() { return cpuMemory.tick >= T.wearyAfterRoundTicks; }
bool bold() { return longQuiet() || cpuMemory.idleTicks >= T.boldAfterIdleTicks || weary(); }

// The search's queue: earliest first, and of equal ones the one queued
// first. Of two routes as fast as each other the one found first is walked,
// so that a player on the left and one on the mirror place on the right
// choose alike between a step along the row and one up or down (a plain
// heap hands equal keys out in an order of its own, which depends on what
// else it holds).
struct HeapItem {
    int key;
    int order;
    int state;
};
constexpr int HEAP_CAPACITY = 16 * CELL_COUNT;
HeapItem heap[HEAP_CAPACITY];
int heapSize = 0;
int heapPushes = 0;

bool heapBefore(const HeapItem& a, const HeapItem& b) { return a.key < b.key || (a.key == b.key && a.order < b.order); }

void heapPush(int key, int state) {
    if (heapSize == HEAP_CAPACITY) return;
    const HeapItem item{key, heapPushes++, state};
    int i = heapSize++;
    while (i > 0) {
        int parent = (i - 1) / 2;
        if (!heapBefore(item, heap[parent])) break;
        heap[i] = heap[parent];
        i = parent;
    }
    heap[i] = item;
}

HeapItem heapPop() {
    HeapItem top = heap[0];
    HeapItem last = heap[--heapSize];
    int i = 0;
    for (;;) {
        int child = 2 * i + 1;
        if (child >= heapSize) break;
        if (child + 1 < heapSize && heapBefore(heap[child + 1], heap[child])) ++child;
        if (!heapBefore(heap[child], last)) break;
        heap[i] = heap[child];
        i = child;
    }
    if (heapSize > 0) heap[i] = last;
    return top;
}

// True when a bomb on this fuse still leaves a player at p's speed time to
// get out of its cross round a corner (a cell and the most of the next),
// with the room kept for an opponent's answer. A shorter fuse than that and
// it could never lay a bomb again.
bool fuseLeavesWayOut(const Player& p, int fuse) {
    const int speed = p.speed < 1 ? 1 : p.speed;
    const int walk = ceilDiv(TILE_SIZE + LEAVE_PX[DIR_UP], speed);
    return fuse - fuse / 3 >= walk + T.fuseWayOutSlack;
}

// Ticks a player at p's speed needs to get out of the cross of a bomb laid
// where it stands, the shortest way: along to the next cell and out of its
// row or column round the corner.
int cornerEscapeTicks(const Player& p) {
    const int speed = p.speed < 1 ? 1 : p.speed;
    return ceilDiv(TILE_SIZE + LEAVE_PX[DIR_DOWN], speed);
}

// Ticks of p's fuse beyond the shortest way out of its own cross: all the
// room there is for margins. Negative when no way out is fast enough.
int fuseSlack(const Player& p) { return p.fuse - cornerEscapeTicks(p); }

// Which bonus kinds are worth a detour, and which are kept clear of.
int bonusWorth(const Player& p, int kind) {
    if (kind < 0 || kind > BONUS_LAST) return -1;
    int has;  // the player's value that the kind raises
    switch (kind) {
    case BONUS_EXTRA_BOMB:
    case BONUS_EXTRA_BOMB_2: has = p.bombLimit; break;
    case BONUS_POWER: has = p.power; break;
    case BONUS_SPEED: has = p.speed; break;
    case BONUS_FUSE: has = fuseLeavesWayOut(p, p.fuse - T.fuseBonusStep) ? 0 : 1; break;
    default: has = 0; break;
    }
    const BonusWorth& w = T.bonus[kind];
    return has < w.enough ? w.worth : w.worthWhenEnough;
}

BurnMap burn;

// Fills `search` with the burn map as this player meets it: flames that come
// while it is still blinking after a hit cannot hurt it.
void prepareSearch(const Player& p, const BurnMap& map, bool avoidBonuses) {
    Search& s = search;
    const int immuneUntil = p.invulnerable ? INVULNERABLE_TICKS - 2 - p.hitTicks : -1;
    for (int c = 0; c < CELL_COUNT; ++c) {
        int from = map.burnFrom[c];
        int until = map.burnUntil[c];
        if (until <= immuneUntil) {
            from = NEVER_BURNS;
            until = -1;
        } else if (from <= immuneUntil) {
            from = immuneUntil + 1;
        }
        s.from[c] = from;
        s.until[c] = until;
        s.bomb[c] = map.bomb[c];
        s.avoid[c] = false;
    }
    if (avoidBonuses)
        for (const Bonus& b : bonusList) {
            if (!onBoard(b.posX / TILE_SIZE, b.posY / TILE_SIZE)) continue;
            // After a long quiet spell unwanted bonuses may be all that stands
            // between it and the others: then only autofire is walked round.
            // After a minute not even autofire is a wall: a pocket whose one
            // way out holds one would keep the player in for ever.
            const bool unwanted = !longQuiet()                            ? bonusWorth(p, b.kind) < 0
                                  : quietTicks < T.tradeAfterQuietTicks ? b.kind == BONUS_AUTOFIRE
                                                                          : false;
            if (unwanted) s.avoid[cellIndex(b.posX / TILE_SIZE, b.posY / TILE_SIZE)] = true;
        }
}

// True when the cell is free over the ticks [a, b] (before its flames or after them).
bool clearDuring(int cell, int a, int b) {
    return b < search.from[cell] || a > search.until[cell];
}

// Moves until the hit box has left cell `other` on the way from where p
// stands to the standing position of `cell`, one axis after the other in
// either order: it need not stand in `cell` first to be out of `other`.
int ticksToLeave(const Player& p, int cell, int other, int speed) {
    const int across = ceilDiv(absInt(p.x - standX(cell)), speed);
    const int down = ceilDiv(absInt(p.y - standY(cell)), speed);
    const int oc = cellColumn(other), orow = cellRow(other);
    int leaveX = INF, leaveY = INF;
    if (oc < cellColumn(cell)) leaveX = ceilDiv((oc + 1) * TILE_SIZE - (p.x + HIT_BOX_DX), speed);
    if (oc > cellColumn(cell)) leaveX = ceilDiv(p.x + HIT_BOX_DX + HIT_BOX_SIZE - oc * TILE_SIZE, speed);
    if (orow < cellRow(cell)) leaveY = ceilDiv((orow + 1) * TILE_SIZE - (p.y + HIT_BOX_DY), speed);
    if (orow > cellRow(cell)) leaveY = ceilDiv(p.y + HIT_BOX_DY + HIT_BOX_SIZE - orow * TILE_SIZE, speed);
    if (leaveX < INF && leaveY < INF) return leaveX > leaveY ? leaveX : leaveY;
    if (leaveX < INF) return down + leaveX;
    if (leaveY < INF) return across + leaveY;
    return across + down;
}

// Moves until the hit box has left cell `other`, beside the way, while the
// player lines up across the way with `cell` (alongX: the way is a row).
int leaveAcross(const Player& p, int cell, int other, bool alongX, int speed) {
    int px;
    if (alongX)
        px = cellRow(other) < cellRow(cell) ? (cellRow(other) + 1) * TILE_SIZE - (p.y + HIT_BOX_DY)
                                            : p.y + HIT_BOX_DY + HIT_BOX_SIZE - cellRow(other) * TILE_SIZE;
    else
        px = cellColumn(other) < cellColumn(cell) ? (cellColumn(other) + 1) * TILE_SIZE - (p.x + HIT_BOX_DX)
                                                  : p.x + HIT_BOX_DX + HIT_BOX_SIZE - cellColumn(other) * TILE_SIZE;
    return px <= 0 ? 0 : ceilDiv(px, speed);
}

// Ticks kept between leaving a cell and its flames coming, on the way out
// of a bomb about to be laid: the route is walked by plans made tick by
// tick, which may run a tick or two late when the board changes.
int passMargin = 0;

// A player moves before the flames of a tick are looked at, so one that needs
// n moves to leave a cell is in it when the flames of the first n - 1 ticks
// (0 to n - 2) come.

// Runs the search from where p stands. strict: every start cell must be
// safe and unwanted bonuses are walked round; otherwise the best that can be
// had. stopAtSafe: ends at the first place to stay and returns its state.
int runSearch(const Player& p, bool strict, bool stopAtSafe) {
    Search& s = search;
    searchesLeft -= 1;
    for (int i = 0; i < 2 * CELL_COUNT; ++i) s.ready[i] = INF;
    heapSize = 0;
    heapPushes = 0;

    const int speed = p.speed < 1 ? 1 : (p.speed > 32 ? 32 : p.speed);
    int enterOff[DIR_COUNT], leaveOff[DIR_COUNT];
    const int arriveOff = ceilDiv(TILE_SIZE, speed) - 1;
    for (int d = 0; d < DIR_COUNT; ++d) {
        enterOff[d] = ceilDiv(ENTER_PX[d], speed) - 1;
        leaveOff[d] = ceilDiv(LEAVE_PX[d], speed) - 2;
    }
    const int32_t* tiles = &tileMap[0][0];
    static constexpr int STEP[DIR_COUNT] = {-1, 1, -BOARD_COLS, BOARD_COLS};
    const bool ghost = p.ghost;
    const int ghostLeft = ghost ? settings.ghostModeTicks - p.ghostTimer : 0;

    // The cells the hit box touches now; each can be the start of a route.
    const int c0 = columnOf(p.x + HIT_BOX_DX), c1 = columnOf(p.x + HIT_BOX_DX + HIT_BOX_SIZE - 1);
    const int r0 = rowOf(p.y + HIT_BOX_DY), r1 = rowOf(p.y + HIT_BOX_DY + HIT_BOX_SIZE - 1);
    s.startCount = 0;
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) s.startCells[s.startCount++] = cellIndex(c, r);
    for (int k = 0; k < s.startCount; ++k) {
        const int cell = s.startCells[k];
        const int tile = tileAtCell(cell);
        if (tile == CELL_WALL || (tile == CELL_BLOCK && !ghost)) continue;
        const int align = ceilDiv(absInt(p.x - standX(cell)), speed) + ceilDiv(absInt(p.y - standY(cell)), speed);
        bool ok = true;
        for (int j = 0; j < s.startCount && ok; ++j)
            if (j != k && !clearDuring(s.startCells[j], 0, ticksToLeave(p, cell, s.startCells[j], speed) - 2)) ok = false;
        int phase;
        if (s.until[cell] < 0)
            phase = 1;
        else if (s.from[cell] > align + passMargin)
            phase = 0;
        else {
            phase = 0;
            ok = false;
        }
        if (!ok && strict) continue;
        const int state = cell * 2 + phase;
        if (align < s.ready[state]) {
            s.ready[state] = align;
            s.pred[state] = -1;
            s.depart[state] = -1;
            heapPush(align, state);
        }
    }

    // The earliest states come first; a search that has taken this many has
    // seen every place a player could reach in time that matters.
    for (int taken = 0; heapSize > 0 && taken < T.maxStatesTaken; ++taken) {
        const HeapItem item = heapPop();
        const int state = item.state;
        if (item.key != s.ready[state]) continue;
        const int cell = state / 2;
        const int phase = state % 2;
        if (stopAtSafe && phase == 1) return state;
        const bool fromStart = s.pred[state] < 0;
        const int ready = fromStart ? 0 : item.key;
        const bool inBlock = tiles[cell] == CELL_BLOCK;
        for (int d = 0; d < DIR_COUNT; ++d) {
            // The board's border is wall, so the cells searched from are inside it.
            const int next = cell + STEP[d];
            if (next < 0 || next >= CELL_COUNT) continue;
            const int tile = tiles[next];
            if (tile == CELL_WALL) continue;
            if (tile == CELL_BLOCK && !ghost) continue;
            if (strict && s.avoid[next]) continue;
            int enter = enterOff[d], leave = leaveOff[d], arrive = arriveOff;
            bool inNextAlready = false;
            if (fromStart) {
                // From where the player stands: first line up across the way,
                // then on along it from the pixels already gone.
                const int ox = p.x - standX(cell), oy = p.y - standY(cell);
                const bool alongX = d == DIR_LEFT || d == DIR_RIGHT;
                const int across = ceilDiv(absInt(alongX ? oy : ox), speed);
                const int gone = alongX ? (d == DIR_RIGHT ? ox : -ox) : (d == DIR_DOWN ? oy : -oy);
                const int needEnter = ENTER_PX[d] - gone, needLeave = LEAVE_PX[d] - gone;
                inNextAlready = needEnter <= 0;
                enter = inNextAlready ? 0 : across + ceilDiv(needEnter, speed) - 1;
                leave = needLeave <= 0 ? -1 : across + ceilDiv(needLeave, speed) - 2;
                arrive = across + ceilDiv(TILE_SIZE - gone, speed) - 1;
            }
            int candidates[2] = {ready, s.until[next] + 1 - enter};
            const int count = candidates[1] > ready && !inNextAlready ? 2 : 1;
            for (int k = 0; k < count; ++k) {
                const int t = candidates[k];
                const int entry = inNextAlready ? 0 : t + enter;  // touching it already: in it from now
                // Setting out from where it stands, the player stays in every
                // cell its hit box touches until it is on its way.
                bool clear = true;
                for (int j = 0; fromStart && j < s.startCount && clear; ++j) {
                    const int other = s.startCells[j];
                    if (other == cell || other == next) continue;
                    // Once lined up across the way, the hit box has left the
                    // cells beside the way; the one behind it only on arrival.
                    const bool beside = alongXOf(d) ? cellRow(other) != cellRow(cell) : cellColumn(other) != cellColumn(cell);
                    const int leftAt = beside ? t + leaveAcross(p, cell, other, alongXOf(d), speed) - 2 : t + arrive;
                    if (!clearDuring(other, 0, leftAt)) clear = false;
                }
                if (!clear && strict) continue;
                int nextPhase;
                if (s.bomb[next] && s.until[next] < 0)
                    continue;  // a bomb whose flames are not reckoned with: only in the way
                if (s.until[next] < entry)
                    nextPhase = 1;
                else if (!s.bomb[next] && entry < s.from[next])
                    nextPhase = 0;
                else
                    continue;
                // Out of this cell before its flames come.
                if (phase == 0 && t + leave + passMargin >= s.from[cell]) continue;
                // Into a block only while the ghost lasts (inside blocks it lasts on).
                if (tile == CELL_BLOCK && !inBlock && t + arrive >= ghostLeft) continue;
                const int nextState = next * 2 + nextPhase;
                const int nextReady = t + arrive + 1;
                if (nextReady < s.ready[nextState]) {
                    s.ready[nextState] = nextReady;
                    s.pred[nextState] = state;
                    s.depart[nextState] = t;
                    heapPush(nextReady, nextState);
                }
            }
        }
    }
    return -1;
}

// ---------------------------------------------------------------------------
// What a cell is worth as a goal.

// What the board holds per cell, gathered once for a plan: opponents
// standing there, bombs lying there, what a bonus there is worth.
struct CellFacts {
    uint8_t opponents[CELL_COUNT];
    bool bomb[CELL_COUNT];
    int bonus[CELL_COUNT];
};
CellFacts facts;

// Where an opponent will be in a moment: the cell it is walking to when
// that is a neighbour of its own, else its own. Aiming at where it stands,
// two hunters that each make for the spot beside the other swap their goals
// at every step and never meet.
int headingCellOf(const Player& o) {
    const int here = centreCellOf(o);
    const int column = columnOf(o.targetX + FIGURE_CENTRE_DX), row = rowOf(o.targetY + FIGURE_CENTRE_DY);
    if (!onBoard(column, row)) return here;
    const int to = cellIndex(column, row);
    if (tileAtCell(to) != CELL_EMPTY) return here;
    const int d = absInt(cellColumn(to) - cellColumn(here)) + absInt(cellRow(to) - cellRow(here));
    return d == 1 ? to : here;
}

void gatherFacts(const Player& p) {
    for (int c = 0; c < CELL_COUNT; ++c) {
        facts.opponents[c] = 0;
        facts.bomb[c] = false;
        facts.bonus[c] = 0;
    }
    for (int i = 0; i < activePlayerCount(); ++i)
        if (&players[i] != &p && players[i].lives > 0) facts.opponents[headingCellOf(players[i])] += 1;
    for (const Bomb& b : bombList)
        if (onBoard(b.posX / TILE_SIZE, b.posY / TILE_SIZE)) facts.bomb[cellIndex(b.posX / TILE_SIZE, b.posY / TILE_SIZE)] = true;
    for (const Bonus& b : bonusList) {
        if (!onBoard(b.posX / TILE_SIZE, b.posY / TILE_SIZE)) continue;
        const int w = bonusWorth(p, b.kind);
        if (w > 0) facts.bonus[cellIndex(b.posX / TILE_SIZE, b.posY / TILE_SIZE)] += w;
    }
}

bool bombInCell(int cell) {
    for (Bomb& b : bombList)
        if (b.overlaps(standX(cell), cellRow(cell) * TILE_SIZE, TILE_SIZE, TILE_SIZE)) return true;
    return false;
}

// ---------------------------------------------------------------------------
// Per player: the plan being walked.

using Plan = SmartPlan;

// Changes whenever a bomb or bonus comes or goes.
uint32_t boardSignature() {
    uint32_t h = 2166136261u;
    for (const Bomb& b : bombList) h = (h ^ static_cast<uint32_t>(b.posX * 977 + b.posY)) * 16777619u;
    h = (h ^ static_cast<uint32_t>(bombList.size())) * 16777619u;
    for (const Bonus& b : bonusList) h = (h ^ static_cast<uint32_t>(b.posX * 613 + b.posY + b.kind)) * 16777619u;
    return h;
}

int nearestOpponentDistance(const Player& p, int cell) {
    int best = INF;
    for (int i = 0; i < activePlayerCount(); ++i) {
        const Player& o = players[i];
        if (&o == &p || o.lives <= 0) continue;
        const int oc = centreCellOf(o);
        const int d = absInt(cellColumn(oc) - cellColumn(cell)) + absInt(cellRow(oc) - cellRow(cell));
        if (d < best) best = d;
    }
    return best;
}

// The pieces of open floor, blocks and walls taken as closed: which piece
// each floor cell belongs to and how many cells that piece has.
int16_t regionOf[CELL_COUNT];
int regionSize[CELL_COUNT];
int regionQueue[CELL_COUNT];

void findRegions() {
    const int32_t* tiles = &tileMap[0][0];
    static constexpr int STEP[DIR_COUNT] = {-1, 1, -BOARD_COLS, BOARD_COLS};
    for (int c = 0; c < CELL_COUNT; ++c) regionOf[c] = -1;
    int regions = 0;
    for (int start = 0; start < CELL_COUNT; ++start) {
        if (tiles[start] != CELL_EMPTY || regionOf[start] >= 0) continue;
        int head = 0, tail = 0;
        regionQueue[tail++] = start;
        regionOf[start] = static_cast<int16_t>(regions);
        while (head < tail) {
            const int cell = regionQueue[head++];
            for (int d = 0; d < DIR_COUNT; ++d) {
                const int next = cell + STEP[d];
                if (next < 0 || next >= CELL_COUNT || tiles[next] != CELL_EMPTY || regionOf[next] >= 0) continue;
                regionOf[next] = static_cast<int16_t>(regions);
                regionQueue[tail++] = next;
            }
        }
        regionSize[regions++] = tail;
    }
}

// True when the floor cell lies in a pocket shut in by blocks and walls.
bool inPocket(int cell) { return regionOf[cell] >= 0 && regionSize[regionOf[cell]] < T.pocketCells; }

// True when the player stands in a pocket it cannot blast its way out of
// without its own flames reaching it.
bool shutIn(const Player& p, int cell) {
    if (p.ghost || p.lives <= 1 || p.invulnerable) return false;
    findRegions();
    return inPocket(cell) && regionSize[regionOf[cell]] <= 2;
}

// True when some living opponent stands on the same piece of open floor.
bool opponentInReach(const Player& p, int cell) {
    findRegions();
    for (int i = 0; i < activePlayerCount(); ++i) {
        const Player& o = players[i];
        if (&o == &p || o.lives <= 0) continue;
        if (regionOf[centreCellOf(o)] == regionOf[cell]) return true;
    }
    return false;
}


// The cells in which the player would be caught if an opponent laid a bomb
// where it stands now: in that bomb's cross and too far from a way out of
// it (the bomb's own cell is no way) to get there on its fuse, less a
// human's reaction. A dead end whose mouth an opponent waits at is such a
// place, and so is a bonus at its far end.
bool exposed[CELL_COUNT];
int exposedDistance[CELL_COUNT];
int exposedQueue[CELL_COUNT];

void markExposed(const Player& p) {
    for (bool& e : exposed) e = false;
    const int32_t* tiles = &tileMap[0][0];
    const int speed = p.speed < 1 ? 1 : p.speed;
    const int cellTicks = ceilDiv(TILE_SIZE, speed);
    for (int i = 0; i < activePlayerCount(); ++i) {
        const Player& o = players[i];
        if (&o == &p || o.lives <= 0 || o.noBombs || o.bombsOut >= o.bombLimit) continue;
        const int bombCell = feetCellOf(o);
        if (tiles[bombCell] != CELL_EMPTY) continue;
        // The cross, and from every floor cell outside it the walk inwards.
        static bool inCross[CELL_COUNT];
        for (int c = 0; c < CELL_COUNT; ++c) {
            inCross[c] = false;
            exposedDistance[c] = INF;
        }
        inCross[bombCell] = true;
        for (int d = 0; d < DIR_COUNT; ++d) {
            int c = bombCell;
            for (int k = 1; k <= o.power; ++k) {
                c = neighbour(c, d);
                if (c == NO_CELL || tiles[c] != CELL_EMPTY) break;
                inCross[c] = true;
            }
        }
        int head = 0, tail = 0;
        for (int c = 0; c < CELL_COUNT; ++c)
            if (tiles[c] == CELL_EMPTY && !inCross[c]) {
                exposedDistance[c] = 0;
                exposedQueue[tail++] = c;
            }
        while (head < tail) {
            const int c = exposedQueue[head++];
            for (int d = 0; d < DIR_COUNT; ++d) {
                const int n = neighbour(c, d);
                if (n == NO_CELL || n == bombCell || tiles[n] != CELL_EMPTY || exposedDistance[n] < INF) continue;
                exposedDistance[n] = exposedDistance[c] + 1;
                exposedQueue[tail++] = n;
            }
        }
        const int time = o.fuse - T.exposedReactionTicks;
        for (int c = 0; c < CELL_COUNT; ++c)
            if (inCross[c] && c != bombCell &&
                (exposedDistance[c] >= INF || exposedDistance[c] * cellTicks > time))
                exposed[c] = true;
    }
}

// For every floor cell the walk to the nearest living opponent, over floor.
int huntWalk[CELL_COUNT];
int huntQueue[CELL_COUNT];

void findHuntWalk(const Player& p) {
    const int32_t* tiles = &tileMap[0][0];
    for (int c = 0; c < CELL_COUNT; ++c) huntWalk[c] = INF;
    int head = 0, tail = 0;
    for (int i = 0; i < activePlayerCount(); ++i) {
        const Player& o = players[i];
        if (&o == &p || o.lives <= 0) continue;
        const int oc = centreCellOf(o);
        if (tiles[oc] != CELL_EMPTY || huntWalk[oc] == 0) continue;
        huntWalk[oc] = 0;
        huntQueue[tail++] = oc;
    }
    while (head < tail) {
        const int c = huntQueue[head++];
        for (int d = 0; d < DIR_COUNT; ++d) {
            const int n = neighbour(c, d);
            if (n == NO_CELL || tiles[n] != CELL_EMPTY || huntWalk[n] < INF) continue;
            huntWalk[n] = huntWalk[c] + 1;
            huntQueue[tail++] = n;
        }
    }
}

// How far a cell is from the middle of the board, squared, in half cells.
int middleDistance(int cell) {
    const int dx = 2 * cellColumn(cell) - (BOARD_COLS - 1), dy = 2 * cellRow(cell) - (BOARD_ROWS - 1);
    return dx * dx + dy * dy;
}

// Chooses the goal among the places to stay that the search reached; returns its state.
int chooseGoal(const Player& p, Plan& plan, bool& layAtGoal) {
    const Search& s = search;
    const int speed = p.speed < 1 ? 1 : p.speed;
    const int cellTicks = ceilDiv(TILE_SIZE, speed);
    const bool canLay = !p.noBombs && p.bombLimit > 0;
    const bool bombReady = canLay && p.bombsOut < p.bombLimit;

    // What each reachable place to stay offers as a bomb spot.
    static int spotBlocks[CELL_COUNT];
    static int spotOpponents[CELL_COUNT];
    int bestState = -1;
    double bestScore = -1e18;
    bool anyBlocks = false;
    // Walked outwards from each block and each opponent: every floor cell a
    // cross laid there would reach them from.
    const int32_t* tiles = &tileMap[0][0];
    const int offset[DIR_COUNT] = {-1, 1, -BOARD_COLS, BOARD_COLS};
    for (int cell = 0; cell < CELL_COUNT; ++cell) spotBlocks[cell] = spotOpponents[cell] = 0;
    for (int cell = 0; canLay && cell < CELL_COUNT; ++cell) {
        // After a long quiet spell a bonus it keeps clear of is worth blasting
        // too: a ring of them can fence a player in as well as blocks can.
        const bool block = (tiles[cell] == CELL_BLOCK || (longQuiet() && s.avoid[cell])) &&
                           burn.burnUntil[cell] < 0;
        const int opponents = facts.opponents[cell];
        if (!block && opponents == 0) continue;
        if (opponents) spotOpponents[cell] += opponents;
        for (int d = 0; d < DIR_COUNT; ++d) {
            int c = cell;
            for (int i = 1; i <= p.power; ++i) {
                c += offset[d];
                if (c < 0 || c >= CELL_COUNT || tiles[c] != CELL_EMPTY) break;
                if (block) spotBlocks[c] += 1;
                spotOpponents[c] += opponents;
            }
        }
    }
    for (int cell = 0; cell < CELL_COUNT; ++cell) {
        // Spots further than a short walk are not looked at: by the time the
        // player got there the board would have changed.
        if (!canLay || s.ready[cell * 2 + 1] > T.spotHorizonCells * cellTicks || tiles[cell] != CELL_EMPTY ||
            facts.bomb[cell]) {
            spotBlocks[cell] = spotOpponents[cell] = 0;
            continue;
        }
        // Blocks worth the walk (a block is worth ten cells of it) keep the
        // player blasting; with none, or after a long quiet spell, it hunts.
        if (spotBlocks[cell] > 0 && s.ready[cell * 2 + 1] <= T.blockNearCells * cellTicks &&
            !longQuiet())
            anyBlocks = true;
    }

    // A ghost keeps out of pockets: shut in there when the ghost ends, it
    // could neither get out nor lay a bomb.
    if (p.ghost) findRegions();
    markExposed(p);
    // In a worn-out round the way to the others is measured as walked: two
    // players a cell apart across a corner of walls, each as near the other
    // as it can get as the crow flies, would stand there for ever.
    const bool walkToHunt = !anyBlocks && weary();
    if (walkToHunt) findHuntWalk(p);
    const int here = centreCellOf(p);
    layAtGoal = false;
    for (int cell = 0; cell < CELL_COUNT; ++cell) {
        const int state = cell * 2 + 1;
        if (s.ready[state] >= INF) continue;
        if (p.ghost && inPocket(cell)) continue;
        if (exposed[cell] && cell != here) continue;
        const double cells = double(s.ready[state]) / cellTicks;
        double value = facts.bonus[cell];
        bool lay = false;
        if (!plan.refused[cell]) {
            double spot = spotBlocks[cell] * T.blockWorth + spotOpponents[cell] * T.opponentWorth;
            if (!bombReady) spot *= T.noBombInHand;
            if (spot > 0) {
                value += spot;
                lay = true;
            }
        }
        if (!anyBlocks) {
            const int d = walkToHunt && huntWalk[cell] < INF ? huntWalk[cell] : nearestOpponentDistance(p, cell);
            // Towards the nearest opponent, but not onto it: two cells off, in
            // line, is where a bomb reaches it (the spot value above).
            if (d < INF) value -= (d < 2 ? 2 : d) * T.huntPerCell;
        }
        // A little chance, so that two hunters do not mirror each other back
        // and forth for ever, and players in a long quiet spell do not go
        // round one loop of moves and bombs for ever either.
        if (!anyBlocks || longQuiet()) value += (gameRandom() % T.chanceSteps) / T.chancePerCell;
        if (cell == plan.goal) value += T.keepGoal;
        const double score = value - cells;
        // Of goals worth the same, the one nearer the middle of the board: the
        // same choice from every corner (in board order the players at the
        // top would go along their row, those at the bottom up their column).
        if (score > bestScore ||
            (score == bestScore && bestState >= 0 && middleDistance(cell) < middleDistance(bestState / 2))) {
            bestScore = score;
            bestState = state;
            layAtGoal = lay;
            plan.goalReachesOpponent = lay && spotOpponents[cell] > 0;
        }
    }
    return bestState;
}

// When no place to stay can be reached safely: the reachable cell that stays
// clear the longest after the player gets there.
int chooseLastResort() {
    const Search& s = search;
    int best = -1;
    int bestMargin = -INF;
    for (int state = 0; state < 2 * CELL_COUNT; ++state) {
        if (s.ready[state] >= INF) continue;
        const int cell = state / 2;
        const int margin = state % 2 ? INF / 2 : s.from[cell] - s.ready[state];
        if (margin > bestMargin) {
            bestMargin = margin;
            best = state;
        }
    }
    return best;
}

void setWaypoint(Player& p, Plan& plan, int cell) {
    plan.waypoint = cell;
    p.targetX = plan.targetX = standX(cell);
    p.targetY = plan.targetY = standY(cell);
}

void makePlan(Player& p, Plan& plan, uint32_t signature) {
    plan.valid = true;
    plan.signature = signature;
    plan.stuck = 0;
    plan.waiting = false;
    plan.staying = false;
    // Refusals last until the board changes, or a while (the player may be
    // bolder by then).
    if (plan.refusedSignature != signature || plan.clock - plan.refusedAt > T.refusalTicks) {
        for (bool& r : plan.refused) r = false;
        plan.refusedSignature = signature;
        plan.refusedAt = plan.clock;
    }

    // Hunters that have seen no bomb for a long while may mirror each other
    // round the board for ever, each making for the spot in line with the
    // other: now and then one holds where it stands and lets the other come.
    const int here = centreCellOf(p);
    if (cpuMemory.idleTicks >= T.holdAfterIdleTicks && bombList.empty() && p.x == standX(here) &&
        p.y == standY(here) && gameRandom() % 2 == 0) {
        setWaypoint(p, plan, here);
        plan.upOrDown = false;
        plan.goal = here;
        plan.layAtGoal = false;
        plan.staying = true;
        plan.replanAt = plan.clock + T.holdTicks;
        return;
    }

    fillBurnMap(burn, nullptr, nullptr);
    gatherFacts(p);
    prepareSearch(p, burn, true);
    runSearch(p, true, false);
    bool lay = false;
    int goalState = chooseGoal(p, plan, lay);
    if (goalState < 0 && searchBudget() > 0) {
        prepareSearch(p, burn, false);
        runSearch(p, false, false);
        goalState = chooseLastResort();
        lay = false;
    }
    if (goalState < 0) {
        // Nowhere to go at all: stand and look again soon.
        setWaypoint(p, plan, centreCellOf(p));
        plan.upOrDown = false;
        plan.goal = NO_CELL;
        plan.layAtGoal = false;
        plan.staying = true;
        plan.replanAt = plan.clock + 4;
        return;
    }

    plan.goal = goalState / 2;
    plan.layAtGoal = lay;
    // Back along the route to its first cell after the start.
    int state = goalState;
    int first = goalState;
    while (search.pred[state] >= 0) {
        first = state;
        state = search.pred[state];
    }
    const int startCell = state / 2;
    if (state == goalState) {
        // Stay: on the standing position of the cell.
        setWaypoint(p, plan, startCell);
        plan.upOrDown = false;
        plan.staying = true;
        plan.replanAt = plan.clock + 5;
        return;
    }
    const int wait = search.depart[first];
    setWaypoint(p, plan, first / 2);
    plan.upOrDown = first / 2 == neighbour(startCell, DIR_UP) || first / 2 == neighbour(startCell, DIR_DOWN);
    if (wait > 0) {
        // The way ahead is still burning: stand where it is until then.
        plan.waiting = true;
        plan.replanAt = plan.clock + wait;
        return;
    }
    plan.replanAt = INF;
}

// Sets the intent that moves the figure in direction d, through swapped keys too.
void press(Player& p, int d) {
    if (p.keySwap) d = d ^ 1;  // left <-> right, up <-> down
    switch (d) {
    case DIR_LEFT: p.inputLeft = true; break;
    case DIR_RIGHT: p.inputRight = true; break;
    case DIR_UP: p.inputUp = true; break;
    default: p.inputDown = true; break;
    }
}

// One axis at a time: first line up across the way to go, then walk along it.
void steer(Player& p, const Plan& plan) {
    const int dx = plan.targetX - p.x;
    const int dy = plan.targetY - p.y;
    if (dx == 0 && dy == 0) return;
    bool alongX;
    if (dx == 0)
        alongX = false;
    else if (dy == 0)
        alongX = true;
    else
        alongX = plan.upOrDown;  // line up the column before walking up or down, else the row first
    if (alongX)
        press(p, dx < 0 ? DIR_LEFT : DIR_RIGHT);
    else
        press(p, dy < 0 ? DIR_UP : DIR_DOWN);
}

}  // namespace

void computeBurnMap(BurnMap& map, const Player* extraOwner) {
    // After a long quiet spell an opponent's answer is no longer waited for:
    // two slow players next to each other would otherwise never lay a bomb.
    fillBurnMap(map, extraOwner, bold() ? nullptr : extraOwner);
}

namespace {

// How late a tired player sees a new bomb: a moment, or on a long fuse half
// of what the fuse leaves beyond the shortest way out (a moment is nothing
// to a player with seconds to spare), and later still the longer the quiet
// spell lasts, up to a moment after there is no time left to spare.
int tiredReaction(int fuse) {
    int late = 0;
    if (quietTicks >= T.tiredAfterQuietTicks) {
        const int slack = fuse - cornerEscapeTicks(*deciding);
        late = slack / 2 + (quietTicks - T.tiredAfterQuietTicks) / T.tiredQuietPerTick;
        if (late > slack + T.tiredReactionTicks) late = slack + T.tiredReactionTicks;
        if (late < T.tiredReactionTicks) late = T.tiredReactionTicks;
    }
    // Worn out by a long round: later still, in the end not before it goes off.
    const int age = cpuMemory.tick - T.wearyAfterRoundTicks;
    if (age > 0) {
        const long weary = age >= T.wearySpanTicks ? fuse + 1 : static_cast<long>(fuse + 1) * age / T.wearySpanTicks;
        if (weary > late) late = static_cast<int>(weary);
    }
    return late;
}

void fillBurnMap(BurnMap& map, const Player* extraOwner, const Player* waryOf) {
    for (int c = 0; c < CELL_COUNT; ++c) {
        map.burnFrom[c] = NEVER_BURNS;
        map.burnUntil[c] = -1;
        map.bomb[c] = false;
        blastTiles[c] = static_cast<int8_t>(tileAtCell(c));
    }
    int count = 0;
    for (const Bomb& b : bombList) {
        const int column = b.posX / TILE_SIZE;
        const int row = b.posY / TILE_SIZE;
        if (!onBoard(column, row)) continue;
        const int cell = cellIndex(column, row);
        const int explodeAt = b.fuse - b.ticks;
        const int burnFor = burnTicks(b.flameTicks);
        if (b.ticks > b.fuse) {
            // Gone off: its flames lie between the extents.
            const int from = explodeAt + 1;
            const int until = explodeAt + burnFor;
            if (until < 0) continue;
            for (int c = b.flameLeft / TILE_SIZE; c <= b.flameRight / TILE_SIZE; ++c)
                if (onBoard(c, row)) markBurn(map, cellIndex(c, row), from, until);
            for (int r = b.flameTop / TILE_SIZE; r <= b.flameBottom / TILE_SIZE; ++r)
                if (onBoard(column, r)) markBurn(map, cellIndex(column, r), from, until);
        } else if (count < CELL_COUNT) {
            // After a spell without a hit the player tires of an opponent of
            // its own level: that one's bomb is seen only a moment after it is
            // laid, as a human sees it. (Two players that get out of anything
            // would otherwise never end their round; classic players and
            // humans make mistakes enough, and are watched as closely as ever.)
            if (deciding && b.ticks < tiredReaction(b.fuse) &&
                b.owner.slot != deciding - players && b.owner && b.owner->isCpu &&
                cpuLevelOf(*b.owner) == CPU_LEVEL_SMART) {
                // Unheeded as a threat, it is still seen lying in the way.
                map.bomb[cell] = true;
                continue;
            }
            pendingBombs[count++] = {cell, b.power, explodeAt, burnFor};
            map.bomb[cell] = true;
        }
    }
    if (extraOwner) {
        const int cell = feetCellOf(*extraOwner);
        // Reckoned to go off a little early: the way out must leave room for
        // the bombs others may lay meanwhile, more of it with an opponent
        // close by (and less after a long quiet spell).
        bool opponentNear = false;
        for (int i = 0; i < activePlayerCount(); ++i) {
            const Player& o = players[i];
            if (&o == extraOwner || o.lives <= 0) continue;
            const int oc = centreCellOf(o);
            if (absInt(cellColumn(oc) - cellColumn(cell)) + absInt(cellRow(oc) - cellRow(cell)) <=
                extraOwner->power + T.replyMarginCells + 2)
                opponentNear = true;
        }
        int early = bold()         ? extraOwner->fuse / T.earlyPartBold
                    : opponentNear ? extraOwner->fuse / T.earlyPartNear
                                   : extraOwner->fuse / T.earlyPartAlone;
        // The margin comes out of what the fuse leaves beyond the shortest
        // way out; a short fuse leaves none, and taken from the way itself
        // it would forbid every bomb. (The wide one, with an opponent close
        // by, is meant to keep the player from laying there at all.)
        const int room = fuseSlack(*extraOwner) - T.layPassMargin;
        if (early > room && (!opponentNear || bold())) early = room > 0 ? room : 0;
        pendingBombs[count++] = {cell, extraOwner->power, extraOwner->fuse - early,
                                 burnTicks(extraOwner->flameTicks) + early};
        map.bomb[cell] = true;
    }
    // An opponent close to waryOf that could answer with a bomb of its own
    // where it stands now is taken to do so.
    for (int i = 0; waryOf && i < activePlayerCount() && count < CELL_COUNT; ++i) {
        const Player& o = players[i];
        if (&o == waryOf || o.lives <= 0 || o.noBombs || o.bombsOut >= o.bombLimit) continue;
        const int oc = feetCellOf(o);
        const int near = feetCellOf(*waryOf);
        const int reach = (o.power > waryOf->power ? o.power : waryOf->power) + T.replyMarginCells;
        if (absInt(cellColumn(oc) - cellColumn(near)) + absInt(cellRow(oc) - cellRow(near)) > reach) continue;
        if (tileAtCell(oc) != CELL_EMPTY || map.bomb[oc]) continue;
        pendingBombs[count++] = {oc, o.power, o.fuse, burnTicks(o.flameTicks)};
        map.bomb[oc] = true;
    }
    // In the order they go off (list order within a tick), so that a block
    // blasted by one bomb lets the flames of the later ones through.
    for (int i = 1; i < count; ++i) {
        PendingBomb b = pendingBombs[i];
        int j = i - 1;
        while (j >= 0 && pendingBombs[j].explodeAt > b.explodeAt) {
            pendingBombs[j + 1] = pendingBombs[j];
            --j;
        }
        pendingBombs[j + 1] = b;
    }
    for (int i = 0; i < count; ++i) {
        const PendingBomb& b = pendingBombs[i];
        const int from = b.explodeAt + 1;
        const int until = b.explodeAt + b.burn;
        markBurn(map, b.cell, from, until);
        for (int d = 0; d < DIR_COUNT; ++d) {
            int c = b.cell;
            for (int k = 1; k <= b.power; ++k) {
                c = neighbour(c, d);
                if (c == NO_CELL || blastTiles[c] == CELL_WALL) break;
                markBurn(map, c, from, until);
                if (blastTiles[c] == CELL_BLOCK) {
                    blastTiles[c] = CELL_EMPTY;
                    break;
                }
            }
        }
    }
}

// Quiet ticks after which a player on a fuse nobody outruns pays a life for
// blocks: longer while others have bombs on the board.
int shortFuseWait(const Player& p) {
    for (const Bomb& b : bombList)
        if (b.owner && b.owner.slot != &p - players) return T.shortFuseBusyQuietTicks;
    return T.shortFuseQuietTicks;
}

// True when opponent o would find no way out if p laid a bomb now.
bool wouldTrap(const Player& p, const Player& o) {
    fillBurnMap(burn, &p, nullptr);
    prepareSearch(o, burn, false);
    return runSearch(o, true, true) < 0;
}

}  // namespace

bool smartCanEscape(const Player& p, bool withOwnBomb) {
    BurnMap& map = burn;
    computeBurnMap(map, withOwnBomb ? &p : nullptr);
    prepareSearch(p, map, true);
    const int slack = fuseSlack(p);
    // The little room before flames on the way out is kept in a bold spell
    // too: it is the bold players who lose most lives to their own bombs.
    passMargin = withOwnBomb ? (slack < T.layPassMargin ? (slack > 0 ? slack : 0) : T.layPassMargin) : 0;
    const bool way = runSearch(p, true, true) >= 0;
    passMargin = 0;
    return way;
}

void smartCpuForget() {
    cpuMemory = CpuMemory{};
    cpuMemory.searchesLeft = T.searchesPerTick;
    cpuMemory.lastSlot = PLAYER_COUNT_MAX;
    cpuMemory.livesSeen = -1;
}

void smartCpuControl(Player& p) {
    const long slot = &p - players;
    if (slot < 0 || slot >= PLAYER_COUNT_MAX) return;
    Plan& plan = cpuMemory.plans[slot];
    deciding = &p;
    plan.clock += 1;
    if (!roundActive) return;

    const uint32_t signature = boardSignature();
    const bool moved = p.x != plan.lastX || p.y != plan.lastY;
    if (plan.valid && !plan.waiting && !moved && (plan.targetX != p.x || plan.targetY != p.y))
        plan.stuck += 1;
    else
        plan.stuck = 0;
    plan.lastX = p.x;
    plan.lastY = p.y;

    // A new tick begins when the players' turns start again from a lower slot.
    if (slot <= cpuMemory.lastSlot) {
        cpuMemory.tick += 1;
        // How long since anyone lost a life: a long quiet spell makes the
        // smart players bolder, so that a round between them comes to an end.
        int lives = 0;
        for (int i = 0; i < activePlayerCount(); ++i) lives += players[i].lives;
        if (lives != cpuMemory.livesSeen) {
            cpuMemory.livesSeen = lives;
            quietTicks = 0;
        } else if (quietTicks < INF) {
            ++quietTicks;
        }
        cpuMemory.idleTicks = bombList.empty() ? cpuMemory.idleTicks + 1 : 0;
    }
    cpuMemory.lastSlot = static_cast<int>(slot);
    searchesLeft = T.searchesPerTick;

    const bool atWaypoint = plan.valid && p.x == plan.targetX && p.y == plan.targetY;
    const bool lost = !plan.valid || p.targetX != plan.targetX || p.targetY != plan.targetY;
    const bool replan = lost || signature != plan.signature || plan.stuck >= 2 || plan.clock >= plan.replanAt ||
                        (atWaypoint && !plan.waiting && !plan.staying);
    if (replan) {
        if (searchBudget() <= 0) {
            // The tick's share of searches is used up: on along the old plan,
            // and a new one in the next tick.
            if (!lost && !plan.waiting) steer(p, plan);
            return;
        }
        makePlan(p, plan, signature);
        plan.plansMade += 1;
    }

    // At a bomb spot with a bomb in hand: lay it if there is a way out.
    const int here = centreCellOf(p);
    if (plan.layAtGoal && plan.staying && plan.goal == here && p.x == standX(here) && p.y == standY(here) &&
        p.bombsOut < p.bombLimit && !p.noBombs && feetCellOf(p) == here && searchBudget() > 0) {
        if (smartCanEscape(p, true)) {
            p.inputFire = true;
        } else if (longQuiet() && shutIn(p, here)) {
            // Shut in by blocks with nobody coming to blast them: a life is
            // the price of getting out, or the round would never end.
            p.inputFire = true;
        } else if (quietTicks >= T.tradeAfterQuietTicks && p.lives > 1 && !p.invulnerable &&
                   !opponentInReach(p, here)) {
            // Fenced off from every opponent by blocks it cannot blast
            // without a hit, for a minute now: the same price as shut in.
            p.inputFire = true;
        } else if (fuseSlack(p) < 0 && !p.invulnerable &&
                   (plan.goalReachesOpponent || (p.lives > 1 && (quietTicks >= shortFuseWait(p) || weary())) ||
                    longQuiet())) {
            // A fuse this short outruns every way out: a bomb costs a life
            // (and buys the blink in which the next ones cost nothing). Paid
            // for an opponent in reach, for blocks after a quiet spell (or in
            // a worn-out round), and
            // with the last life only after a long one, or nobody would ever
            // lay a bomb.
            p.inputFire = true;
        } else {
            plan.refused[here] = true;
        }
        plan.layAtGoal = false;
        plan.replanAt = plan.clock + 1;
        return;
    }
    // An opponent in line on the way: a bomb now, if there is a way out.
    if (searchBudget() > 0 && p.bombsOut < p.bombLimit && !p.noBombs && plan.clock >= plan.nextShotAt && p.x == standX(here) &&
        p.y == standY(here) && tileAtCell(here) == CELL_EMPTY && !bombInCell(here)) {
        int opponents = 0;
        bool kill = false;
        for (int i = 0; i < activePlayerCount(); ++i) {
            const Player& o = players[i];
            if (&o == &p || o.lives <= 0 || o.invulnerable) continue;
            const int oc = centreCellOf(o);
            const int dc = absInt(cellColumn(oc) - cellColumn(here)), dr = absInt(cellRow(oc) - cellRow(here));
            if (!((dc == 0 && dr <= p.power + 1) || (dr == 0 && dc <= p.power + 1))) continue;
            if (bold() && dc + dr <= p.power) ++opponents;
            // One that would have no way out is worth a bomb from close by too.
            if (!kill && searchBudget() >= 2 && wouldTrap(p, o)) kill = true;
        }
        if (kill || opponents > 0) {
            const bool boldNow = bold();
            plan.nextShotAt = plan.clock + (boldNow ? 3 : 10);  // at most one look every few ticks
            if (smartCanEscape(p, true)) {
                p.inputFire = true;
                return;
            }
            // After a minute without a hit a life for a life: a bomb that
            // leaves the opponent no way out is laid even without one, so
            // that two players who can both get out of anything still end
            // their round.
            if (kill && quietTicks >= T.tradeAfterQuietTicks && !p.invulnerable && p.lives > 1) {
                p.inputFire = true;
                return;
            }
        }
    }
    if (!plan.waiting) steer(p, plan);
}
