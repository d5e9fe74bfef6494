// PNG writer for the desktop icons: 8-bit RGBA, magenta becomes fully
// transparent. The picture data goes into "stored" (uncompressed) deflate
// blocks, so no compression library is needed; the CRC-32 of each chunk and
// the Adler-32 of the zlib stream are computed here.
#include <cstdio>

#include "image.h"

namespace {

uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
    static uint32_t table[256];
    static bool ready = false;
    if (!ready) {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        ready = true;
    }
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 255] ^ (crc >> 8);
    return ~crc;
}

uint32_t adler32(const std::vector<uint8_t>& data) {
    uint32_t a = 1, b = 0;
    for (uint8_t v : data) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

void put32(std::vector<uint8_t>& out, uint32_t v) {  // big-endian, as PNG wants
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

void chunk(std::vector<uint8_t>& out, const char* tag, const std::vector<uint8_t>& data) {
    put32(out, uint32_t(data.size()));
    size_t start = out.size();
    out.insert(out.end(), tag, tag + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, crc32(out.data() + start, out.size() - start));
}

}  // namespace

Image scaledNearest(const Image& src, int width, int height) {
    Image out(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) out.set(x, y, src.get(x * src.w / width, y * src.h / height));
    return out;
}

bool writePng(const Image& img, const std::string& path) {
    // Raw scanlines: filter byte 0 (none), then RGBA pixels.
    std::vector<uint8_t> raw;
    raw.reserve(size_t(img.h) * (1 + 4 * size_t(img.w)));
    for (int y = 0; y < img.h; ++y) {
        raw.push_back(0);
        for (int x = 0; x < img.w; ++x) {
            Rgb c = img.get(x, y);
            bool clear = c == MAGENTA;
            raw.push_back(clear ? 0 : c.r), raw.push_back(clear ? 0 : c.g), raw.push_back(clear ? 0 : c.b);
            raw.push_back(clear ? 0 : 255);
        }
    }
    // zlib stream: header (deflate, 32 KB window, no dictionary, check bits),
    // stored blocks of at most 65535 bytes, Adler-32 of the raw data.
    std::vector<uint8_t> z{0x78, 0x01};
    size_t pos = 0;
    do {
        size_t len = raw.size() - pos < 65535 ? raw.size() - pos : 65535;
        bool last = pos + len == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(uint8_t(len)), z.push_back(uint8_t(len >> 8));
        z.push_back(uint8_t(~len)), z.push_back(uint8_t(~len >> 8));
        z.insert(z.end(), raw.begin() + pos, raw.begin() + pos + len);
        pos += len;
    } while (pos < raw.size());
    put32(z, adler32(raw));

    std::vector<uint8_t> header;
    put32(header, uint32_t(img.w));
    put32(header, uint32_t(img.h));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter choice, no interlace
    std::vector<uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", {});

    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return std::fclose(f) == 0 && ok;
}
