/*
 * Keeps the match being played in a file and runs kept matches again. While a match is kept, each
 * tick's input waits in memory until a chunk is full, then goes out with the hash of the state
 * after its last tick. A rerun sets up the same rules, facts and generator state, feeds the
 * recorded input to the game's own tick and compares hashes where the file has them. Both sides
 * work on the one live match and the game's global settings, so a replay overwrites what was
 * there. Snapshots taken on the way let a rerun jump back without starting over.
 */
#include "replay/replay.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/facts.h"
#include "core/input.h"
#include "core/random.h"
#include "core/report.h"
#include "core/settings_file.h"
#include "core/state.h"
#include "match/hash.h"
#include "match/round.h"
#include "players/player.h"
#include "shell/pads.h"

const char* REPLAY_DIR = "replays";

namespace {

constexpr size_t RULE_COUNT = MATCH_SETTING_COUNT;
// Has to agree with the number of values factsToList writes, since applyRules refuses a list of
// any other length.
constexpr size_t FACT_COUNT = 4 + FACT_BOMB_SHEETS_MAX + 2 + FACT_BONUS_SETS_MAX;
constexpr int32_t FACT_VALUE_MAX = 1 << 20;

// The facts as a list of values: the counts, then the widths.
void factsToList(const AssetFacts& f, std::vector<int32_t>& out) {
    out = {f.flameSheetH, f.bombSoundCount, f.bonusSoundCount, f.bombSheetCount};
    out.insert(out.end(), f.bombSheetW, f.bombSheetW + FACT_BOMB_SHEETS_MAX);
    out.push_back(f.kurabSheetW);
    out.push_back(f.bonusSetCount);
    out.insert(out.end(), f.bonusSheetW, f.bonusSheetW + FACT_BONUS_SETS_MAX);
}

// Reads the values in the order factsToList wrote them, without a length check of its own: the
// list must hold FACT_COUNT values, which applyRules makes sure of before replayBegin comes here.
void listToFacts(const std::vector<int32_t>& v, AssetFacts& f) {
    size_t i = 0;
    f.flameSheetH = v[i++];
    f.bombSoundCount = v[i++];
    f.bonusSoundCount = v[i++];
    f.bombSheetCount = v[i++];
    for (int32_t& w : f.bombSheetW) w = v[i++];
    f.kurabSheetW = v[i++];
    f.bonusSetCount = v[i++];
    for (int32_t& w : f.bonusSheetW) w = v[i++];
}

// The match as at the start of the game, but for its rules and its generators.
void freshMatch() {
    const Match before = liveMatch;
    liveMatch = Match{};
    liveMatch.random = before.random;
    liveMatch.rules = before.rules;
    // The demonstration goes on from its own sequence when the menus come back.
    liveMatch.demoRandom = before.demoRandom;
}

// --- the file being written ---

struct Keeper {
    // Null means that no match is being kept; the keeping functions then return at once.
    FILE* file = nullptr;
    std::string path;
    uint32_t ticks = 0;            // ticks written or waiting
    ReplayFrame pending[REPLAY_CHUNK_TICKS];
    int pendingCount = 0;
    std::vector<ReplayMark> pendingEnds;
    // Once a write has failed nothing more is written, so no later chunk can land behind a broken
    // one.
    bool failed = false;
    bool pruned = false;           // the older files beyond the newest kept are gone
    uint64_t lastHash = 0;         // the state after the last tick kept (Escape and the
                                   // end of a network match change it before the file ends)
};
Keeper keeper;

// Flushes after every write, so that a game that stops suddenly loses at most the ticks still
// waiting in memory or a chunk half written.
bool writeBytes(const std::vector<uint8_t>& bytes) {
    if (!keeper.file || keeper.failed) return false;
    if (std::fwrite(bytes.data(), 1, bytes.size(), keeper.file) != bytes.size() || std::fflush(keeper.file) != 0)
        keeper.failed = true;
    return !keeper.failed;
}

bool isReplayName(const std::string& name) {
    const size_t n = std::strlen(REPLAY_SUFFIX);
    return name.size() > n && name.compare(name.size() - n, n, REPLAY_SUFFIX) == 0 && name[0] != '.';
}

// The newest REPLAYS_KEPT stay, the one being written among them (the names
// sort by their start time).
void removeOldReplays() {
    DIR* dir = opendir(REPLAY_DIR);
    if (!dir) return;
    std::vector<std::string> names;
    while (const dirent* e = readdir(dir))
        if (isReplayName(e->d_name)) names.push_back(e->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    // Adding on the left avoids an unsigned difference below zero when there are few files. With
    // 53 names the indices 0, 1 and 2 go, the oldest three.
    for (size_t i = 0; i + REPLAYS_KEPT < names.size(); ++i) {
        const std::string path = std::string(REPLAY_DIR) + "/" + names[i];
        struct stat st;
        // lstat does not follow links, so a link or a folder with a fitting name is left alone.
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) std::remove(path.c_str());
    }
}

// Writes the waiting ticks as one chunk, with the hash of the state now.
void flushChunk() {
    if (keeper.pendingCount == 0) return;
    std::vector<uint8_t> bytes;
    // The count already includes the waiting ticks: with 120 counted and 20 waiting the chunk
    // starts at tick 100.
    encodeReplayChunk(keeper.ticks - static_cast<uint32_t>(keeper.pendingCount), keeper.pending,
                      keeper.pendingCount, keeper.lastHash, keeper.pendingEnds, bytes);
    writeBytes(bytes);
    keeper.pendingCount = 0;
    keeper.pendingEnds.clear();
    // Old files are cleared once per match and not before its first chunk, so a match left before
    // any tick pushes out no older one.
    if (!keeper.pruned) {
        keeper.pruned = true;
        removeOldReplays();
    }
}

void stopKeepingAtExit() { stopKeeping(); }

// A new file named by the time, never over another one.
FILE* createReplayFile(time_t start, std::string& path) {
    // The result is not looked at: the folder may well exist already, and if it is truly missing
    // the fopen below fails.
    mkdir(REPLAY_DIR, 0755);
    struct tm local;
    localtime_r(&start, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
    for (int n = 0; n < 100; ++n) {
        char name[64];
        if (n == 0)
            std::snprintf(name, sizeof name, "%s%s", stamp, REPLAY_SUFFIX);
        else
            std::snprintf(name, sizeof name, "%s_%d%s", stamp, n, REPLAY_SUFFIX);
        path = std::string(REPLAY_DIR) + "/" + name;
        // The x mode makes fopen fail on an existing file. Two matches begun in the same second
        // thus get the plain name and the one with _1; after _99 no file is made.
        if (FILE* f = std::fopen(path.c_str(), "wbx")) return f;
    }
    return nullptr;
}

}  // namespace

const char* gameVersionText() { return VORTELING_VERSION; }

void rulesOfGame(ReplayHeader& header) {
    header.gameVersion = gameVersionText();
    header.settings.clear();
    // The order of MATCH_SETTINGS is the order in the file; applyRules assigns the values back by
    // the same index.
    for (int32_t Settings::*field : MATCH_SETTINGS) header.settings.push_back(settings.*field);
    factsToList(assetFacts, header.facts);
}

bool applyRules(const ReplayHeader& header, std::string& error) {
    // All checks come before the first assignment, so a refused header leaves settings and facts
    // as they were.
    if (header.settings.size() != RULE_COUNT || header.facts.size() != FACT_COUNT) {
        error = "powtorka z innymi zasadami gry";
        return false;
    }
    for (int32_t v : header.facts) {
        if (v < 0 || v > FACT_VALUE_MAX) {
            error = "plik powtorki uszkodzony (naglowek)";
            return false;
        }
    }
    for (size_t i = 0; i < RULE_COUNT; ++i) settings.*MATCH_SETTINGS[i] = header.settings[i];
    sanitizeSettings();
    listToFacts(header.facts, assetFacts);
    return true;
}

void startKeptMatch(uint8_t remoteSlots) {
    stopKeeping();
    freshMatch();
    ReplayHeader header;
    // Taken after the match is reset and before its first round is set up: replayBegin puts the
    // state back at the same point, so both runs draw the same numbers from there on.
    header.seed = gameRandomState.state;
    newRound();
    rulesOfGame(header);
    const time_t start = std::time(nullptr);
    header.startTime = static_cast<int64_t>(start);
    for (int i = 0; i < REPLAY_SLOTS; ++i) {
        uint8_t kind = REPLAY_SLOT_NONE;
        if (i < activePlayerCount()) {
            // Being a CPU player outranks the other kinds, and a remote slot outranks a pad. Among
            // local humans the lowest slot numbers count as pad players, as many as there are open
            // pads.
            if (players[i].isCpu)
                kind = settings.cpuLevel == CPU_LEVEL_SMART ? REPLAY_SLOT_CPU_SMART : REPLAY_SLOT_CPU_CLASSIC;
            else if (remoteSlots & (1u << i))
                kind = REPLAY_SLOT_NETWORK;
            else
                kind = i < openPadCount() ? REPLAY_SLOT_PAD : REPLAY_SLOT_KEYS;
        }
        header.slots[i] = kind;
    }
    keeper = Keeper{};
    std::vector<uint8_t> bytes;
    encodeReplayHeader(header, bytes);
    if (bytes.empty()) return;  // a build that keeps no matches
    keeper.file = createReplayFile(start, keeper.path);
    if (!keeper.file) {
        keeper.path.clear();
        return;
    }
    // A static initialiser runs once in the process, so further matches do not register the exit
    // handler again.
    static const bool closesAtExit = std::atexit(stopKeepingAtExit) == 0;
    (void)closesAtExit;
    writeBytes(bytes);
}

ReplayFrame keptFrameNow() {
    ReplayFrame f;
    // A CPU player's slot carries nothing: the tick decides for it.
    for (int i = 0; i < REPLAY_SLOTS; ++i)
        f.intents[i] = players[i].isCpu ? 0 : inputFrame.intents[i] & REPLAY_INTENT_BITS;
    // Bit 0 asks for the next round and the top four bits name the slots handed to the CPU: slots
    // 0 and 2 with the next round give 0x51.
    f.flags = static_cast<uint8_t>((inputFrame.nextRound ? REPLAY_FLAG_NEXT_ROUND : 0) |
                                   ((forcedCpuSlots & 0x0f) << REPLAY_FLAG_CPU_SHIFT));
    return f;
}

// Opens the pair that keepTickDone closes. Every kept tick needs both calls, because the second
// one empties the full buffer; without it the next index would run past the array.
void keepTickInput() {
    if (!keeper.file) return;
    if (menuActive || keeper.ticks >= REPLAY_TICKS_MAX) {
        stopKeeping();
        return;
    }
    keeper.pending[keeper.pendingCount++] = keptFrameNow();
    ++keeper.ticks;
}

// Does in one call what keepTickInput and keepTickDone do in two, but with the frame and hash
// handed in, as the live match may already be further on. Ticks must arrive in order, since their
// numbers come from counting alone.
void keepConfirmedTick(const ReplayFrame& frame, uint64_t hashAfter, bool roundEnded) {
    if (!keeper.file) return;
    if (keeper.ticks >= REPLAY_TICKS_MAX) {
        stopKeeping();
        return;
    }
    keeper.pending[keeper.pendingCount++] = frame;
    ++keeper.ticks;
    keeper.lastHash = hashAfter;
    if (roundEnded) keeper.pendingEnds.push_back(ReplayMark{keeper.ticks - 1, hashAfter});
    if (keeper.pendingCount == REPLAY_CHUNK_TICKS) flushChunk();
}

void keepTickDone(bool roundEnded) {
    if (!keeper.file || keeper.pendingCount == 0) return;
    // Hashed after every tick and not just at a chunk's end, because the match may stop at any
    // tick and its last, shorter chunk needs the hash of exactly that state.
    keeper.lastHash = matchStateHash();
    if (roundEnded) keeper.pendingEnds.push_back(ReplayMark{keeper.ticks - 1, keeper.lastHash});
    if (keeper.pendingCount == REPLAY_CHUNK_TICKS) flushChunk();
}

// May be called at any time and more than once: without an open file it does nothing. The waiting
// ticks go out before the file is closed, and the path is cleared last because an empty match's
// file is removed by it.
void stopKeeping() {
    if (!keeper.file) return;
    flushChunk();
    std::fclose(keeper.file);
    keeper.file = nullptr;
    // A match left before its first tick leaves nothing to watch.
    if (keeper.ticks == 0) std::remove(keeper.path.c_str());
    keeper.path.clear();
}

const std::string& keptMatchPath() { return keeper.path; }

// --- running a kept match again ---

SlotControllers replayControllers(const ReplayHeader& header) {
    // Human slots of every kind, keys, pad or network, become recorded ones that take their
    // intents from the file. CPU slots get the same kind of CPU again, since the file holds no
    // input for them.
    SlotControllers c;
    for (int i = 0; i < PLAYER_COUNT_MAX; ++i) {
        const uint8_t kind = i < REPLAY_SLOTS ? header.slots[i] : static_cast<uint8_t>(REPLAY_SLOT_NONE);
        if (kind == REPLAY_SLOT_CPU_CLASSIC)
            c.slots[i] = {CONTROL_CPU_CLASSIC, 0};
        else if (kind == REPLAY_SLOT_CPU_SMART)
            c.slots[i] = {CONTROL_CPU_SMART, 0};
        else if (kind == REPLAY_SLOT_NONE)
            c.slots[i] = {CONTROL_NONE, 0};
        else
            c.slots[i] = {CONTROL_RECORDED, static_cast<uint8_t>(i)};
    }
    return c;
}

bool replayBegin(ReplayRun& run, std::string& error, bool presented) {
    if (!applyRules(run.replay.header, error)) return false;
    freshMatch();
    // freshMatch carries over the generator as it stands now, so the recorded state has to be set
    // after it and before the round is made.
    gameRandomState.state = run.replay.header.seed;
    // The kept match's facts, whatever pictures this game has.
    listToFacts(run.replay.header.facts, assetFacts);
    if (presented)
        newRoundKeepingFacts();
    else
        matchNewRound();
    run.tick = 0;
    run.nextHash = run.nextEnd = 0;
    run.round = 1;
    run.differs = false;
    run.controllers = replayControllers(run.replay.header);
    run.snapshots.clear();
    return true;
}

bool replayStep(ReplayRun& run, bool presented, RoundEndSink roundEnded) {
    const Replay& r = run.replay;
    // The frames are tested as well as the tick count, because a replay read without unpacking has
    // ticks but no frames.
    if (run.tick >= r.ticks || run.tick >= r.frames.size()) return false;
    // Taken before the tick runs, so it holds the state in which that tick is still to come. The
    // size test keeps the list in order and without duplicates when a stretch is played again
    // after a jump back.
    if (run.tick % REPLAY_SNAPSHOT_TICKS == 0 && run.snapshots.size() == run.tick / REPLAY_SNAPSHOT_TICKS)
        run.snapshots.push_back(
            ReplayRun::Snapshot{run.tick, run.nextHash, run.nextEnd, run.round, run.controllers, liveMatch});

    const ReplayFrame& f = r.frames[run.tick];
    // A machine that left a network match hands its slots to the CPU.
    const uint8_t cpu = static_cast<uint8_t>(f.flags >> REPLAY_FLAG_CPU_SHIFT);
    for (int i = 0; i < REPLAY_SLOTS; ++i) {
        // Acts only on a change, a slot named by the frame and not yet forced, so the player is
        // turned into a CPU once and not at each tick.
        if (!(cpu & (1u << i)) || (forcedCpuSlots & (1u << i))) continue;
        forcedCpuSlots |= static_cast<uint8_t>(1u << i);
        run.controllers.slots[i] = cpuController(settings);
        if (i < activePlayerCount()) players[i].becomeCpu();
    }
    // A machine that came back takes its slots back (its players from the next round's start).
    for (int i = 0; i < REPLAY_SLOTS; ++i) {
        if ((cpu & (1u << i)) || !(forcedCpuSlots & (1u << i))) continue;
        forcedCpuSlots = static_cast<uint8_t>(forcedCpuSlots & ~(1u << i));
        run.controllers.slots[i] = replayControllers(r.header).slots[i];
    }
    InputSources sources;
    sources.recorded = f.intents;
    sources.nextRound = (f.flags & REPLAY_FLAG_NEXT_ROUND) != 0;
    inputFrame = inputFrameFrom(run.controllers, sources);

    const TickReport& report = reportedTick(presented);
    // From here t is the tick that has just run, while run.tick already names the next one.
    const uint32_t t = run.tick++;

    // What the file says of this tick: a round's end, a second's end.
    const bool endRecorded = run.nextEnd < r.roundEnds.size() && r.roundEnds[run.nextEnd].tick == t;
    const bool hashRecorded = run.nextHash < r.hashes.size() && r.hashes[run.nextHash].tick == t;
    // The state is hashed only on ticks where there is something to compare or report.
    if (report.roundEnded || endRecorded || hashRecorded) {
        const uint64_t hash = matchStateHash();
        // The runs part when a round ends in just one of them or when a recorded hash does not
        // match. The first such tick is kept; later ones say nothing new.
        if (!run.differs && (report.roundEnded != endRecorded || (endRecorded && r.roundEnds[run.nextEnd].hash != hash) ||
                             (hashRecorded && r.hashes[run.nextHash].hash != hash))) {
            run.differs = true;
            run.differsAt = t;
        }
        if (report.roundEnded && roundEnded) roundEnded(run.round, t, hash);
    }
    if (report.roundEnded) ++run.round;
    if (endRecorded) ++run.nextEnd;
    if (hashRecorded) ++run.nextHash;
    return true;
}

void replaySeek(ReplayRun& run, uint32_t target) {
    if (target > run.replay.ticks) target = run.replay.ticks;
    // A target a short way ahead is simply played up to. With snapshots every 500 ticks, a run at
    // 700 sent to 1600 takes the one at 1500, if it was already made, and plays 100 ticks;
    // otherwise it plays on from 700.
    if (target < run.tick || target - run.tick > REPLAY_SNAPSHOT_TICKS) {
        // The last snapshot at or before the target; later ones are taken again on the way.
        const ReplayRun::Snapshot* best = nullptr;
        for (const ReplayRun::Snapshot& s : run.snapshots)
            if (s.tick <= target) best = &s;
        // A snapshot behind the run is of use only for going back; on the way forward it would
        // repeat ticks already played.
        if (best && (target < run.tick || best->tick > run.tick)) {
            // The position in the hash and round-end lists goes back together with the match, or
            // later ticks would be compared with the wrong entries.
            run.tick = best->tick;
            run.nextHash = best->nextHash;
            run.nextEnd = best->nextEnd;
            run.round = best->round;
            run.controllers = best->controllers;
            liveMatch = best->match;
        }
    }
    // The ticks on the way are run without being presented; the picture is brought up to date
    // once, after the loop.
    while (run.tick < target && replayStep(run, false)) {
    }
    // The match as it now stands: its sheets, the whole window, the results
    // table of a round that is over.
    TickReport shown;
    shown.roundStarted = true;
    presentReport(shown);
    if (!roundActive) {
        int alive = -1, count = 0;
        for (int i = 0; i < activePlayerCount(); ++i)
            if (players[i].lives != 0) {
                alive = i;
                ++count;
            }
        // One player left alive is the winner; none or several give -1.
        writeScoreTable(count == 1 ? alive : -1);
    }
}

// Gives the tick to seek to so that the next round has just begun. If the round in play ends at
// tick 449, the search starts at 450; a next-round flag at 520 gives 521, as that tick itself must
// have run. Without a further round the replay's end is returned.
uint32_t replayNextRoundTick(const ReplayRun& run) {
    const Replay& r = run.replay;
    const uint32_t last = r.ticks < r.frames.size() ? r.ticks : static_cast<uint32_t>(r.frames.size());
    uint32_t from = run.tick;
    if (roundActive) {
        // The round in play ends where the file says; the next starts at the
        // first F2 after that.
        size_t e = run.nextEnd;
        while (e < r.roundEnds.size() && r.roundEnds[e].tick < run.tick) ++e;
        if (e == r.roundEnds.size()) return r.ticks;
        from = r.roundEnds[e].tick + 1;
    }
    for (uint32_t t = from; t < last; ++t)
        if (r.frames[t].flags & REPLAY_FLAG_NEXT_ROUND) return t + 1;
    return r.ticks;
}

namespace {

void printRoundEnd(int round, uint32_t tick, uint64_t hash) {
    std::printf("Runda %d: koniec w takcie %u, stan %016llx\n", round, static_cast<unsigned>(tick),
                static_cast<unsigned long long>(hash));
}

}  // namespace

// Runs the whole file without presenting it and gives 0 when every recorded hash and round end
// agreed, 1 at the first difference, 2 when the file cannot be read or its rules do not fit.
int checkReplayFile(const std::string& path) {
    ReplayRun run;
    std::string error;
    if (!readReplayFile(path, gameVersionText(), run.replay, error) || !replayBegin(run, error, false)) {
        std::printf("Nie mozna odczytac powtorki %s: %s\n", path.c_str(), error.c_str());
        return 2;
    }
    while (replayStep(run, false, printRoundEnd)) {
        if (run.differs) {
            std::printf("Niezgodne w takcie %u\n", static_cast<unsigned>(run.differsAt));
            return 1;
        }
    }
    std::printf("Zgodne\n");
    return 0;
}
