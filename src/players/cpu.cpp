// CPU control: wander from cell to cell, drop a bomb now and then, and leave
// a threatened cell along a shortest route of empty cells.
#include "players/cpu.h"

#include <cstdio>
#include <cstdlib>

#include "core/grid.h"
#include "core/random.h"
#include "entities/bomb.h"
#include "players/player.h"

namespace {

// Every tuning number of the classic level.
struct ClassicTuning {
    int bombChancePercent;  // the chance of a bomb in a tick of walking safely
    int bombAfterTicks;     // and a bomb at the latest after this many such ticks
    int wanderTries;        // random directions tried on arriving
    int stallTicks;         // safe ticks of an escape without coming nearer before it is given up
    int stalledQuietTicks;  // ticks with no life lost and no block gone that stall a round at its start,
    int stalledHorizon;     //   fewer in step with the round's ticks, none at this many
    int stalledAfterTicks;  // ticks after which a round counts as stalled whatever happens in it
    int blockLookTicks;     // decisions between two counts of the blocks on the board
    int huntTrapTries;      // spots nearby tested, at a decision, for a bomb that leaves no way out
    int aloneTicks;         // decisions alone on the board after which the player lays no more bombs
};
constexpr ClassicTuning CLASSIC = {3, 250, 5, CPU_STALL_TICKS, CPU_STALL_QUIET_TICKS, CPU_STALL_HORIZON_TICKS,
                                   CPU_STALL_AFTER_TICKS, 8, 12, CPU_ALONE_TICKS};

// The player's centre cell.
int centreCell(int x, int y) { return cellIndex(columnOf(x + FIGURE_CENTRE_DX), rowOf(y + FIGURE_CENTRE_DY)); }

bool isEmptyCell(int i) { return i != NO_CELL && tileAtCell(i) == CELL_EMPTY; }

void steer(Player& p) {
    if (p.targetX > p.x)
        p.inputRight = true;
    else if (p.targetX < p.x)
        p.inputLeft = true;
    if (p.targetY > p.y)
        p.inputDown = true;
    else if (p.targetY < p.y)
        p.inputUp = true;
}

void setTargetToCell(Player& p, int i) {
    p.targetX = cellColumn(i) * TILE_SIZE;
    p.targetY = cellRow(i) * TILE_SIZE + FIGURE_STAND_DY;
}

// 3 % a tick, and at the latest after 250 safe ticks without one. A hunting
// player keeps its bombs for the spots it hunts for (a bomb every cell or
// two, and the run from it, would carry it off towards the top left) and
// lays one at random only at the latest.
bool bombChance(Player& p, bool hunting) {
    if (!hunting && gameRandom() % 100 < CLASSIC.bombChancePercent) return true;
    int before = p.cpuBombTicks;
    p.cpuBombTicks += 1;
    return before >= CLASSIC.bombAfterTicks;
}

void escape(Player& p, int x0, int y0) {
    p.cpuEscaping = true;
    int start = centreCell(x0, y0);
    int goal = findSafeCell(start);
    if (goal != NO_CELL) firstStep(p, start, goal);
    steer(p);
}

void wander(Player& p, int x0, int y0) {
    int here = centreCell(x0, y0);
    for (int attempt = 0; attempt < CLASSIC.wanderTries; ++attempt) {
        int d = gameRandom() % 4;
        int n = neighbour(here, d);
        if (isEmptyCell(n) && dangerAtCell(n) == 0) {
            p.targetX += DIR_STEP_X[d] * TILE_SIZE;
            p.targetY += DIR_STEP_Y[d] * TILE_SIZE;
            return;
        }
    }
}

// The centre cells of p's living opponents; false when there are none.
bool markOpponents(const Player& p, bool (&at)[CELL_COUNT]) {
    bool any = false;
    for (int i = 0; i < settings.playerCount && i < PLAYER_COUNT_MAX; ++i) {
        const Player& o = players[i];
        if (&o == &p || o.lives <= 0) continue;
        at[centreCell(o.x, o.y)] = true;
        any = true;
    }
    return any;
}

// True when a bomb laid in cell `from` by p would reach one of the opponents
// marked: in line with it within p's power, with nothing but empty cells
// between.
bool opponentInReach(const Player& p, const bool (&opponent)[CELL_COUNT], int from) {
    if (opponent[from]) return true;
    for (int d = 0; d < DIR_COUNT; ++d) {
        int c = from;
        for (int step = 0; step < p.power; ++step) {
            c = neighbour(c, d);
            if (!isEmptyCell(c)) break;
            if (opponent[c]) return true;
        }
    }
    return false;
}

// The first step of a shortest route over empty cells out of danger (and
// free of bombs) from `here` to the nearest cell where `goal` holds; false
// when no such cell is in reach. `here` itself is not tested.
template <typename Goal>
bool stepTowards(Player& p, int here, Goal goal) {
    bool bombCell[CELL_COUNT] = {};
    for (Bomb& b : bombList) {
        int bx, by;
        b.getPosition(bx, by);
        bombCell[cellIndex(columnOf(bx), rowOf(by))] = true;
    }
    int from[CELL_COUNT];
    for (int& f : from) f = NO_CELL;
    from[here] = here;
    CellQueue queue;
    queue.push(here);
    while (!queue.empty()) {
        const int c = queue.pop();
        for (int d = 0; d < DIR_COUNT; ++d) {
            const int n = neighbour(c, d);
            if (!isEmptyCell(n) || from[n] != NO_CELL || dangerAtCell(n) != 0 || bombCell[n]) continue;
            from[n] = c;
            if (goal(n)) {
                int step = n;
                while (from[step] != here) step = from[step];
                setTargetToCell(p, step);
                return true;
            }
            queue.push(n);
        }
    }
    return false;
}

// The empty cell before the first block on a shortest way from `here` to
// the nearest living opponent through empty cells and blocks: where a bomb
// opens the way. NO_CELL when no opponent can be got at even so, or when
// the way holds no block.
int breachCell(const bool (&opponent)[CELL_COUNT], int here) {
    int from[CELL_COUNT];
    for (int& f : from) f = NO_CELL;
    from[here] = here;
    CellQueue queue;
    queue.push(here);
    while (!queue.empty()) {
        const int c = queue.pop();
        if (opponent[c]) {
            int breach = NO_CELL;
            for (int step = c; step != here; step = from[step])
                if (tileAtCell(step) == CELL_BLOCK) breach = from[step];
            return breach;
        }
        for (int d = 0; d < DIR_COUNT; ++d) {
            const int n = neighbour(c, d);
            if (n == NO_CELL || from[n] != NO_CELL) continue;
            const int tile = tileAtCell(n);
            if (tile != CELL_EMPTY && tile != CELL_BLOCK) continue;
            from[n] = c;
            queue.push(n);
        }
    }
    return NO_CELL;
}

// True when a bomb of p's lies in `cell`, still ticking or already burning:
// a player that crosses a cell in a tick would otherwise step out of its
// own flames before they touch it.
bool ownBombAt(const Player& p, int cell) {
    for (Bomb& b : bombList)
        if (b.owner == &p && cellIndex(columnOf(b.posX), rowOf(b.posY)) == cell) return true;
    return false;
}

// True when a bomb laid by p in cell `spot` would leave some living opponent
// in its reach with no way out: no cell outside every cross, and outside the
// new one, that the opponent could get to over empty cells without passing
// a bomb.
bool trapsOpponent(const Player& p, int spot) {
    bool cross[CELL_COUNT] = {};
    cross[spot] = true;
    for (int d = 0; d < DIR_COUNT; ++d) {
        int c = spot;
        for (int step = 0; step < p.power; ++step) {
            c = neighbour(c, d);
            if (!isEmptyCell(c)) break;
            cross[c] = true;
        }
    }
    bool bombCell[CELL_COUNT] = {};
    for (Bomb& b : bombList) {
        int bx, by;
        b.getPosition(bx, by);
        bombCell[cellIndex(columnOf(bx), rowOf(by))] = true;
    }
    bombCell[spot] = true;
    for (int i = 0; i < settings.playerCount && i < PLAYER_COUNT_MAX; ++i) {
        const Player& o = players[i];
        if (&o == &p || o.lives <= 0) continue;
        const int start = centreCell(o.x, o.y);
        if (!cross[start]) continue;
        bool visited[CELL_COUNT] = {};
        bool way = false;
        CellQueue queue;
        visited[start] = true;
        queue.push(start);
        while (!queue.empty() && !way) {
            const int c = queue.pop();
            if (c != start && bombCell[c]) continue;
            if (!cross[c] && dangerAtCell(c) == 0) {
                way = true;
                break;
            }
            for (int d = 0; d < DIR_COUNT; ++d) {
                const int n = neighbour(c, d);
                if (isEmptyCell(n) && !visited[n]) {
                    visited[n] = true;
                    queue.push(n);
                }
            }
        }
        if (!way) return true;
    }
    return false;
}

// Watches the round for a stall, once a decision; true from the decision on
// which the round is found stalled to the round's end. Players that wander
// at random and run from every bomb can drift apart into corners of the
// board (the escape takes the first safe cell left, right, up, down, in that
// order), and on a long fuse every one of them outwalks every bomb: they
// take lives from one another so seldom that the round goes on for many
// minutes, or never ends. A long quiet (no life lost, no block gone) is the
// sign of it; the longer the round, the shorter the quiet it takes, and
// past eight minutes none. (At the default settings no round of the first
// 300 seeds is found stalled: the longest quiet among them is 3,710 ticks,
// the longest round 22,710.) Also counts the decisions p has been alone.
bool watchForStall(Player& p) {
    int lives = 0;
    bool opponent = false;
    for (int i = 0; i < settings.playerCount && i < PLAYER_COUNT_MAX; ++i) {
        lives += players[i].lives;
        if (&players[i] != &p && players[i].lives > 0) opponent = true;
    }
    p.cpuAloneTicks = opponent ? 0 : p.cpuAloneTicks + (p.cpuAloneTicks < CLASSIC.aloneTicks);
    if (p.cpuHunting) return true;
    // The blocks are counted on every eighth decision only (a quiet found
    // a few ticks long makes no difference, a count of the board on every
    // decision of every player would cost a tick a good part of its time).
    int blocks = p.cpuBlocksSeen;
    if (p.cpuRoundTicks % CLASSIC.blockLookTicks == 0 || blocks < 0) {
        blocks = 0;
        for (const auto& row : tileMap)
            for (int32_t tile : row) blocks += tile == CELL_BLOCK;
    }
    if (lives != p.cpuLivesSeen || blocks != p.cpuBlocksSeen) {
        p.cpuLivesSeen = lives;
        p.cpuBlocksSeen = blocks;
        p.cpuQuietTicks = 0;
    } else {
        p.cpuQuietTicks += 1;
    }
    const long left = CLASSIC.stalledHorizon - p.cpuRoundTicks;
    p.cpuHunting = p.cpuRoundTicks >= CLASSIC.stalledAfterTicks ||
                   long(p.cpuQuietTicks) * CLASSIC.stalledHorizon >= long(CLASSIC.stalledQuietTicks) * left;
    return p.cpuHunting;
}

// In a stalled round the player goes for the nearest spot from which its
// bomb would reach an opponent, over empty cells out of danger, and lays the
// bomb there: better a spot close by where the bomb leaves the opponent no
// way out. With blocks between it and every opponent it lays the bomb where
// it opens the way. With none of these in reach it wanders as always.
// Returns true when it chose.
bool hunt(Player& p, int here, bool wasEscaping) {
    bool opponent[CELL_COUNT] = {};
    if (!markOpponents(p, opponent)) return false;
    const auto layBomb = [&] {
        if (!wasEscaping) {
            p.inputFire = true;
            p.cpuBombTicks = 0;
        }
        return false;  // and wander off, as after any bomb
    };
    const bool inReach = opponentInReach(p, opponent, here);
    if (inReach && trapsOpponent(p, here)) return layBomb();
    int trapTries = CLASSIC.huntTrapTries;
    if (stepTowards(p, here, [&](int c) {
            return trapTries > 0 && opponentInReach(p, opponent, c) && (--trapTries, trapsOpponent(p, c));
        }))
        return true;
    if (inReach) return layBomb();
    if (stepTowards(p, here, [&](int c) { return opponentInReach(p, opponent, c); })) return true;
    const int breach = breachCell(opponent, here);
    if (breach == NO_CELL) return false;
    if (breach == here) return layBomb();
    return stepTowards(p, here, [&](int c) { return c == breach; });
}

}  // namespace

