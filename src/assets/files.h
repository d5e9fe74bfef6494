// Opening the game's files, and the limits that keep what a picture or sound
// file asks for in memory bounded whatever its header says.
#pragma once

#include <SDL/SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

// A picture: at most 8192 pixels a side and 64 MB once converted to the
// window's 32-bit format (a 4096 x 4096 sheet); the game's largest is 448
// pixels high. The window icon: at most 256 x 256 (bigger ones upset the
// display server, and an icon is never drawn larger).
constexpr int IMAGE_MAX_SIDE = 8192;
constexpr long long IMAGE_MAX_BYTES = 64LL << 20;
constexpr int ICON_MAX_SIDE = 256;
// A sound: at most 60 seconds once converted (5.3 MB at 44100 Hz, 16-bit
// mono), from a file of at most 32 MB (60 s of 96 kHz stereo 16-bit is 23 MB).
constexpr int SOUND_MAX_SECONDS = 60;
constexpr long long SOUND_FILE_MAX_BYTES = 32LL << 20;
// Everything loaded at start-up together: 512 MB (the game's own assets take
// under 3 MB).
constexpr long long ASSETS_MAX_BYTES = 512LL << 20;
// Members of one numbered series ("gfx/platform%d.bmp" and the like).
constexpr int SERIES_MAX = 100;

// Bytes held by the pictures and sounds loaded so far; a file that would take
// the sum past ASSETS_MAX_BYTES is refused. releaseAssets starts it afresh.
extern long long assetBytesLoaded;

// Opens a file for reading only when it is a regular file (a link to one will
// do). A FIFO, a device, a socket or a folder counts as missing, and the test
// never waits on it. sizeOut, when given, gets the file's size.
std::FILE* openRegularFile(const char* path, long long* sizeOut = nullptr);

// An SDL stream that reads f and closes it when the stream is closed; when no
// stream can be made, f is closed here and the result is null.
SDL_RWops* streamOfFile(std::FILE* f);

// What a bitmap's headers declare.
struct BitmapHeader {
    long long width;   // as declared; the loader takes a negative height as top-down
    long long height;
};

// Reads the file and info headers at the start of a Windows bitmap (the first
// BITMAP_HEADER_BYTES bytes, or fewer for a short file). False when they are
// not there or not a bitmap's.
constexpr size_t BITMAP_HEADER_BYTES = 26;
bool readBitmapHeader(const uint8_t* data, size_t size, BitmapHeader& out);

// True when a picture of these declared dimensions stays within maxSide
// pixels a side and maxBytes at 32 bits per pixel.
bool bitmapSizeAllowed(const BitmapHeader& header, int maxSide, long long maxBytes);

// Loads a bitmap as SDL reads it (not converted), after checking that it is a
// regular file whose header declares a picture within the limits; null
// otherwise, exactly as for a file that cannot be read.
SDL_Surface* loadBitmapWithin(const char* path, int maxSide, long long maxBytes);
