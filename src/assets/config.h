// The settings file "config": the 140 bytes of the original layout, then the
// CPU level and the sound switch as one more 32-bit value each (148 bytes in
// all). Readers that take only the first 140 or 144 bytes still read the rest
// right.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "core/settings_file.h"  // the bytes of the file

extern const char* CONFIG_PATH;  // "config", relative to the working directory

// Reads "config" (first removing the stale new files of saves that never
// finished, see removeStaleConfigTemps).
void loadConfig();
void saveConfig();

// A save writes "config.XXXXXX" (six letters or digits) beside the file and
// renames it over the file. One killed half-way leaves it behind; at start
// the game removes such files of its own (regular files of this user's)
// once they are older than CONFIG_TEMP_STALE_SECONDS, so that a save still
// under way in another game is left alone.
constexpr int CONFIG_TEMP_SUFFIX_CHARS = 6;
constexpr long CONFIG_TEMP_STALE_SECONDS = 600;
// Whether `name` is a save's new file for the settings file named `base`.
bool isConfigTempName(const std::string& name, const std::string& base);
// Removes the stale new files beside the settings file (where its links end).
void removeStaleConfigTemps(time_t now);
