/*
 * Turns a match into the bytes of a replay file and back. Writing appends to a caller's buffer:
 * the header once, closed by its CRC, then chunks that carry their own first tick and state
 * hashes. Reading goes the same way through a bounds-checked cursor: the header must be whole and
 * of this format and game version before any chunk is looked at, and the chunks must follow each
 * other without a gap. Damage refuses the file, while an end inside a chunk only sets the cut flag
 * and keeps the chunks before it.
 */
#include "replay/file.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

namespace {

const uint8_t MAGIC[8] = {'V', 'O', 'R', 'T', 'R', 'E', 'P', 0x1a};
constexpr uint8_t CHUNK_TAG = 'C';
constexpr size_t ROUND_END_BYTES = 1 + 8;

// Low byte first whatever the machine's order: the value 0x0102 in 2 bytes is written as 02 01.
void put(std::vector<uint8_t>& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Reads little-endian values from a buffer; any read past its end fails
// and keeps failing.
struct Reader {
    const uint8_t* p;
    size_t left;
    bool ok = true;
    // A failed read gives 0 and leaves the cursor where it was. Since the failure sticks, a caller
    // may read several fields in a row and test ok once after the last.
    uint64_t get(int bytes) {
        if (!ok || left < static_cast<size_t>(bytes)) {
            ok = false;
            return 0;
        }
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
        p += bytes;
        left -= static_cast<size_t>(bytes);
        return v;
    }
};

bool readList(Reader& r, std::vector<int32_t>& values) {
    const uint64_t n = r.get(2);
    // The count comes from the file, so it is held against the limit and the bytes left before
    // memory is set aside for it.
    if (!r.ok || n > REPLAY_RULES_MAX || r.left < n * 4) return false;
    values.resize(n);
    for (int32_t& v : values) v = static_cast<int32_t>(static_cast<uint32_t>(r.get(4)));
    return r.ok;
}

bool fail(std::string& error, const char* why) {
    error = why;
    return false;
}

}  // namespace

void encodeReplayHeader(const ReplayHeader& h, std::vector<uint8_t>& out) {
    // The CRC covers just what this call appends. The reader counts it from the first byte of the
    // file, so the header has to stand first there.
    const size_t start = out.size();
    out.insert(out.end(), MAGIC, MAGIC + sizeof MAGIC);
    put(out, REPLAY_FORMAT_VERSION, 2);
    // The length goes into one byte; a longer version text is cut to 255 characters.
    const size_t len = h.gameVersion.size() < 255 ? h.gameVersion.size() : 255;
    put(out, len, 1);
    out.insert(out.end(), h.gameVersion.begin(), h.gameVersion.begin() + static_cast<long>(len));
    put(out, static_cast<uint64_t>(h.startTime), 8);
    put(out, h.seed, 8);
    for (uint8_t s : h.slots) put(out, s, 1);
    for (const std::vector<int32_t>* list : {&h.settings, &h.facts}) {
        put(out, list->size(), 2);
        for (int32_t v : *list) put(out, static_cast<uint32_t>(v), 4);
    }
    const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
    put(out, crc, 4);
}

bool encodeReplayChunk(uint32_t firstTick, const ReplayFrame* frames, int count, uint64_t endHash,
                       const std::vector<ReplayMark>& roundEnds, std::vector<uint8_t>& out) {
    // These limits keep the frames inside the raw buffer and both counts inside one byte. Each way
    // to fail comes before the first put, so a refused chunk leaves the output untouched.
    if (count < 1 || count > REPLAY_CHUNK_TICKS || roundEnds.size() > static_cast<size_t>(count)) return false;
    uint8_t raw[REPLAY_CHUNK_TICKS * REPLAY_FRAME_BYTES];
    for (int i = 0; i < count; ++i) {
        std::memcpy(raw + i * REPLAY_FRAME_BYTES, frames[i].intents, REPLAY_SLOTS);
        raw[i * REPLAY_FRAME_BYTES + REPLAY_SLOTS] = frames[i].flags;
    }
    uint8_t packed[REPLAY_PACKED_MAX];
    uLongf packedSize = sizeof packed;
    if (compress2(packed, &packedSize, raw, static_cast<uLong>(count * REPLAY_FRAME_BYTES), 9) != Z_OK) return false;
    put(out, CHUNK_TAG, 1);
    put(out, firstTick, 4);
    put(out, static_cast<uint64_t>(count), 1);
    put(out, roundEnds.size(), 1);
    put(out, packedSize, 2);
    put(out, endHash, 8);
    for (const ReplayMark& m : roundEnds) {
        // The offset takes one byte, so the marks must lie within this chunk: with first tick 100,
        // a round ended by tick 149 is stored as 49.
        put(out, m.tick - firstTick, 1);
        put(out, m.hash, 8);
    }
    out.insert(out.end(), packed, packed + packedSize);
    return true;
}

bool decodeReplay(const uint8_t* data, size_t size, const std::string& gameVersion, Replay& out,
                  std::string& error, bool framesToo) {
    out = Replay{};
    Reader r{data, size};
    if (size < sizeof MAGIC || std::memcmp(data, MAGIC, sizeof MAGIC) != 0)
        return fail(error, "to nie jest plik powtorki");
    r.get(sizeof MAGIC);
    const uint64_t format = r.get(2);
    const uint64_t versionLength = r.get(1);
    // The version text is taken straight from the cursor, past get() and its check, so its length
    // is tested here.
    if (!r.ok || r.left < versionLength) return fail(error, "plik powtorki urwany w naglowku");
    out.header.gameVersion.assign(reinterpret_cast<const char*>(r.p), versionLength);
    r.p += versionLength;
    r.left -= versionLength;
    out.header.startTime = static_cast<int64_t>(r.get(8));
    out.header.seed = r.get(8);
    for (uint8_t& s : out.header.slots) s = static_cast<uint8_t>(r.get(1));
    if (!r.ok) return fail(error, "plik powtorki urwany w naglowku");
    if (!readList(r, out.header.settings) || !readList(r, out.header.facts)) {
        return fail(error, r.ok ? "plik powtorki uszkodzony (naglowek)" : "plik powtorki urwany w naglowku");
    }
    const size_t headerSize = size - r.left;
    const uint64_t crc = r.get(4);
    if (!r.ok) return fail(error, "plik powtorki urwany w naglowku");
    if (crc != crc32(0L, data, static_cast<uInt>(headerSize))) return fail(error, "plik powtorki uszkodzony (naglowek)");
    // Tested after the CRC, so that a damaged header is reported as damage and not as another
    // version.
    if (format != REPLAY_FORMAT_VERSION || out.header.gameVersion != gameVersion) {
        error = "powtorka z innej wersji gry (" + out.header.gameVersion + ")";
        // The version text comes from the file; bytes outside printable ASCII become question
        // marks in the message.
        for (char& c : error)
            if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
        return false;
    }
    for (uint8_t s : out.header.slots)
        if (s >= REPLAY_SLOT_KINDS) return fail(error, "plik powtorki uszkodzony (naglowek)");

    while (r.left > 0) {
        // The chunk is read through a copy of the cursor; the real one moves on only when the
        // chunk proved whole and valid.
        Reader c = r;
        const uint64_t tag = c.get(1);
        const uint32_t first = static_cast<uint32_t>(c.get(4));
        const int count = static_cast<int>(c.get(1));
        const int ends = static_cast<int>(c.get(1));
        const size_t packedSize = static_cast<size_t>(c.get(2));
        const uint64_t endHash = c.get(8);
        if (!c.ok) {
            // Too few bytes for a chunk's head: with the right tag it is a chunk broken off, with
            // another tag it is foreign data.
            if (tag != CHUNK_TAG) return fail(error, "plik powtorki uszkodzony (dane po naglowku)");
            out.cut = true;
            break;
        }
        char where[64];
        std::snprintf(where, sizeof where, "plik powtorki uszkodzony (takt %u)", static_cast<unsigned>(out.ticks));
        if (tag != CHUNK_TAG || first != out.ticks || count < 1 || count > REPLAY_CHUNK_TICKS || ends > count ||
            packedSize == 0 || packedSize > REPLAY_PACKED_MAX || out.ticks + static_cast<uint32_t>(count) > REPLAY_TICKS_MAX)
            return fail(error, where);
        // The rest of the chunk must be there: 2 round ends and 60 packed bytes need 2 * 9 + 60 =
        // 78.
        if (c.left < ends * ROUND_END_BYTES + packedSize) {
            out.cut = true;
            break;
        }
        // Offsets must rise strictly and stay below count; starting from -1 lets a round end on
        // the chunk's first tick.
        int lastOffset = -1;
        for (int i = 0; i < ends; ++i) {
            const int offset = static_cast<int>(c.get(1));
            const uint64_t hash = c.get(8);
            if (offset <= lastOffset || offset >= count) return fail(error, where);
            lastOffset = offset;
            out.roundEnds.push_back(ReplayMark{first + static_cast<uint32_t>(offset), hash});
        }
        if (framesToo) {
            uint8_t raw[REPLAY_CHUNK_TICKS * REPLAY_FRAME_BYTES];
            uLongf rawSize = sizeof raw;
            const uLong want = static_cast<uLong>(count * REPLAY_FRAME_BYTES);
            // The unpacked size must match exactly: 50 ticks give 250 bytes, neither fewer nor
            // more.
            if (uncompress(raw, &rawSize, c.p, static_cast<uLong>(packedSize)) != Z_OK || rawSize != want)
                return fail(error, where);
            for (int i = 0; i < count; ++i) {
                ReplayFrame f;
                std::memcpy(f.intents, raw + i * REPLAY_FRAME_BYTES, REPLAY_SLOTS);
                f.flags = raw[i * REPLAY_FRAME_BYTES + REPLAY_SLOTS];
                for (uint8_t bits : f.intents)
                    if (bits & ~REPLAY_INTENT_BITS) return fail(error, where);
                // Bits 1 to 3 have no meaning in this format and must be clear.
                if (f.flags & 0x0e) return fail(error, where);
                out.frames.push_back(f);
            }
        }
        c.p += packedSize;
        c.left -= packedSize;
        out.ticks += static_cast<uint32_t>(count);
        // The hash belongs to the chunk's last tick: a first chunk of 50 ticks is marked 49.
        out.hashes.push_back(ReplayMark{out.ticks - 1, endHash});
        r = c;
    }
    return true;
}

bool readReplayFile(const std::string& path, const std::string& gameVersion, Replay& out, std::string& error,
                    bool framesToo) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "nie mozna otworzyc pliku";
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t buf[16384];
    size_t n;
    bool tooBig = false;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        // Tested before the bytes are added, so the buffer never grows past the limit.
        if (bytes.size() + n > REPLAY_FILE_MAX) {
            tooBig = true;
            break;
        }
        bytes.insert(bytes.end(), buf, buf + n);
    }
    // Asked before fclose, after which the stream may not be used.
    const bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (tooBig) return fail(error, "plik za duzy na powtorke");
    if (readError) return fail(error, "nie mozna odczytac pliku");
    return decodeReplay(bytes.data(), bytes.size(), gameVersion, out, error, framesToo);
}
