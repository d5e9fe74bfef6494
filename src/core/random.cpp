/*
 * Draws the match's random numbers from one of two generator states, chosen anew at each draw,
 * unless a replacement function is set.
 */
#include "core/random.h"

namespace {

constexpr uint64_t PCG_MULTIPLIER = 6364136223846793005ULL;
constexpr uint64_t PCG_INCREMENT = 1442695040888963407ULL;

uint32_t pcgNext(RandomState& r) {
    const uint64_t old = r.state;
    r.state = old * PCG_MULTIPLIER + PCG_INCREMENT;
    const uint32_t xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    const uint32_t rot = static_cast<uint32_t>(old >> 59u);
    // The mask matters when rot is 0: a shift by 32 would be undefined, while 32 & 31 gives 0.
    return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

}  // namespace

int (*gameRandomSource)() = nullptr;

RandomState& drawingRandom() {
    return playingDemonstration ? demoRandomState : gameRandomState;
}

void seedGameRandom(uint64_t seed) {
    playingDemonstration = false;
    gameRandomState.state = 0;
    // This step and the one below mix the seed in before the first draw.
    pcgNext(gameRandomState);
    gameRandomState.state += seed;
    pcgNext(gameRandomState);
}

int gameRandom() {
    if (gameRandomSource) return gameRandomSource();
    return static_cast<int>(pcgNext(drawingRandom()) >> 1);
}
