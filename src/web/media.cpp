// The page's readers of pictures and sounds: streams over open files, Windows
// bitmaps, WAV files, the conversion of sounds to the device's format and the
// mixing of samples. The browser's SDL has none of these (its bitmap loader
// hands the file to the browser's image decoder, which needs every picture
// decoded ahead of the start), so the page reads them as the native library
// does.
#include <SDL/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// fseek tells only success or failure, while a stream's seek must give the new place, so ftell
// supplies it. The FILE* in hidden.unknown.data1 is put there by SDL_RWFromFP.
long stdioSeek(SDL_RWops* rw, long offset, int whence) {
    FILE* f = static_cast<FILE*>(rw->hidden.unknown.data1);
    if (std::fseek(f, offset, whence) != 0) return -1;
    return std::ftell(f);
}

size_t stdioRead(SDL_RWops* rw, void* ptr, size_t size, size_t count) {
    return std::fread(ptr, size, count, static_cast<FILE*>(rw->hidden.unknown.data1));
}

size_t stdioWrite(SDL_RWops* rw, const void* ptr, size_t size, size_t count) {
    return std::fwrite(ptr, size, count, static_cast<FILE*>(rw->hidden.unknown.data1));
}

// The stream closes its file when it was asked to (type 1), as SDL_RWFromFP's
// autoclose.
int stdioClose(SDL_RWops* rw) {
    if (rw->type == 1) std::fclose(static_cast<FILE*>(rw->hidden.unknown.data1));
    std::free(rw);
    return 0;
}

// Streams over memory: hidden.mem's base, here and stop.
long memSeek(SDL_RWops* rw, long offset, int whence) {
    Uint8* base = rw->hidden.mem.base;
    Uint8* at = whence == SEEK_SET ? base + offset
              : whence == SEEK_CUR ? rw->hidden.mem.here + offset
                                   : rw->hidden.mem.stop + offset;
    // A place equal to stop is allowed: it is the end, where the next read gives 0. A refused seek
    // leaves here where it was.
    if (at < base || at > rw->hidden.mem.stop) return -1;
    rw->hidden.mem.here = at;
    return static_cast<long>(at - base);
}

size_t memRead(SDL_RWops* rw, void* ptr, size_t size, size_t count) {
    if (!size) return 0;
    const size_t left = static_cast<size_t>(rw->hidden.mem.stop - rw->hidden.mem.here);
    // Only whole items are copied: with 10 bytes left and items of 4, at most 2 are read and the
    // last 2 bytes stay. Dividing what is left, rather than multiplying count by size, cannot
    // overflow; it is also why a size of 0 returns early.
    const size_t n = count < left / size ? count : left / size;
    std::memcpy(ptr, rw->hidden.mem.here, n * size);
    rw->hidden.mem.here += n * size;
    return n;
}

size_t memNoWrite(SDL_RWops*, const void*, size_t, size_t) { return 0; }

// Frees the record only; the memory it reads belongs to whoever passed it in.
int memClose(SDL_RWops* rw) {
    std::free(rw);
    return 0;
}

// Rewinds first, so a stream already partly read still gives its whole contents. Items of one byte
// make `got` a byte count, which keeps a short last chunk. The result tells only whether the
// rewind worked.
bool readAll(SDL_RWops* rw, std::vector<Uint8>& out) {
    if (rw->seek(rw, 0, SEEK_SET) < 0) return false;
    Uint8 chunk[4096];
    size_t got;
    while ((got = rw->read(rw, chunk, 1, sizeof chunk)) > 0) out.insert(out.end(), chunk, chunk + got);
    return true;
}

