// Bombs: a dark ball with a burning fuse, getting meaner with power (a band,
// then a glow, then spikes), the silly egg, and the window icon.
#include <cmath>

#include "art.h"

namespace {

const Rgb BOMB_INK{18, 18, 34};
const Tones IRON{{96, 104, 146}, {54, 58, 92}, {32, 34, 58}};
const Tones CRIMSON{{150, 70, 90}, {92, 34, 54}, {56, 20, 38}};
const Tones BRASS{{255, 226, 120}, {222, 170, 60}, {160, 108, 40}};
const Tones STEEL{{214, 220, 232}, {156, 164, 186}, {100, 106, 132}};
const Tones EGG{{255, 250, 236}, {242, 230, 204}, {212, 192, 164}};

// The fuse runs from the cap up to the right; frame k of n shows what is left.
struct Fuse {
    double x0, y0, x1, y1, x2, y2;  // quadratic curve
    void point(double t, double& x, double& y) const {
        double a = (1 - t) * (1 - t), b = 2 * t * (1 - t), c = t * t;
        x = a * x0 + b * x1 + c * x2;
        y = a * y0 + b * y1 + c * y2;
    }
};

void spark(Image& img, double x, double y, int k, uint32_t seed) {
    Rng rng(seed + k * 31);
    // Rays of different lengths each frame, so the spark crackles.
    for (int r = 0; r < 6; ++r) {
        double a = rng.uni() * 6.283, len = 2 + rng.uni() * 2.5;
        line(img, x, y, x + std::cos(a) * len, y + std::sin(a) * len, 0.5, Rgb(255, 150, 40));
    }
    ellipse(img, x, y, 1.8, 1.8, Rgb(255, 230, 90));
    img.set(int(x), int(y), Rgb(255, 255, 240));
}

void fuse(Image& img, const Fuse& fu, int k, int frames, uint32_t seed) {
    double left = 1.0 - double(k) / frames;  // the share of the fuse still there
    double ex = fu.x0, ey = fu.y0;
    for (int i = 0; i <= 40; ++i) {
        double t = left * i / 40.0, x, y;
        fu.point(t, x, y);
        img.set(int(x), int(y), Rgb(200, 170, 120));
        img.set(int(x) + 1, int(y), Rgb(140, 110, 80));
        ex = x, ey = y;
    }
    spark(img, ex, ey, k, seed);
}

Image bombFrame(int power, int k) {
    Image f(32, 32);
    const Tones& body = power == 2 ? CRIMSON : IRON;
    const double cx = 15, cy = 19, r = 10;
    if (power >= 1) {
        // Glow: a hard-edged ring of heat that breathes with the fuse.
        Rgb glow = (k % 2) ? Rgb(236, 70, 40) : Rgb(176, 40, 36);
        double gr = r + 2 + (k % 2);
        if (power == 2) ellipse(f, cx, cy, gr, gr, glow);
    }
    if (power == 2) {
        // Spikes all around.
        for (int s = 0; s < 8; ++s) {
            double a = s * 0.785398 + 0.39;
            double sx = cx + std::cos(a) * (r + 4), sy = cy + std::sin(a) * (r + 4);
            double bx = std::cos(a + 1.5708) * 2.5, by = std::sin(a + 1.5708) * 2.5;
            double ix = cx + std::cos(a) * (r - 1), iy = cy + std::sin(a) * (r - 1);
            polygon(f, {{ix + bx, iy + by}, {sx, sy}, {ix - bx, iy - by}}, s < 4 ? STEEL.dark : STEEL.light);
        }
    }
    Image ballLayer(32, 32);
    ball(ballLayer, cx, cy, r, r, body, true);
    if (power >= 1) {
        // A band around the middle that follows the curve of the ball.
        for (int x = 0; x < 32; ++x) {
            double nx = (x + 0.5 - cx) / r;
            if (std::fabs(nx) >= 1) continue;
            double off = 2.5 * std::sqrt(1 - nx * nx);
            for (int y = int(cy + off - 1); y <= int(cy + off + 1); ++y)
                if (!ballLayer.clear(x, y)) {
                    const Tones& t = power == 2 ? STEEL : BRASS;
                    ballLayer.set(x, y, nx < -0.4 ? t.light : nx > 0.5 ? t.dark : t.mid);
                }
        }
        ballLayer.set(int(cx - 4), int(cy + 3), BOMB_INK), ballLayer.set(int(cx + 4), int(cy + 3), BOMB_INK);
    }
    if (power == 2) {
        // Angry glowing eyes.
        Rgb eye = (k % 2) ? Rgb(255, 220, 80) : Rgb(255, 140, 40);
        polygon(ballLayer, {{9, 14}, {14, 16}, {13, 18}, {9, 17}}, eye);
        polygon(ballLayer, {{21, 14}, {16, 16}, {17, 18}, {21, 17}}, eye);
    }
    ballLayer.outline(BOMB_INK);
    f.paste(ballLayer, 0, 0);
    // The cap the fuse comes out of.
    Image cap(32, 32);
    cap.rect(19, 8, 5, 3, STEEL.mid);
    cap.rect(19, 8, 5, 1, STEEL.light);
    cap.outline(BOMB_INK);
    f.paste(cap, 0, 0);
    Fuse fu{22, 8, 26, 5, 26, 1.5};
    fuse(f, fu, k, 4, 100 + power);
    return f;
}

Image eggFrame(int k) {
    Image f(32, 32);
    Image egg(32, 32);
    ellipse(egg, 16, 19, 9, 11, [](double nx, double ny) {
        double lit = -0.6 * nx - 0.8 * ny;
        if ((nx + 0.4) * (nx + 0.4) + (ny + 0.5) * (ny + 0.5) < 0.04) return Rgb(255, 255, 255);
        return lit > 0.35 ? EGG.light : (lit < -0.3 ? EGG.dark : EGG.mid);
    });
    const int spots[][2] = {{12, 22}, {19, 13}, {20, 24}, {14, 15}, {22, 19}};
    for (auto& s : spots) egg.rect(s[0], s[1], 2, 1, Rgb(196, 150, 110)), egg.set(s[0], s[1] + 1, Rgb(196, 150, 110));
    // A crack that grows frame by frame: this egg is about to hatch something loud.
    const int crack[][2] = {{8, 18}, {9, 19}, {10, 18}, {11, 19}, {12, 20}, {13, 19}, {14, 18}, {15, 19},
                            {16, 20}, {17, 19}, {18, 18}, {19, 19}, {20, 20}, {21, 19}, {22, 18}, {23, 19}};
    for (int i = 0; i < 4 + k * 4 && i < 16; ++i) egg.set(crack[i][0], crack[i][1], Rgb(90, 56, 48));
    egg.outline(Rgb(70, 50, 50));
    f.paste(egg, 0, 0);
    Fuse fu{16, 8, 17, 4, 21, 1.5};
    fuse(f, fu, k, 4, 200);
    return f;
}

}  // namespace

Image makeBomb(int power) {
    Image sheet(128, 32);
    for (int k = 0; k < 4; ++k) sheet.paste(bombFrame(power, k), k * 32, 0);
    return sheet;
}

Image makeKurab() {
    Image sheet(128, 32);
    for (int k = 0; k < 4; ++k) sheet.paste(eggFrame(k), k * 32, 0);
    return sheet;
}

Image makeIcon() { return bombFrame(1, 0); }
