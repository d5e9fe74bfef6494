// The settings file "config": the 140 bytes of the original layout, then the
// CPU level and the sound switch as one more 32-bit value each (148 bytes in
// all). Readers that take only the first 140 or 144 bytes still read the rest
// right.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int CONFIG_SIZE = 148;
// The sound switch's values in the file.
constexpr int32_t AUDIO_OFF = 0;
constexpr int32_t AUDIO_ON = 1;
extern const char* CONFIG_PATH;  // "config", relative to the working directory

void loadConfig();
void saveConfig();

// Reads settings from a buffer of the file's bytes (a short buffer sets a
// prefix) and brings the values into range.
void parseConfig(const uint8_t* data, size_t size);
// The CONFIG_SIZE bytes of the current settings.
void serializeConfig(uint8_t out[CONFIG_SIZE]);
// Brings settings into the ranges the game relies on.
void sanitizeSettings();