// Puts a little-endian number together from its top byte down, whatever the alignment: bytes 28 01
// (hex) give 1, then 0x128 = 296. The caller must have checked that p has that many bytes.
Uint32 le(const Uint8* p, int bytes) {
    Uint32 v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// A bitmap of 24 or 32 bits a pixel, uncompressed (or 32-bit with bit
// fields), rows bottom-up or top-down, into a 32-bit surface.
SDL_Surface* decodeBitmap(const std::vector<Uint8>& d) {
    // 54 bytes are the 14-byte file header and the 40-byte info header, so the fixed fields below
    // can be read without further checks.
    if (d.size() < 54 || d[0] != 'B' || d[1] != 'M') return nullptr;
    const Uint32 offset = le(&d[10], 4);
    const Uint32 infoSize = le(&d[14], 4);
    if (infoSize < 40) return nullptr;
    const int w = static_cast<Sint32>(le(&d[18], 4));
    int h = static_cast<Sint32>(le(&d[22], 4));
    const int bits = static_cast<int>(le(&d[28], 2));
    const Uint32 compression = le(&d[30], 4);
    // A negative height marks rows stored from the top down; the sign is dropped once noted.
    const bool topDown = h < 0;
    if (topDown) h = -h;
    if (w <= 0 || h <= 0 || w > 65535 || h > 65535) return nullptr;
    if (bits != 24 && bits != 32) return nullptr;
    if (compression != 0 && !(compression == 3 && bits == 32)) return nullptr;
    Uint32 rmask = 0x00FF0000, gmask = 0x0000FF00, bmask = 0x000000FF;
    // With bit fields the three colour masks follow the 40 header bytes, at 54, 58 and 62, hence
    // the need for 66 bytes.
    if (compression == 3) {
        if (d.size() < 66) return nullptr;
        rmask = le(&d[54], 4), gmask = le(&d[58], 4), bmask = le(&d[62], 4);
    }
    // Rows in the file are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes and
    // are stored in 16.
    const size_t rowBytes = (static_cast<size_t>(w) * (bits / 8) + 3) & ~size_t(3);
    // Makes sure that all h rows lie inside the data before any is copied. The division avoids an
    // overflowing product, and rowBytes is not 0 because w is at least 1.
    if (offset > d.size() || (d.size() - offset) / rowBytes < static_cast<size_t>(h)) return nullptr;
    SDL_Surface* s = SDL_CreateRGBSurface(0, w, h, bits, rmask, gmask, bmask, 0);
    if (!s) return nullptr;
    for (int row = 0; row < h; ++row) {
        // In a bottom-up picture of 3 rows, surface row 0 comes from file row 2. The file's row
        // length and the surface's pitch are stepped separately, and the padding is not copied.
        const Uint8* from = &d[offset + rowBytes * static_cast<size_t>(topDown ? row : h - 1 - row)];
        std::memcpy(static_cast<Uint8*>(s->pixels) + row * s->pitch, from, static_cast<size_t>(w) * (bits / 8));
    }
    return s;
}

// The low byte of an SDL audio format is its sample size in bits.
int bytesPerSample(SDL_AudioFormat format) { return (format & 0xFF) / 8; }

// One sample of a clip as a signed 16-bit value.
int sampleAt(const Uint8* p, SDL_AudioFormat format) {
    // 8-bit samples are widened to the 16-bit range, the unsigned ones centred first: 0 becomes
    // -32768, 128 becomes 0 and 255 becomes 32512.
    switch (format) {
    case AUDIO_U8: return (p[0] - 128) << 8;
    case AUDIO_S8: return static_cast<Sint8>(p[0]) << 8;
    case AUDIO_S16LSB: return static_cast<Sint16>(p[0] | p[1] << 8);
    case AUDIO_U16LSB: return (p[0] | p[1] << 8) - 32768;
    default: return 0;
    }
}

}  // namespace

extern "C" {

SDL_RWops* SDL_AllocRW(void) { return static_cast<SDL_RWops*>(std::calloc(1, sizeof(SDL_RWops))); }

void SDL_FreeRW(SDL_RWops* rw) { std::free(rw); }

// On a null result the file has not been closed, whatever autoclose says, and still belongs to the
// caller; SDL_RWFromFile relies on this.
SDL_RWops* SDL_RWFromFP(void* fp, SDL_bool autoclose) {
    if (!fp) return nullptr;
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) return nullptr;
    rw->seek = stdioSeek;
    rw->read = stdioRead;
    rw->write = stdioWrite;
    rw->close = stdioClose;
    rw->type = autoclose ? 1 : 0;
    rw->hidden.unknown.data1 = fp;
    return rw;
}

SDL_RWops* SDL_RWFromConstMem(const void* mem, int size) {
    if (!mem || size < 0) return nullptr;
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) return nullptr;
    rw->seek = memSeek;
    rw->read = memRead;
    rw->write = memNoWrite;
    rw->close = memClose;
    // The memory is not copied, so it must outlive the stream. Casting const away does no harm
    // because memNoWrite stores nothing.
    rw->hidden.mem.base = static_cast<Uint8*>(const_cast<void*>(mem));
    rw->hidden.mem.here = rw->hidden.mem.base;
    rw->hidden.mem.stop = rw->hidden.mem.base + size;
    return rw;
}

