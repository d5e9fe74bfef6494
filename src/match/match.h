// A match as one value: everything a tick reads and writes (its rules and
// the CPU players' memory included), and nothing else. Copying one is a plain copy of values (the bombs and flames name
// their players by slot, the bombs on a cell are chained by slot), so a match
// can be saved, put back and run again, and several can live in one process.
// The game plays the one live match; the names of core/state.h (tileMap,
// players, bombList, ...) are its parts.
#pragma once

#include <cstdint>
#include <list>

#include "core/facts.h"
#include "core/random.h"
#include "core/settings.h"
#include "core/sheets.h"
#include "entities/bomb.h"
#include "entities/bonus.h"
#include "players/player.h"
#include "players/smart_cpu.h"

struct Match {
    // The rules it runs by (core/settings.h).
    Settings rules = defaultSettings();
    int32_t tileMap[BOARD_ROWS][BOARD_COLS] = {};
    uint8_t dangerMap[BOARD_ROWS][BOARD_COLS] = {};
    uint16_t dangerCount[BOARD_ROWS][BOARD_COLS] = {};
    std::list<Bonus> bonuses;
    BombList bombs;
    Player players[PLAYER_COUNT_MAX] = {Player(32, 32), Player(576, 32), Player(32, 412),
                                        Player(576, 412)};
    bool roundActive = false;
    bool lookSet2 = false;
    bool lookSet3 = false;
    // Played as the menus' demonstration, the round is watched for a stand:
    // its ticks since all lives together or the blocks on the board last
    // changed, and those it saw then (-1 before the first look). A new round
    // starts them again.
    int32_t standstillTicks = 0;
    int32_t standstillLives = -1;
    int32_t standstillBlocks = -1;
    // Slots that stay CPU players whatever the settings say (core/input.h).
    uint8_t forcedCpuSlots = 0;
    // Each slot's CPU level where it is not the rules' one (-1: the rules'):
    // mixed levels for the statistics tool and the tests.
    int cpuLevels[PLAYER_COUNT_MAX] = {-1, -1, -1, -1};
    // The match's one source of chance (core/random.h).
    RandomState random = {0x853c49e6748fea9bULL};
    // Played behind the menus as their demonstration: it then draws from a
    // generator of its own, so that what the demonstration does never moves
    // the sequence the next game starts from.
    bool demonstration = false;
    RandomState demoRandom = {0x5851f42d4c957f2dULL};
    // What the smart CPU players remember from tick to tick.
    CpuMemory cpu = {};
    // What its pictures and sounds decide, taken at the start of each round.
    AssetFacts facts = DEFAULT_ASSET_FACTS;
};

// The round's flags and numbers, walked by the state hash.
inline constexpr bool Match::* ROUND_FLAG_FIELDS[] = {&Match::roundActive, &Match::lookSet2, &Match::lookSet3,
                                                      &Match::demonstration};
inline constexpr int32_t Match::* ROUND_INT_FIELDS[] = {&Match::standstillTicks, &Match::standstillLives,
                                                        &Match::standstillBlocks};

// The match the game plays and shows: behind the menus, their demonstration.
extern Match liveMatch;
