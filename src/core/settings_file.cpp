// The bytes of the settings file "config" to and from the settings.
#include "core/settings_file.h"

#include "core/bindings.h"
#include "core/keymap.h"
#include "core/limits.h"
#include "core/settings.h"

namespace {

constexpr int KEY_FIELDS = PLAYER_COUNT_MAX * KEYS_PER_PLAYER;  // 20
constexpr int FIELD_COUNT = CONFIG_SIZE / 4;                    // 37
constexpr int AUDIO_FIELD = FIELD_COUNT - 1;
static_assert(AUDIO_FIELD - KEY_FIELDS == MATCH_SETTING_COUNT, "the file holds every match setting");

// The file's fields in order: 20 key codes, then the 16 numeric settings,
// then the sound switch, which the file keeps as 1 (on) or 0 (off) in `audio`.
int32_t& configField(Settings& s, int32_t& audio, int index) {
    if (index < KEY_FIELDS) return s.keyBindings.keys[index / KEYS_PER_PLAYER][index % KEYS_PER_PLAYER];
    if (index == AUDIO_FIELD) return audio;
    return s.*MATCH_SETTINGS[index - KEY_FIELDS];
}

int32_t clampTo(int32_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

void sanitizeSettings() {
    for (int p = 0; p < PLAYER_COUNT_MAX; ++p)
        for (int k = 0; k < KEYS_PER_PLAYER; ++k) {
            int32_t& code = settings.keyBindings.keys[p][k];
            // A key or a pad input (core/bindings.h); anything else is the default key.
            if (!isBindingCode(code)) code = DEFAULT_KEY_BINDINGS.keys[p][k];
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
    // A file of 140 bytes has no level: the default stands. An unknown one is classic.
    if (settings.cpuLevel < 0 || settings.cpuLevel >= CPU_LEVEL_COUNT) settings.cpuLevel = CPU_LEVEL_CLASSIC;
}

namespace {

// The key fields are read over their stored form, so that a field cut short
// keeps the stored form's other bytes.
void keysAsStored(bool stored) {
    for (auto& player : settings.keyBindings.keys)
        for (int32_t& code : player) code = stored ? bindingForFile(code) : bindingFromFile(code);
}

}  // namespace

void parseConfig(const uint8_t* data, size_t size) {
    // A file without the switch (from before it was kept) leaves the sound on.
    int32_t audio = AUDIO_ON;
    keysAsStored(true);
    for (int i = 0; i < FIELD_COUNT; ++i) {
        size_t offset = static_cast<size_t>(i) * 4;
        if (offset >= size) break;
        size_t avail = size - offset < 4 ? size - offset : 4;
        // A field cut short takes the bytes that are there as its low-order
        // bytes and keeps the rest of its current value; reading ends there.
        int32_t& field = configField(settings, audio, i);
        uint32_t value = static_cast<uint32_t>(field);
        for (size_t b = 0; b < avail; ++b) {
            value &= ~(0xFFu << (8 * b));
            value |= static_cast<uint32_t>(data[offset + b]) << (8 * b);
        }
        field = static_cast<int32_t>(value);
        if (avail < 4) break;
    }
    keysAsStored(false);
    // Off only when the file holds the whole switch and it says so; a
    // shorter file, or any other value, leaves the sound on.
    settings.audioEnabled = !(size >= static_cast<size_t>(CONFIG_SIZE) && audio == AUDIO_OFF);
    sanitizeSettings();
}

void serializeConfig(uint8_t out[CONFIG_SIZE]) {
    int32_t audio = settings.audioEnabled ? AUDIO_ON : AUDIO_OFF;
    for (int i = 0; i < FIELD_COUNT; ++i) {
        int32_t field = configField(settings, audio, i);
        if (i < KEY_FIELDS) field = bindingForFile(field);
        uint32_t value = static_cast<uint32_t>(field);
        for (int b = 0; b < 4; ++b) out[i * 4 + b] = static_cast<uint8_t>(value >> (8 * b));
    }
}
