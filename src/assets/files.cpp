#include "assets/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

long long assetBytesLoaded = 0;

namespace {

uint32_t readLE(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

long long magnitude(long long v) { return v < 0 ? -v : v; }

}  // namespace

std::FILE* openRegularFile(const char* path, long long* sizeOut) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* f = fdopen(fd, "rb");
    if (!f) {
        close(fd);
        return nullptr;
    }
    if (sizeOut) *sizeOut = static_cast<long long>(st.st_size);
    return f;
}

SDL_RWops* streamOfFile(std::FILE* f) {
    SDL_RWops* rw = SDL_RWFromFP(f, SDL_TRUE);
    if (!rw) std::fclose(f);
    return rw;
}

bool readBitmapHeader(const uint8_t* data, size_t size, BitmapHeader& out) {
    // File header: "BM", file size, two reserved words, pixel offset (14
    // bytes); then the info header, whose first field is its own size.
    if (size < 18 || data[0] != 'B' || data[1] != 'M') return false;
    const uint32_t infoSize = readLE(data + 14, 4);
    if (infoSize == 12) {
        // The oldest header: unsigned 16-bit sides.
        if (size < 22) return false;
        out.width = readLE(data + 18, 2);
        out.height = readLE(data + 20, 2);
        return true;
    }
    // Every later header: signed 32-bit sides (SDL reads them so whatever the
    // header's size says).
    if (size < 26) return false;
    out.width = static_cast<int32_t>(readLE(data + 18, 4));
    out.height = static_cast<int32_t>(readLE(data + 22, 4));
    return true;
}

bool bitmapSizeAllowed(const BitmapHeader& header, int maxSide, long long maxBytes) {
    const long long w = magnitude(header.width);
    const long long h = magnitude(header.height);
    if (w > maxSide || h > maxSide) return false;
    return w * h * 4 <= maxBytes;
}

SDL_Surface* loadBitmapWithin(const char* path, int maxSide, long long maxBytes) {
    std::FILE* f = openRegularFile(path);
    if (!f) return nullptr;
    uint8_t bytes[BITMAP_HEADER_BYTES];
    const size_t got = std::fread(bytes, 1, sizeof bytes, f);
    BitmapHeader header;
    if (!readBitmapHeader(bytes, got, header) || !bitmapSizeAllowed(header, maxSide, maxBytes) ||
        std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return nullptr;
    }
    SDL_RWops* rw = streamOfFile(f);
    if (!rw) return nullptr;
    SDL_Surface* s = SDL_LoadBMP_RW(rw, 1);
    // The header was read here and again by SDL; should they ever disagree,
    // what SDL made is measured too.
    if (s && (s->w > maxSide || s->h > maxSide ||
              static_cast<long long>(s->w) * s->h * 4 > maxBytes)) {
        SDL_FreeSurface(s);
        return nullptr;
    }
    return s;
}
