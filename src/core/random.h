// The match's one source of chance. Every random choice of a match (board,
// bonuses, CPU decisions, which explosion sound plays) is gameRandom() % n,
// drawn only while a tick or a new round runs, so that a match is a pure
// function of its settings, its seed and its input frames.
#pragma once

#include <cstdint>

// PCG32 (O'Neill's permuted congruential generator, XSH RR variant): a 64-bit
// linear congruential state with a fixed odd increment, whose output is the
// state's high bits rotated by its top five bits. Same sequence on every
// machine and compiler.
struct RandomState {
    uint64_t state;
};

// The live match's generator (match/match.h).
extern RandomState& gameRandomState;
// Whether the live match is the menus' demonstration, and the generator it
// then draws from, so that nothing outside a game moves the game's sequence.
extern bool& playingDemonstration;
extern RandomState& demoRandomState;

// The generator the live match draws from now: the demonstration's or the game's.
RandomState& drawingRandom();

// Starts the game's sequence anew from a seed; the live match draws from it
// from here on (a demonstration goes on from its own when the menus run it).
void seedGameRandom(uint64_t seed);

// The next number, 0 .. 2^31 - 1. Goes through gameRandomSource when a test
// has put its own function there.
int gameRandom();

// Tests may replace the generator with a function of their own (nullptr
// brings the generator back).
extern int (*gameRandomSource)();
