#include "assets/config.h"

#include <cstdio>

#include "core/limits.h"
#include "core/state.h"

const char* CONFIG_PATH = "config";

namespace {

constexpr int KEY_FIELDS = PLAYER_COUNT_MAX * KEYS_PER_PLAYER;  // 20
constexpr int FIELD_COUNT = CONFIG_SIZE / 4;                    // 35

// The file's fields in order: 20 key codes, then the 15 numeric settings.
int32_t& configField(Settings& s, int index) {
    if (index < KEY_FIELDS) return s.keyBindings.keys[index / KEYS_PER_PLAYER][index % KEYS_PER_PLAYER];
    int32_t* rest[FIELD_COUNT - KEY_FIELDS] = {
        &s.bombCount,     &s.bombPower,      &s.fuseTicks,    &s.moveSpeed,    &s.lives,
        &s.bonusChance,   &s.autofireTicks,  &s.ghostModeTicks, &s.noBombsTicks, &s.keySwapTicks,
        &s.playerCount,   &s.cpuPlayerCount, &s.tileSet,      &s.playerSet,    &s.bonusSet,
    };
    return *rest[index - KEY_FIELDS];
}

int32_t clampTo(int32_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

void sanitizeSettings() {
    for (int p = 0; p < PLAYER_COUNT_MAX; ++p)
        for (int k = 0; k < KEYS_PER_PLAYER; ++k) {
            int32_t& code = settings.keyBindings.keys[p][k];
            if (code < 1 || code >= SDLK_LAST) code = DEFAULT_KEY_BINDINGS.keys[p][k];
        }
    // The options page's own bounds; the upper caps (core/limits.h) are far
    // beyond any real game and keep ticks bounded and arithmetic in range.
    for (const SettingBounds& b : BOUNDED_SETTINGS)
        settings.*b.field = clampTo(settings.*b.field, b.low, b.high);
    settings.playerCount = clampTo(settings.playerCount, 2, PLAYER_COUNT_MAX);
    settings.cpuPlayerCount = clampTo(settings.cpuPlayerCount, 0, settings.playerCount);
    // The upper ends of the set indices are known only once the sheets are
    // loaded (fitSetIndices); here they are only kept off negative values.
    if (settings.tileSet < 0) settings.tileSet = 0;
    if (settings.playerSet < 0) settings.playerSet = 0;
    if (settings.bonusSet < 0) settings.bonusSet = 0;
}

void parseConfig(const uint8_t* data, size_t size) {
    for (int i = 0; i < FIELD_COUNT; ++i) {
        size_t offset = static_cast<size_t>(i) * 4;
        if (offset >= size) break;
        size_t avail = size - offset < 4 ? size - offset : 4;
        // A field cut short takes the bytes that are there as its low-order
        // bytes and keeps the rest of its current value; reading ends there.
        int32_t& field = configField(settings, i);
        uint32_t value = static_cast<uint32_t>(field);
        for (size_t b = 0; b < avail; ++b) {
            value &= ~(0xFFu << (8 * b));
            value |= static_cast<uint32_t>(data[offset + b]) << (8 * b);
        }
        field = static_cast<int32_t>(value);
        if (avail < 4) break;
    }
    sanitizeSettings();
}

void serializeConfig(uint8_t out[CONFIG_SIZE]) {
    for (int i = 0; i < FIELD_COUNT; ++i) {
        uint32_t value = static_cast<uint32_t>(configField(settings, i));
        for (int b = 0; b < 4; ++b) out[i * 4 + b] = static_cast<uint8_t>(value >> (8 * b));
    }
}

void loadConfig() {
    std::FILE* f = std::fopen(CONFIG_PATH, "rb");
    if (!f) return;  // no file: the defaults stand
    uint8_t data[CONFIG_SIZE];
    size_t got = 0;
    while (got < sizeof data) {
        size_t n = std::fread(data + got, 1, sizeof data - got, f);
        if (n == 0) break;
        got += n;
    }
    std::fclose(f);
    parseConfig(data, got);
}

void saveConfig() {
    // Written beside the old file and renamed over it, so a failed write
    // never leaves a broken "config" behind.
    char tmpPath[512];
    int len = std::snprintf(tmpPath, sizeof tmpPath, "%s.tmp", CONFIG_PATH);
    if (len < 0 || static_cast<size_t>(len) >= sizeof tmpPath) return;

    uint8_t data[CONFIG_SIZE];
    serializeConfig(data);

    std::FILE* f = std::fopen(tmpPath, "wb");
    if (!f) return;
    bool ok = std::fwrite(data, 1, sizeof data, f) == sizeof data;
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(tmpPath, CONFIG_PATH) != 0) std::remove(tmpPath);
}
