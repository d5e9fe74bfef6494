/*
 * Owns the live match and gives its parts global names. Each name is a reference into liveMatch,
 * so assigning another match to it changes what they all read without rebinding; inputFrame alone
 * is separate storage.
 */
#include "match/match.h"

#include "core/input.h"

Match liveMatch;
Settings& settings = liveMatch.rules;
InputFrame inputFrame = {};

// A reference to the whole array keeps its bounds, so sizeof tileMap still measures the full grid.
int32_t (&tileMap)[BOARD_ROWS][BOARD_COLS] = liveMatch.tileMap;
uint8_t (&dangerMap)[BOARD_ROWS][BOARD_COLS] = liveMatch.dangerMap;
uint16_t (&dangerCount)[BOARD_ROWS][BOARD_COLS] = liveMatch.dangerCount;
std::list<Bonus>& bonusList = liveMatch.bonuses;
BombList& bombList = liveMatch.bombs;
Player (&players)[PLAYER_COUNT_MAX] = liveMatch.players;
bool& roundActive = liveMatch.roundActive;
bool& lookSet2 = liveMatch.lookSet2;
bool& lookSet3 = liveMatch.lookSet3;
uint8_t& forcedCpuSlots = liveMatch.forcedCpuSlots;
RandomState& gameRandomState = liveMatch.random;
RandomState& demoRandomState = liveMatch.demoRandom;
bool& playingDemonstration = liveMatch.demonstration;
AssetFacts& assetFacts = liveMatch.facts;
CpuMemory& cpuMemory = liveMatch.cpu;
int (&cpuLevelOverride)[PLAYER_COUNT_MAX] = liveMatch.cpuLevels;