SDL_RWops* SDL_RWFromFile(const char* path, const char* mode) {
    FILE* f = std::fopen(path, mode);
    SDL_RWops* rw = SDL_RWFromFP(f, SDL_TRUE);
    if (!rw && f) std::fclose(f);
    return rw;
}

SDL_Surface* SDL_LoadBMP_RW(SDL_RWops* rw, int freesrc) {
    if (!rw) return nullptr;
    std::vector<Uint8> data;
    const bool read = readAll(rw, data);
    // The stream can go before decoding, since decodeBitmap works on the copy; it is closed after
    // a failed read too.
    if (freesrc) rw->close(rw);
    return read ? decodeBitmap(data) : nullptr;
}

// PCM WAV files: 8 or 16 bits, any rate, one or two channels.
SDL_AudioSpec* SDL_LoadWAV_RW(SDL_RWops* rw, int freesrc, SDL_AudioSpec* spec, Uint8** buf, Uint32* len) {
    if (!rw) return nullptr;
    std::vector<Uint8> d;
    const bool read = readAll(rw, d);
    if (freesrc) rw->close(rw);
    if (!read || d.size() < 12 || std::memcmp(&d[0], "RIFF", 4) != 0 || std::memcmp(&d[8], "WAVE", 4) != 0)
        return nullptr;
    bool haveFormat = false;
    int channels = 0, rate = 0, bits = 0;
    // Walks the chunks, each a 4-byte name and a 4-byte size before its body. The condition keeps
    // that header inside the data, so `avail` cannot wrap below 0.
    for (size_t at = 12; at + 8 <= d.size();) {
        const Uint32 size = le(&d[at + 4], 4);
        const size_t body = at + 8;
        const size_t avail = d.size() - body;
        if (std::memcmp(&d[at], "fmt ", 4) == 0) {
            // Format tag 1 is plain PCM; the fields read here take up the first 16 bytes of the
            // chunk.
            if (size < 16 || avail < 16 || le(&d[body], 2) != 1) return nullptr;
            channels = static_cast<int>(le(&d[body + 2], 2));
            rate = static_cast<int>(le(&d[body + 4], 4));
            bits = static_cast<int>(le(&d[body + 14], 2));
            haveFormat = true;
        } else if (std::memcmp(&d[at], "data", 4) == 0) {
            if (!haveFormat || channels < 1 || channels > 2 || rate <= 0 || (bits != 8 && bits != 16))
                return nullptr;
            // A data chunk that claims more than the file holds keeps what is there.
            size_t n = size < avail ? size : avail;
            const size_t frame = static_cast<size_t>(channels) * (bits / 8);
            // Drops an incomplete last frame: 10 bytes of 16-bit stereo, at 4 bytes a frame,
            // become 8.
            n -= n % frame;
            std::memset(spec, 0, sizeof *spec);
            spec->freq = rate;
            spec->format = bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
            spec->channels = static_cast<Uint8>(channels);
            spec->samples = 4096;
            *buf = static_cast<Uint8*>(std::malloc(n ? n : 1));
            if (!*buf) return nullptr;
            std::memcpy(*buf, &d[body], n);
            *len = static_cast<Uint32>(n);
            return spec;
        }
        // Chunks start at even places, so an odd body is followed by a pad byte: a body of 5 bytes
        // at 20 puts the next chunk at 26.
        at = body + size + (size & 1);
    }
    return nullptr;
}

// Must stay paired with the malloc in SDL_LoadWAV_RW.
void SDL_FreeWAV(Uint8* buf) { std::free(buf); }

