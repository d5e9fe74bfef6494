// PNG writer for the desktop icons: 8-bit RGBA, magenta becomes fully
// transparent. zlib compresses the scanlines and gives each chunk its CRC-32.
#include <zlib.h>

#include <cstdio>

#include "image.h"

namespace {

void put32(std::vector<uint8_t>& out, uint32_t v) {  // big-endian, as PNG wants
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

void chunk(std::vector<uint8_t>& out, const char* tag, const std::vector<uint8_t>& data) {
    put32(out, uint32_t(data.size()));
    size_t start = out.size();
    out.insert(out.end(), tag, tag + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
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
    // Every row keeps filter 0, which suits flat-coloured pixel art well enough.
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> z(packedSize);
    if (compress2(z.data(), &packedSize, raw.data(), uLong(raw.size()), Z_BEST_COMPRESSION) != Z_OK) return false;
    z.resize(packedSize);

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
