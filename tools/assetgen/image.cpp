/*
 * Draws into an in-memory picture and writes it out as an uncompressed 24-bit bitmap. The shape
 * functions reach pixels through Image::set, which drops anything outside the picture, so callers
 * may draw past the edges. Magenta marks an undrawn pixel: pasting skips it and outlining fills
 * it, so computed colours pass through safe() first. The line and ball functions both build on the
 * ellipse template.
 */
#include "image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

Rgb mix(Rgb a, Rgb b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    auto m = [t](int p, int q) { return int(std::lround(p + (q - p) * t)); };
    return safe(Rgb(m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)));
}

Rgb scale(Rgb c, double f) {
    auto s = [f](int v) {
        // Darkening multiplies, while lightening covers a share of the distance to 255: v = 100
        // gives 50 at f = 0.5 and 178 at f = 1.5. From f = 2 on, every channel is white.
        double r = f <= 1.0 ? v * f : v + (255 - v) * (f - 1.0);
        return std::clamp(int(std::lround(r)), 0, 255);
    };
    return safe(Rgb(s(c.r), s(c.g), s(c.b)));
}

Rgb safe(Rgb c) {
    if (c == MAGENTA) c.g = 8;
    return c;
}

Image::Image(int width, int height, Rgb fill) : w(width), h(height), px(size_t(width) * height, fill) {}

void Image::rect(int x, int y, int rw, int rh, Rgb c) {
    for (int j = y; j < y + rh; ++j)
        for (int i = x; i < x + rw; ++i) set(i, j, c);
}

void Image::paste(const Image& src, int sx, int sy, int sw, int sh, int dx, int dy) {
    for (int j = 0; j < sh; ++j)
        for (int i = 0; i < sw; ++i) {
            Rgb c = src.get(sx + i, sy + j);
            if (c != MAGENTA) set(dx + i, dy + j, c);
        }
}

void Image::outline(Rgb c, bool diagonal, int bx, int by, int bw, int bh) {
    if (bw < 0) bw = w - bx;
    if (bh < 0) bh = h - by;
    // Tests read this copy, because rim pixels set during the scan would otherwise count as drawn
    // and the rim would keep growing right and down.
    Image snap = *this;
    auto drawn = [&](int x, int y) {
        // Pixels outside the box never count as drawn, so a neighbouring sprite on the sheet
        // causes no rim here.
        return x >= bx && y >= by && x < bx + bw && y < by + bh && !snap.clear(x, y);
    };
    for (int y = by; y < by + bh; ++y)
        for (int x = bx; x < bx + bw; ++x) {
            if (!snap.clear(x, y)) continue;
            bool touch = drawn(x - 1, y) || drawn(x + 1, y) || drawn(x, y - 1) || drawn(x, y + 1);
            if (diagonal)
                touch = touch || drawn(x - 1, y - 1) || drawn(x + 1, y - 1) || drawn(x - 1, y + 1) ||
                        drawn(x + 1, y + 1);
            if (touch) set(x, y, c);
        }
}

void Image::recolour(Rgb from, Rgb to) {
    for (Rgb& p : px)
        if (p == from) p = to;
}

void Image::mirror(int bx, int by, int bw, int bh) {
    // Indexes px directly without clipping, so the box must lie inside the picture. With an odd
    // width the middle column stays: bw = 5 swaps 0 with 4 and 1 with 3.
    for (int y = by; y < by + bh; ++y)
        for (int i = 0; i < bw / 2; ++i) std::swap(px[y * w + bx + i], px[y * w + bx + bw - 1 - i]);
}

void ellipse(Image& img, double cx, double cy, double rx, double ry, Rgb c) {
    ellipse(img, cx, cy, rx, ry, [c](double, double) { return c; });
}