// The conversion is worked out here and carried out by SDL_ConvertAudio in
// one step: to signed 16-bit, channels mixed down or doubled, the rate
// stepped through. The record keeps the two formats and the rate step.
int SDL_BuildAudioCVT(SDL_AudioCVT* cvt, SDL_AudioFormat srcFormat, Uint8 srcChannels, int srcRate,
                      SDL_AudioFormat dstFormat, Uint8 dstChannels, int dstRate) {
    // This clears buf and len as well, so the caller sets them after this call and before
    // SDL_ConvertAudio.
    std::memset(cvt, 0, sizeof *cvt);
    if (bytesPerSample(srcFormat) < 1 || bytesPerSample(srcFormat) > 2 || dstFormat != AUDIO_S16LSB ||
        srcChannels < 1 || srcChannels > 2 || dstChannels < 1 || dstChannels > 2 || srcRate <= 0 || dstRate <= 0)
        return -1;
    cvt->src_format = srcFormat;
    cvt->dst_format = dstFormat;
    cvt->rate_incr = static_cast<double>(dstRate) / srcRate;
    // filter_index carries the two channel counts.
    cvt->filter_index = srcChannels | dstChannels << 4;
    // Output bytes for each input byte. 8-bit mono at 22050 to 16-bit stereo at 44100 gives 2 * 2
    // * 2 = 8, and len_mult becomes 9. Rounding up this way leaves room for the result in a buffer
    // of len * len_mult bytes.
    const double ratio = cvt->rate_incr * (2.0 / bytesPerSample(srcFormat)) * dstChannels / srcChannels;
    cvt->len_ratio = ratio;
    cvt->len_mult = ratio > 1 ? static_cast<int>(ratio) + 1 : 1;
    cvt->needed = srcFormat != dstFormat || srcChannels != dstChannels || srcRate != dstRate;
    return cvt->needed ? 1 : 0;
}

// Converts in place: buf holds len bytes on entry and must have room for len * len_mult. The
// result is built in a separate vector, since longer output written straight into buf would
// overwrite input not yet read.
int SDL_ConvertAudio(SDL_AudioCVT* cvt) {
    if (!cvt->buf) return -1;
    if (!cvt->needed) {
        cvt->len_cvt = cvt->len;
        return 0;
    }
    const int srcChannels = cvt->filter_index & 0xF, dstChannels = cvt->filter_index >> 4;
    const int inBytes = bytesPerSample(cvt->src_format) * srcChannels;
    const long frames = cvt->len / inBytes;
    const long outFrames = static_cast<long>(frames * cvt->rate_incr);
    std::vector<Sint16> out(static_cast<size_t>(outFrames) * dstChannels);
    for (long i = 0; i < outFrames; ++i) {
        // Takes the input frame at or before each output moment, without interpolation: at a step
        // of 2, outputs 0 to 3 use frames 0, 0, 1, 1. The clamp below guards against rounding past
        // the end; with no frames the loop does not run.
        long from = static_cast<long>(i / cvt->rate_incr);
        if (from >= frames) from = frames - 1;
        const Uint8* p = cvt->buf + from * inBytes;
        int left = sampleAt(p, cvt->src_format);
        // The right sample lies half a frame in; a mono clip uses its one sample for both sides.
        int right = srcChannels == 2 ? sampleAt(p + inBytes / 2, cvt->src_format) : left;
        if (dstChannels == 1) {
            out[static_cast<size_t>(i)] = static_cast<Sint16>((left + right) / 2);
        } else {
            out[static_cast<size_t>(i) * 2] = static_cast<Sint16>(left);
            out[static_cast<size_t>(i) * 2 + 1] = static_cast<Sint16>(right);
        }
    }
    const size_t bytes = out.size() * 2;
    if (bytes > static_cast<size_t>(cvt->len) * cvt->len_mult) return -1;
    std::memcpy(cvt->buf, out.data(), bytes);
    cvt->len_cvt = static_cast<int>(bytes);
    return 0;
}

// Signed 16-bit samples added and clipped, at a volume out of 128.
void SDL_MixAudio(Uint8* dst, const Uint8* src, Uint32 len, int volume) {
    // Works on whole 16-bit samples, so an odd last byte is left alone.
    for (Uint32 i = 0; i + 1 < len; i += 2) {
        int add = static_cast<Sint16>(src[i] | src[i + 1] << 8) * volume / SDL_MIX_MAXVOLUME;
        // The sum is held in an int so that it can pass the 16-bit range before clipping: 30000
        // plus 10000 at volume 64 is 35000, stored as 32767.
        int sum = static_cast<Sint16>(dst[i] | dst[i + 1] << 8) + add;
        if (sum > 32767) sum = 32767;
        if (sum < -32768) sum = -32768;
        dst[i] = static_cast<Uint8>(sum & 0xFF);
        dst[i + 1] = static_cast<Uint8>((sum >> 8) & 0xFF);
    }
}

}  // extern "C"
