// Statistics of all-CPU rounds: round length, the share of rounds with a
// winner, the share of lives lost to a player's own bombs, and rounds that
// never end. Checks two invariants every tick.
//
//   cpu_stats [OPTIONS] [ROUNDS [SEED [LEVELS]]]   (in any folder: it plays the match alone,
//                                                   with no display, sound or picture files)
//
// LEVELS gives each player's CPU level, one letter a player: c classic,
// s smart; its length is the number of players (2 to 4). Without it the
// settings' player count and CPU level decide (the defaults: "cccc"). With
// mixed levels the report also counts wins and lives by level.
//
// Options:
//   --config FILE      the settings of a "config" file
//   --set NAME=VALUE   one setting (after --config): speed, bombs, power,
//                      fuse, lives, bonus, autofire, ghost, nobombs, keyswap
//                      (durations in 20 ms ticks, bonus in per cent)
//   --jobs N           rounds played by N processes side by side
//   --reverse          each process plays its seeds from the last to the first
//   --warmup N         each process first plays N rounds on other seeds
//   --slots            also the figures of each slot, long rounds and tick costs
//   --summary NAME     one tab-separated line of figures instead of the report
//
// Every round is played from its own seed, so the figures are the same for
// any number of processes and any order, as long as a round depends on
// nothing but its settings and its seed (--reverse and --warmup check that).

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/settings_file.h"
#include "core/dirty.h"
#include "core/random.h"
#include "core/settings.h"
#include "entities/bomb.h"
#include "match/tick.h"
#include "players/player.h"
#include "players/smart_cpu.h"