void ball(Image& img, double cx, double cy, double rx, double ry, const Tones& t, bool spot, Rgb spotColour) {
    ellipse(img, cx, cy, rx, ry, [&](double nx, double ny) {
        double lit = -0.62 * nx - 0.78 * ny;  // light from the top left
        double rim = nx * nx + ny * ny;
        if (spot && (nx + 0.42) * (nx + 0.42) + (ny + 0.45) * (ny + 0.45) < 0.045) return spotColour;
        if (lit > 0.38 && rim < 0.8) return t.light;
        // The second test darkens the edge except where it faces the light: (-0.6, 0.65) has lit
        // -0.135 and rim 0.78, so it is dark.
        if (lit < -0.25 || (rim > 0.72 && lit < 0.2)) return t.dark;
        return t.mid;
    });
}

void line(Image& img, double x0, double y0, double x1, double y1, double r, Rgb c) {
    double len = std::hypot(x1 - x0, y1 - y0);
    // About three dots per pixel leave no gaps, and the minimum of 1 avoids dividing by zero when
    // both ends coincide.
    int steps = std::max(1, int(len * 3));
    for (int i = 0; i <= steps; ++i) {
        double t = double(i) / steps;
        double x = x0 + (x1 - x0) * t, y = y0 + (y1 - y0) * t;
        // A dot this small can miss every pixel centre, so one pixel is set directly.
        if (r <= 0.5)
            img.set(int(std::floor(x)), int(std::floor(y)), c);
        else
            ellipse(img, x, y, r, r, c);
    }
}

void polygon(Image& img, const std::vector<std::pair<double, double>>& pts, Rgb c) {
    double minY = 1e9, maxY = -1e9, minX = 1e9, maxX = -1e9;
    for (auto& p : pts) {
        minX = std::min(minX, p.first), maxX = std::max(maxX, p.first);
        minY = std::min(minY, p.second), maxY = std::max(maxY, p.second);
    }
    for (int y = int(std::floor(minY)); y <= int(std::ceil(maxY)); ++y)
        for (int x = int(std::floor(minX)); x <= int(std::ceil(maxX)); ++x) {
            double px = x + 0.5, py = y + 0.5;
            bool in = false;
            // j trails i and starts at the last point, which closes the polygon.
            for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
                auto [xi, yi] = pts[i];
                auto [xj, yj] = pts[j];
                // The first comparison skips horizontal edges, so the division is never by zero,
                // and counts a vertex shared by two edges consistently.
                if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) in = !in;
            }
            if (in) img.set(x, y, c);
        }
}

double hash01(int x, int y, int seed) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    // Keeps 24 bits and divides by 2^24, so the result stays below 1 and int(result * 32) is at
    // most 31.
    return (h & 0xffffff) / double(0x1000000);
}

bool writeBmp(const Image& img, const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // Bitmap rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes, stored as 16.
    int rowBytes = (img.w * 3 + 3) & ~3;
    uint32_t dataSize = uint32_t(rowBytes) * img.h;
    std::vector<uint8_t> out;
    auto u16 = [&](uint32_t v) { out.push_back(v & 255), out.push_back((v >> 8) & 255); };
    auto u32 = [&](uint32_t v) { u16(v & 0xffff), u16(v >> 16); };
    out.push_back('B'), out.push_back('M');
    u32(54 + dataSize), u32(0), u32(54);
    u32(40), u32(uint32_t(img.w)), u32(uint32_t(img.h)), u16(1), u16(24), u32(0), u32(dataSize);
    u32(2835), u32(2835), u32(0), u32(0);
    for (int y = img.h - 1; y >= 0; --y) {  // bottom-up rows
        for (int x = 0; x < img.w; ++x) {
            Rgb c = img.get(x, y);
            out.push_back(c.b), out.push_back(c.g), out.push_back(c.r);
        }
        for (int p = img.w * 3; p < rowBytes; ++p) out.push_back(0);
    }
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // fclose comes first so the file is closed even after a short write; it also reports errors
    // from flushing buffered data.
    return std::fclose(f) == 0 && ok;
}
