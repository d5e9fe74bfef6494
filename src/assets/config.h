// The 140-byte settings file "config".
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int CONFIG_SIZE = 140;
extern const char* CONFIG_PATH;  // "config", relative to the working directory

void loadConfig();
void saveConfig();

// Reads settings from a buffer of the file's bytes (a short buffer sets a
// prefix) and brings the values into range.
void parseConfig(const uint8_t* data, size_t size);
// The 140 bytes of the current settings.
void serializeConfig(uint8_t out[CONFIG_SIZE]);
// Brings settings into the ranges the game relies on.
void sanitizeSettings();
