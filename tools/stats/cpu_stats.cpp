// Statistics of all-CPU rounds with the default settings: round length, the
// share of rounds with a winner, the share of lives lost to a player's own
// bombs, and rounds that never end. Checks two invariants every tick.
//
//   cpu_stats [ROUNDS [SEED [LEVELS]]]   (run in the game folder, so that gfx/ and sfx/ load)
//
// LEVELS gives each player's CPU level, one letter a player: c classic,
// s smart; its length is the number of players (2 to 4). The default is
// "cccc". With mixed levels the report also counts wins and lives by level.

#include <SDL/SDL.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "assets/assets.h"
#include "core/dirty.h"
#include "core/random.h"
#include "core/state.h"
#include "entities/bomb.h"
#include "match/round.h"
#include "players/player.h"
#include "players/smart_cpu.h"
#include "shell/loop.h"

namespace {

constexpr long ROUND_TICK_CAP = 100000;
Uint8 noKeys[SDLK_LAST];

bool onWall(int px, int py) {
    int c = px / TILE_SIZE, r = py / TILE_SIZE;
    if (px < 0 || py < 0 || c >= BOARD_COLS || r >= BOARD_ROWS) return true;
    return tileMap[r][c] == CELL_WALL;
}

// The test points that movement keeps off walls.
bool touchesWall(const Player& p) {
    for (int i = 0; i < TEST_POINT_COUNT; ++i)
        if (onWall(p.x + TEST_POINT_DX[i], p.y + TEST_POINT_DY[i])) return true;
    return false;
}

bool bombsMatch(const Player& p) {
    int out = 0;
    for (const Bomb& b : bombList)
        if (b.owner == &p) ++out;
    return out == p.bombsOut;
}

}  // namespace

