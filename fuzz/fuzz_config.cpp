// Arbitrary "config" bytes: the loader must keep every setting in range.
#include <cstdint>
#include <cstdlib>

#include "assets/config.h"
#include "core/bindings.h"
#include "core/limits.h"
#include "core/state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    settings = defaultSettings();
    parseConfig(data, size);
    const Settings& s = settings;
    bool ok = s.playerCount >= 2 && s.playerCount <= 4 && s.cpuPlayerCount >= 0 &&
              s.cpuPlayerCount <= s.playerCount && s.bombCount >= 1 && s.bombCount <= MAX_BOMB_COUNT &&
              s.bombPower >= 1 && s.bombPower <= MAX_BOMB_POWER && s.moveSpeed >= 1 &&
              s.moveSpeed <= MAX_MOVE_SPEED && s.lives >= 1 && s.lives <= MAX_LIVES &&
              s.bonusChance >= 0 && s.bonusChance <= 100 && s.fuseTicks >= 0 &&
              s.fuseTicks <= MAX_DURATION_TICKS && s.cpuLevel >= 0 && s.cpuLevel < CPU_LEVEL_COUNT;
    for (int p = 0; p < 4; ++p)
        for (int k = 0; k < 5; ++k)
            ok = ok && isBindingCode(s.keyBindings.keys[p][k]);  // a key or a pad input
    // A file too short to hold the sound switch leaves the sound on.
    ok = ok && (size >= CONFIG_SIZE || s.audioEnabled);
    if (!ok) std::abort();
    // What is written reads back as the same settings.
    uint8_t out[CONFIG_SIZE];
    serializeConfig(out);
    parseConfig(out, sizeof out);
    uint8_t again[CONFIG_SIZE];
    serializeConfig(again);
    for (int i = 0; i < CONFIG_SIZE; ++i)
        if (out[i] != again[i]) std::abort();
    return 0;
}
