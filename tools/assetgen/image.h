// Pixel-art toolbox of the asset generator: an RGB image keyed on magenta,
// a few drawing helpers, a small deterministic random generator and the
// Windows bitmap writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Rgb {
    uint8_t r = 255, g = 0, b = 255;
    constexpr Rgb() = default;
    constexpr Rgb(int rr, int gg, int bb)
        : r(uint8_t(rr)), g(uint8_t(gg)), b(uint8_t(bb)) {}
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb& o) const { return !(*this == o); }
};

// The transparent colour of every sprite sheet.
constexpr Rgb MAGENTA{255, 0, 255};

// Blend of two colours (t = 0 gives a, t = 1 gives b). Never used towards
// magenta: sprite edges stay hard.
Rgb mix(Rgb a, Rgb b, double t);
// Brightness scaled by f (f > 1 lightens towards white).
Rgb scale(Rgb c, double f);
// A visible colour is never pure magenta; this nudges one that would be.
Rgb safe(Rgb c);

// Three tones of one material, lit from the top left.
struct Tones {
    Rgb light, mid, dark;
};

class Image {
public:
    Image() = default;
    Image(int width, int height, Rgb fill = MAGENTA);

    int w = 0, h = 0;
    std::vector<Rgb> px;

    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
    Rgb get(int x, int y) const { return inside(x, y) ? px[y * w + x] : MAGENTA; }
    // Magenta or outside the picture.
    bool clear(int x, int y) const { return get(x, y) == MAGENTA; }
    void set(int x, int y, Rgb c) {
        if (inside(x, y)) px[y * w + x] = c;
    }
    void rect(int x, int y, int rw, int rh, Rgb c);
    // Copies the non-magenta pixels of a part of src to (dx, dy).
    void paste(const Image& src, int sx, int sy, int sw, int sh, int dx, int dy);
    void paste(const Image& src, int dx, int dy) { paste(src, 0, 0, src.w, src.h, dx, dy); }
    // A one-pixel rim of colour c around every drawn shape inside the box:
    // magenta pixels that touch a drawn pixel (4-neighbours, or 8 with
    // diagonal) take the colour.
    void outline(Rgb c, bool diagonal = false, int bx = 0, int by = 0, int bw = -1, int bh = -1);
    // Replaces one exact colour by another.
    void recolour(Rgb from, Rgb to);
    // Mirror image of a box, left to right, in place.
    void mirror(int bx, int by, int bw, int bh);
};

// Filled ellipse; colour from a callback of the normalised offset (nx, ny)
// from the centre (both -1..1 on the rim).
template <class F>
void ellipse(Image& img, double cx, double cy, double rx, double ry, F colour) {
    for (int y = int(cy - ry - 1); y <= int(cy + ry + 1); ++y)
        for (int x = int(cx - rx - 1); x <= int(cx + rx + 1); ++x) {
            double nx = (x + 0.5 - cx) / rx, ny = (y + 0.5 - cy) / ry;
            if (nx * nx + ny * ny <= 1.0) img.set(x, y, colour(nx, ny));
        }
}
void ellipse(Image& img, double cx, double cy, double rx, double ry, Rgb c);
// A ball shaded in three tones with light from the top left, plus an
// optional specular spot.
void ball(Image& img, double cx, double cy, double rx, double ry, const Tones& t, bool spot = false,
          Rgb spotColour = Rgb(255, 255, 255));
// Thick line from (x0, y0) to (x1, y1) drawn as round dots of radius r.
void line(Image& img, double x0, double y0, double x1, double y1, double r, Rgb c);
// Filled convex or concave polygon (even-odd rule), pixel centres tested.
void polygon(Image& img, const std::vector<std::pair<double, double>>& pts, Rgb c);

// Deterministic generator (xorshift), so every run writes the same files.
struct Rng {
    uint32_t s;
    explicit Rng(uint32_t seed) : s(seed ? seed : 1) {}
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    double uni() { return (next() >> 8) / double(1 << 24); }  // 0..1
    int below(int n) { return int(next() % uint32_t(n)); }
};

// Stable hash of a position, 0..1, for textures that must repeat exactly.
double hash01(int x, int y, int seed);

bool writeBmp(const Image& img, const std::string& path);

// The desktop icons: a picture scaled nearest-neighbour to a new size, and an
// RGBA PNG writer (magenta becomes transparent).
Image scaledNearest(const Image& src, int width, int height);
bool writePng(const Image& img, const std::string& path);