int main(int argc, char** argv) {
    long rounds = argc > 1 ? std::atol(argv[1]) : 1000;
    unsigned seed = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 1;
    const char* levels = argc > 3 ? argv[3] : "cccc";
    const int playerCount = static_cast<int>(std::strlen(levels));
    if (playerCount < 2 || playerCount > PLAYER_COUNT_MAX || std::strspn(levels, "cs") != std::strlen(levels)) {
        std::fprintf(stderr, "LEVELS: 2 to 4 letters c (classic) or s (smart)\n");
        return 2;
    }
    // Headless: the default settings, no sound device.
    if (!startGame(START_HEADLESS, seed)) return 2;
    keyState = noKeys;

    settings.playerCount = playerCount;
    settings.cpuPlayerCount = playerCount;
    for (int i = 0; i < PLAYER_COUNT_MAX; ++i)
        cpuLevelOverride[i] = i < playerCount && levels[i] == 's' ? CPU_LEVEL_SMART : CPU_LEVEL_CLASSIC;
    menuActive = false;

    // The route search writes a line now and then; gather those lines aside
    // and count them instead of flooding the report.
    std::fflush(stdout);
    int reportFd = dup(1);
    FILE* gameOutput = std::tmpfile();
    if (reportFd < 0 || !gameOutput) return 2;
    dup2(fileno(gameOutput), 1);

    std::vector<long> lengths;
    long won = 0, drawn = 0, capped = 0;
    std::vector<unsigned> cappedSeeds;
    long long selfLost = 0, othersLost = 0, livesLost = 0, totalTicks = 0;
    long long wallHits = 0, bombMismatches = 0;
    // By level (0 classic, 1 smart): rounds won, lives lost, of them to own bombs.
    long long levelWins[2] = {0, 0}, levelLost[2] = {0, 0}, levelSelf[2] = {0, 0}, levelPlayers[2] = {0, 0};
    long longestQuiet = 0;  // the most ticks in a round without a life lost
    for (int i = 0; i < playerCount; ++i) ++levelPlayers[levels[i] == 's'];

    for (long n = 0; n < rounds; ++n) {
        seedGameRandom(seed + static_cast<unsigned>(n));
        newRound();
        for (int i = 0; i < settings.playerCount; ++i) players[i].becomeCpu();
        long ticks = 0;
        long quietSince = 0;
        int livesBefore = 0;
        for (int i = 0; i < settings.playerCount; ++i) livesBefore += players[i].lives;
        while (roundActive && ticks < ROUND_TICK_CAP) {
            gameTick();
            clearDirtyRects();
            ++ticks;
            int livesNow = 0;
            for (int i = 0; i < settings.playerCount; ++i) livesNow += players[i].lives;
            if (livesNow != livesBefore) {
                livesBefore = livesNow;
                quietSince = ticks;
            }
            if (ticks - quietSince > longestQuiet) longestQuiet = ticks - quietSince;
            for (int i = 0; i < settings.playerCount; ++i) {
                if (touchesWall(players[i])) ++wallHits;
                if (!bombsMatch(players[i])) ++bombMismatches;
            }
        }
        totalTicks += ticks;
        for (int i = 0; i < settings.playerCount; ++i) {
            selfLost += players[i].selfDamage;
            othersLost += players[i].damageDealt;
            livesLost += settings.lives - players[i].lives;
            const int level = levels[i] == 's';
            levelLost[level] += settings.lives - players[i].lives;
            levelSelf[level] += players[i].selfDamage;
        }
        if (roundActive) {
            ++capped;
            cappedSeeds.push_back(seed + static_cast<unsigned>(n));
            continue;
        }
        lengths.push_back(ticks);
        int alive = 0;
        for (int i = 0; i < settings.playerCount; ++i)
            if (players[i].lives != 0) ++alive;
        if (alive == 1) ++won; else ++drawn;
        for (int i = 0; i < settings.playerCount && alive == 1; ++i)
            if (players[i].lives != 0) ++levelWins[levels[i] == 's'];
    }

    std::fflush(stdout);
    dup2(reportFd, 1);
    close(reportFd);
    long long bladLines = 0;
    char line[64];
    std::rewind(gameOutput);
    while (std::fgets(line, sizeof line, gameOutput))
        if (std::strncmp(line, "BLAD!", 5) == 0) ++bladLines;
    std::fclose(gameOutput);

    std::sort(lengths.begin(), lengths.end());
    double mean = 0;
    for (long t : lengths) mean += t;
    size_t done = lengths.size();
    if (done) mean /= done;
    double median = !done ? 0
                    : done % 2 ? lengths[done / 2]
                               : (lengths[done / 2 - 1] + lengths[done / 2]) / 2.0;
    long long credited = selfLost + othersLost;

    std::printf("players                %s (c classic, s smart)\n", levels);
    std::printf("rounds played          %ld (seeds %u..%u), %lld ticks in all\n", rounds, seed,
                seed + static_cast<unsigned>(rounds - 1), totalTicks);
    std::printf("rounds ended           %zu, capped at %ld ticks: %ld\n", done, ROUND_TICK_CAP, capped);
    if (!cappedSeeds.empty()) {
        std::printf("capped seeds          ");
        for (unsigned s : cappedSeeds) std::printf(" %u", s);
        std::printf("\n");
    }
    std::printf("round length (ticks)   mean %.1f, median %.1f, min %ld, max %ld\n", mean, median,
                done ? lengths.front() : 0, done ? lengths.back() : 0);
    std::printf("round length (seconds) mean %.1f, median %.1f\n", mean / 50, median / 50);
    std::printf("rounds won             %ld of %zu (%.1f %%), drawn %ld\n", won, done,
                done ? 100.0 * won / done : 0.0, drawn);
    std::printf("lives lost             %lld (credited: own bombs %lld, others' bombs %lld)\n",
                livesLost, selfLost, othersLost);
    std::printf("share lost to own bombs %.1f %%\n", credited ? 100.0 * selfLost / credited : 0.0);
    for (int level = 0; level < 2; ++level) {
        if (!levelPlayers[level]) continue;
        std::printf("%-8s x%lld          won %lld of %ld won rounds (%.1f %%); lives lost %lld, to own bombs %lld (%.1f %%)\n",
                    level ? "smart" : "classic", levelPlayers[level], levelWins[level], won,
                    won ? 100.0 * levelWins[level] / won : 0.0, levelLost[level], levelSelf[level],
                    levelLost[level] ? 100.0 * levelSelf[level] / levelLost[level] : 0.0);
    }
    std::printf("longest stretch without a life lost: %ld ticks\n", longestQuiet);
    std::printf("violations             test point on a wall: %lld, bombsOut mismatch: %lld\n",
                wallHits, bombMismatches);
    std::printf("\"BLAD!\" lines          %lld (%.2f per round)\n", bladLines,
                rounds ? double(bladLines) / rounds : 0.0);
    stopGame();
    return wallHits || bombMismatches ? 1 : 0;
}
