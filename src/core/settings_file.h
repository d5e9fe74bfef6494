// The bytes of the settings file "config": the 140 bytes of the original
// layout (20 key codes, then the match's settings), then the CPU level and the
// sound switch as one more 32-bit value each (148 bytes in all), every value
// a little-endian signed 32-bit number. Reading and writing the file itself
// is assets/config.h's.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int CONFIG_SIZE = 148;
// The sound switch's values in the file.
constexpr int32_t AUDIO_OFF = 0;
constexpr int32_t AUDIO_ON = 1;

// Reads settings from a buffer of the file's bytes (a short buffer sets a
// prefix) and brings the values into range.
void parseConfig(const uint8_t* data, size_t size);
// The CONFIG_SIZE bytes of the current settings.
void serializeConfig(uint8_t out[CONFIG_SIZE]);
// Brings settings into the ranges the game relies on.
void sanitizeSettings();