namespace {

constexpr long ROUND_TICK_CAP = 100000;
constexpr long LONG_ROUND_TICKS = 10 * 60 * 50;  // ten minutes of game time
constexpr unsigned WARMUP_SEED_BASE = 0x40000000u;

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

// What one round left behind, written by the process that played it.
struct RoundRecord {
    long ticks;
    bool capped;
    long longestQuiet;  // the most ticks without a life lost
    int lives[PLAYER_COUNT_MAX];
    int selfDamage[PLAYER_COUNT_MAX];
    int damageDealt[PLAYER_COUNT_MAX];
    long long wallHits;
    long long bombMismatches;
    double tickNanos;   // all its ticks together
    double worstTickNanos;
};

struct WorkerRecord {
    long long bladLines;
};

struct NamedSetting {
    const char* name;
    int32_t Settings::*field;
};
constexpr NamedSetting NAMED_SETTINGS[] = {
    {"speed", &Settings::moveSpeed},       {"bombs", &Settings::bombCount},
    {"power", &Settings::bombPower},       {"fuse", &Settings::fuseTicks},
    {"lives", &Settings::lives},           {"bonus", &Settings::bonusChance},
    {"autofire", &Settings::autofireTicks}, {"ghost", &Settings::ghostModeTicks},
    {"nobombs", &Settings::noBombsTicks},  {"keyswap", &Settings::keySwapTicks},
};

bool applySetting(const char* text) {
    const char* eq = std::strchr(text, '=');
    if (!eq) return false;
    for (const NamedSetting& s : NAMED_SETTINGS) {
        if (std::strlen(s.name) == size_t(eq - text) && std::strncmp(s.name, text, eq - text) == 0) {
            char* end = nullptr;
            const long v = std::strtol(eq + 1, &end, 10);
            if (end == eq + 1 || *end) return false;
            settings.*s.field = static_cast<int32_t>(v);
            return true;
        }
    }
    return false;
}

bool loadSettingsFile(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    uint8_t data[CONFIG_SIZE];
    const size_t size = std::fread(data, 1, sizeof data, f);
    std::fclose(f);
    parseConfig(data, size);
    return true;
}

// Plays one round from its seed and records it.
void playRound(unsigned seed, int playerCount, RoundRecord& rec) {
    using Clock = std::chrono::steady_clock;
    rec = RoundRecord{};
    seedGameRandom(seed);
    matchNewRound();
    for (int i = 0; i < playerCount; ++i) players[i].becomeCpu();
    long ticks = 0;
    long quietSince = 0;
    int livesBefore = 0;
    for (int i = 0; i < playerCount; ++i) livesBefore += players[i].lives;
    while (roundActive && ticks < ROUND_TICK_CAP) {
        const Clock::time_point before = Clock::now();
        matchTick();
        const double nanos = std::chrono::duration<double, std::nano>(Clock::now() - before).count();
        rec.tickNanos += nanos;
        if (nanos > rec.worstTickNanos) rec.worstTickNanos = nanos;
        clearDirtyRects();
        ++ticks;
        int livesNow = 0;
        for (int i = 0; i < playerCount; ++i) livesNow += players[i].lives;
        if (livesNow != livesBefore) {
            livesBefore = livesNow;
            quietSince = ticks;
        }
        if (ticks - quietSince > rec.longestQuiet) rec.longestQuiet = ticks - quietSince;
        for (int i = 0; i < playerCount; ++i) {
            if (touchesWall(players[i])) ++rec.wallHits;
            if (!bombsMatch(players[i])) ++rec.bombMismatches;
        }
    }
    rec.ticks = ticks;
    rec.capped = roundActive;
    for (int i = 0; i < playerCount; ++i) {
        rec.lives[i] = players[i].lives;
        rec.selfDamage[i] = players[i].selfDamage;
        rec.damageDealt[i] = players[i].damageDealt;
    }
}

// One process's share: rounds worker, worker + jobs, ...
void runWorker(int worker, int jobs, long rounds, unsigned seed, int playerCount, bool reverse, long warmup,
               RoundRecord* records, WorkerRecord* workers) {
    // The route search writes a line now and then; gather those lines aside
    // and count them instead of flooding the report.
    std::fflush(stdout);
    FILE* gameOutput = std::tmpfile();
    if (!gameOutput) _exit(2);
    dup2(fileno(gameOutput), 1);

    RoundRecord scratch;
    for (long w = 0; w < warmup; ++w)
        playRound(WARMUP_SEED_BASE + static_cast<unsigned>(worker * 7919 + w), playerCount, scratch);
    std::vector<long> mine;
    for (long n = worker; n < rounds; n += jobs) mine.push_back(n);
    if (reverse) std::reverse(mine.begin(), mine.end());
    for (long n : mine) playRound(seed + static_cast<unsigned>(n), playerCount, records[n]);

    std::fflush(stdout);
    long long blad = 0;
    char line[64];
    std::rewind(gameOutput);
    while (std::fgets(line, sizeof line, gameOutput))
        if (std::strncmp(line, "BLAD!", 5) == 0) ++blad;
    std::fclose(gameOutput);
    workers[worker].bladLines = blad;
}

int usage() {
    std::fprintf(stderr,
                 "usage: cpu_stats [--config FILE] [--set NAME=VALUE]... [--jobs N] [--reverse] [--warmup N]\n"
                 "                 [--slots] [--summary NAME] [ROUNDS [SEED [LEVELS]]]\n"
                 "LEVELS: 2 to 4 letters c (classic) or s (smart)\n");
    return 2;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<const char*> positional;
    std::vector<const char*> sets;
    const char* configPath = nullptr;
    const char* summaryName = nullptr;
    int jobs = 1;
    long warmup = 0;
    bool reverse = false, slots = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(a, "--config") && hasValue)
            configPath = argv[++i];
        else if (!std::strcmp(a, "--set") && hasValue)
            sets.push_back(argv[++i]);
        else if (!std::strcmp(a, "--jobs") && hasValue)
            jobs = std::atoi(argv[++i]);
        else if (!std::strcmp(a, "--warmup") && hasValue)
            warmup = std::atol(argv[++i]);
        else if (!std::strcmp(a, "--summary") && hasValue)
            summaryName = argv[++i];
        else if (!std::strcmp(a, "--reverse"))
            reverse = true;
        else if (!std::strcmp(a, "--slots"))
            slots = true;
        else if (a[0] == '-' && a[1] == '-')
            return usage();
        else
            positional.push_back(a);
    }
    if (positional.size() > 3 || jobs < 1 || jobs > 64 || warmup < 0) return usage();
    long rounds = positional.size() > 0 ? std::atol(positional[0]) : 1000;
    unsigned seed = positional.size() > 1 ? static_cast<unsigned>(std::atoi(positional[1])) : 1;
    if (rounds < 0) return usage();

    // The match alone: the default settings, the facts of the game's own
    // pictures and sounds, nothing drawn or played.
    seedGameRandom(seed);
    if (configPath && !loadSettingsFile(configPath)) {
        std::fprintf(stderr, "cannot read %s\n", configPath);
        return 2;
    }
    for (const char* s : sets)
        if (!applySetting(s)) {
            std::fprintf(stderr, "--set %s: not a setting (speed bombs power fuse lives bonus autofire ghost nobombs keyswap)\n", s);
            return 2;
        }
    sanitizeSettings();

    char defaultLevels[PLAYER_COUNT_MAX + 1] = {};
    for (int i = 0; i < settings.playerCount && i < PLAYER_COUNT_MAX; ++i)
        defaultLevels[i] = settings.cpuLevel == CPU_LEVEL_SMART ? 's' : 'c';
    const char* levels = positional.size() > 2 ? positional[2] : defaultLevels;
    const int playerCount = static_cast<int>(std::strlen(levels));
    if (playerCount < 2 || playerCount > PLAYER_COUNT_MAX || std::strspn(levels, "cs") != std::strlen(levels))
        return usage();

    settings.playerCount = playerCount;
    settings.cpuPlayerCount = playerCount;
    for (int i = 0; i < PLAYER_COUNT_MAX; ++i)
        cpuLevelOverride[i] = i < playerCount && levels[i] == 's' ? CPU_LEVEL_SMART : CPU_LEVEL_CLASSIC;

    // The rounds' records live in memory the worker processes share with this one.
    const size_t recordBytes = sizeof(RoundRecord) * static_cast<size_t>(rounds > 0 ? rounds : 1);
    const size_t workerBytes = sizeof(WorkerRecord) * static_cast<size_t>(jobs);
    void* shared = mmap(nullptr, recordBytes + workerBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) return 2;
    RoundRecord* records = static_cast<RoundRecord*>(shared);
    WorkerRecord* workers = reinterpret_cast<WorkerRecord*>(static_cast<char*>(shared) + recordBytes);
    std::fflush(stdout);
    std::vector<pid_t> children;
    for (int w = 0; w < jobs; ++w) {
        const pid_t pid = fork();
        if (pid < 0) return 2;
        if (pid == 0) {
            runWorker(w, jobs, rounds, seed, playerCount, reverse, warmup, records, workers);
            std::fflush(nullptr);
            _exit(0);
        }
        children.push_back(pid);
    }
    bool workersOk = true;
    for (pid_t pid : children) {
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) workersOk = false;
    }
    if (!workersOk) {
        std::fprintf(stderr, "a worker process failed\n");
        return 2;
    }

    std::vector<long> lengths;
    long won = 0, drawn = 0, capped = 0, longRounds = 0;
    std::vector<unsigned> cappedSeeds;
    long long selfLost = 0, othersLost = 0, livesLost = 0, totalTicks = 0;
    long long wallHits = 0, bombMismatches = 0;
    // By level (0 classic, 1 smart): rounds won, lives lost, of them to own bombs.
    long long levelWins[2] = {0, 0}, levelLost[2] = {0, 0}, levelSelf[2] = {0, 0}, levelPlayers[2] = {0, 0};
    // By slot: rounds won, lives lost, of them to own bombs, lives taken from others.
    long long slotWins[PLAYER_COUNT_MAX] = {}, slotLost[PLAYER_COUNT_MAX] = {}, slotSelf[PLAYER_COUNT_MAX] = {},
              slotDealt[PLAYER_COUNT_MAX] = {};
    long longestQuiet = 0;
    double tickNanos = 0, worstTick = 0;
    std::vector<double> roundWorst;
    for (int i = 0; i < playerCount; ++i) ++levelPlayers[levels[i] == 's'];

    for (long n = 0; n < rounds; ++n) {
        const RoundRecord& r = records[n];
        totalTicks += r.ticks;
        wallHits += r.wallHits;
        bombMismatches += r.bombMismatches;
        tickNanos += r.tickNanos;
        worstTick = std::max(worstTick, r.worstTickNanos);
        roundWorst.push_back(r.worstTickNanos);
        if (r.longestQuiet > longestQuiet) longestQuiet = r.longestQuiet;
        if (r.ticks > LONG_ROUND_TICKS) ++longRounds;
        for (int i = 0; i < playerCount; ++i) {
            selfLost += r.selfDamage[i];
            othersLost += r.damageDealt[i];
            livesLost += settings.lives - r.lives[i];
            const int level = levels[i] == 's';
            levelLost[level] += settings.lives - r.lives[i];
            levelSelf[level] += r.selfDamage[i];
            slotLost[i] += settings.lives - r.lives[i];
            slotSelf[i] += r.selfDamage[i];
            slotDealt[i] += r.damageDealt[i];
        }
        if (r.capped) {
            ++capped;
            cappedSeeds.push_back(seed + static_cast<unsigned>(n));
            continue;
        }
        lengths.push_back(r.ticks);
        int alive = 0;
        for (int i = 0; i < playerCount; ++i)
            if (r.lives[i] != 0) ++alive;
        if (alive == 1) ++won; else ++drawn;
        for (int i = 0; i < playerCount && alive == 1; ++i)
            if (r.lives[i] != 0) {
                ++levelWins[levels[i] == 's'];
                ++slotWins[i];
            }
    }
    long long bladLines = 0;
    for (int w = 0; w < jobs; ++w) bladLines += workers[w].bladLines;

    std::sort(lengths.begin(), lengths.end());
    double mean = 0;
    for (long t : lengths) mean += t;
    size_t done = lengths.size();
    if (done) mean /= done;
    double medianTicks = !done ? 0
                         : done % 2 ? lengths[done / 2]
                                    : (lengths[done / 2 - 1] + lengths[done / 2]) / 2.0;
    long long credited = selfLost + othersLost;
    const double meanTickNs = totalTicks ? tickNanos / totalTicks : 0.0;
    auto share = [](long long part, long long whole) { return whole ? 100.0 * part / whole : 0.0; };

    if (summaryName) {
        // name levels rounds capped long>10min meanTicks maxTicks won% ownShare% smartOwn% smartWon%
        // longestQuiet meanTickNs medianRoundWorstNs worstTickNs slotWins...
        std::printf("%s\t%s\t%ld\t%ld\t%ld\t%.0f\t%ld\t%.1f\t%.1f\t%.1f\t%.1f\t%ld\t%.0f\t%.0f\t%.0f", summaryName, levels,
                    rounds, capped, longRounds, mean, done ? lengths.back() : 0, share(won, done),
                    share(selfLost, credited), share(levelSelf[1], levelLost[1]), share(levelWins[1], won), longestQuiet,
                    meanTickNs, median(roundWorst), worstTick);
        for (int i = 0; i < playerCount; ++i) std::printf("\t%.1f", share(slotWins[i], won));
        std::printf("\n");
        return wallHits || bombMismatches ? 1 : 0;
    }

    std::printf("players                %s (c classic, s smart)\n", levels);
    std::printf("rounds played          %ld (seeds %u..%u), %lld ticks in all\n", rounds, seed,
                seed + static_cast<unsigned>(rounds - 1), totalTicks);
    std::printf("rounds ended           %zu, capped at %ld ticks: %ld\n", done, ROUND_TICK_CAP, capped);
    if (!cappedSeeds.empty()) {
        std::printf("capped seeds          ");
        for (unsigned s : cappedSeeds) std::printf(" %u", s);
        std::printf("\n");
    }
    std::printf("round length (ticks)   mean %.1f, median %.1f, min %ld, max %ld\n", mean, medianTicks,
                done ? lengths.front() : 0, done ? lengths.back() : 0);
    std::printf("round length (seconds) mean %.1f, median %.1f\n", mean / 50, medianTicks / 50);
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
    if (slots) {
        for (int i = 0; i < playerCount; ++i)
            std::printf("slot %d (%-7s)       won %lld of %ld won rounds (%.1f %%); lives lost %lld, to own bombs %lld (%.1f %%); taken from others %lld\n",
                        i + 1, levels[i] == 's' ? "smart" : "classic", slotWins[i], won, share(slotWins[i], won),
                        slotLost[i], slotSelf[i], share(slotSelf[i], slotLost[i]), slotDealt[i]);
        std::printf("rounds over 10 minutes %ld of %ld\n", longRounds, rounds);
        std::printf("tick cost (ns)         mean %.0f, median of each round's worst %.0f, worst %.0f (%d processes)\n",
                    meanTickNs, median(roundWorst), worstTick, jobs);
    }
    std::printf("longest stretch without a life lost: %ld ticks\n", longestQuiet);
    std::printf("violations             test point on a wall: %lld, bombsOut mismatch: %lld\n",
                wallHits, bombMismatches);
    std::printf("\"BLAD!\" lines          %lld (%.2f per round)\n", bladLines,
                rounds ? double(bladLines) / rounds : 0.0);
    return wallHits || bombMismatches ? 1 : 0;
}