bool inDanger(int x, int y) {
    for (int i = 0; i < TEST_POINT_COUNT; ++i)
        if (dangerMap[rowOf(y + TEST_POINT_DY[i])][columnOf(x + TEST_POINT_DX[i])] != 0)
            return true;
    return false;
}

int findSafeCell(int start) {
    if (start < 0 || start >= CELL_COUNT) return NO_CELL;
    // The cells holding a bomb, looked up once for the whole search.
    bool bombCell[CELL_COUNT] = {};
    for (Bomb& b : bombList) {
        int bx, by;
        b.getPosition(bx, by);
        bombCell[cellIndex(columnOf(bx), rowOf(by))] = true;
    }
    bool visited[CELL_COUNT] = {};
    CellQueue queue;
    visited[start] = true;
    queue.push(start);
    while (!queue.empty()) {
        int c = queue.pop();
        if (c != start && bombCell[c]) continue;  // reached, but never passed through
        if (dangerAtCell(c) == 0) return c;
        for (int d = 0; d < DIR_COUNT; ++d) {
            int n = neighbour(c, d);
            if (isEmptyCell(n) && !visited[n]) {
                visited[n] = true;
                queue.push(n);
            }
        }
    }
    return NO_CELL;
}

void firstStep(Player& p, int start, int goal) {
    if (start < 0 || start >= CELL_COUNT) return;
    int from[CELL_COUNT];
    for (int& f : from) f = NO_CELL;
    CellQueue queue;
    queue.push(start);
    while (!queue.empty()) {
        int c = queue.pop();
        if (c == goal) {
            int step = c;
            for (int guard = 0; guard < CELL_COUNT; ++guard) {
                if (from[step] == start) {
                    setTargetToCell(p, step);
                    return;
                }
                if (from[step] == NO_CELL) {
                    std::puts("BLAD!");
                    std::fflush(stdout);
                    break;
                }
                step = from[step];
            }
        }
        for (int d = 0; d < DIR_COUNT; ++d) {
            int n = neighbour(c, d);
            if (isEmptyCell(n) && from[n] == NO_CELL) {
                from[n] = c;
                queue.push(n);
            }
        }
    }
}

void cpuControl(Player& p) {
    const int x0 = p.x;
    const int y0 = p.y;
    const bool atTarget = x0 == p.targetX && y0 == p.targetY;
    const bool danger = inDanger(x0, y0);
    if (p.cpuRoundTicks < CLASSIC.stalledHorizon) p.cpuRoundTicks += 1;
    const bool hunting = watchForStall(p);
    // Alone on the board the player has won; its bombs would only keep the
    // round from ending (on a fuse longer than its bombs come, for ever).
    const bool mayLay = p.cpuAloneTicks < CLASSIC.aloneTicks;

    // An escape can end out of danger but short of its target, when swapped
    // keys have carried the player off its route and a wall now stands
    // between: it would steer into that wall forever, never laying a bomb,
    // and the round would never end. A second of safe ticks with its own keys
    // back and without coming nearer ends such an escape, and the player
    // picks its next cell as on arriving. (While the keys are swapped it walks
    // away from its target as it always has.)
    const int distance = std::abs(p.targetX - x0) + std::abs(p.targetY - y0);
    if (!danger && p.cpuEscaping && !atTarget && !p.keySwap)
        p.cpuStallTicks = distance < p.cpuLastDistance ? 0 : p.cpuStallTicks + 1;
    else
        p.cpuStallTicks = 0;
    p.cpuLastDistance = distance;
    const bool stalled = p.cpuStallTicks >= CLASSIC.stallTicks;

    // Hunting alone can still leave a round going on for ever on a long
    // fuse: with seconds to spare every player walks out of every cross. So
    // in a stalled round a player also stays on a bomb of its own until its
    // flames are out: a life for the chance of one.
    if (danger && hunting && ownBombAt(p, centreCell(x0, y0))) return;

    if (danger) {
        if (!p.cpuEscaping || atTarget)
            escape(p, x0, y0);
        else
            steer(p);
        return;
    }

    if (!atTarget && !stalled) {
        if (bombChance(p, hunting) && !p.cpuEscaping && mayLay) {
            p.inputFire = true;
            p.cpuBombTicks = 0;
        }
        steer(p);
        return;
    }

    const bool wasEscaping = p.cpuEscaping;
    p.cpuEscaping = false;
    p.cpuStallTicks = 0;
    p.targetX = ((x0 + FIGURE_CENTRE_DX) / TILE_SIZE) * TILE_SIZE;
    p.targetY = ((y0 + FIGURE_CENTRE_DY) / TILE_SIZE) * TILE_SIZE + FIGURE_STAND_DY;
    if (x0 != p.targetX || y0 != p.targetY) {
        steer(p);
        return;
    }
    // A player that crosses a whole cell in one tick stands at its target at
    // every decision, so the chance of a bomb on the way would never come and
    // it would wander its first few cells for ever: at that speed the chance
    // comes on arriving instead. Slower players meet it on the way, as always.
    if (p.speed >= TILE_SIZE && bombChance(p, hunting) && !wasEscaping && mayLay) {
        p.inputFire = true;
        p.cpuBombTicks = 0;
    }
    if (!hunting || !hunt(p, centreCell(x0, y0), wasEscaping)) wander(p, x0, y0);
    steer(p);
}
