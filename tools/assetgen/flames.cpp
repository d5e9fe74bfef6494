// The flame sheet: seven shapes (arm middles, arm ends, centre) in columns,
// one row per frame. Every shape is one distance field around the arm's
// centre line, so the bands join across cell borders; the border wobble is
// periodic in 32 pixels for the same reason.
#include <algorithm>
#include <cmath>

#include "art.h"

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr int ROWS = 6;

// Half width of the arm band in each frame.
const double WIDTH[ROWS] = {8.0, 10.0, 9.0, 7.0, 6.0, 5.0};

// Periodic wobble of the band's edge along the arm (t in pixels).
double wobble(double t, int row) {
    return 1.0 + 0.10 * std::sin(2 * PI * 2 * t / 32 + row * 1.7) + 0.06 * std::sin(2 * PI * 3 * t / 32 + row);
}

// Distance of a pixel from the flame in units of the band's half width
// (below 1 is inside). Shapes: 0 vertical middle, 1 horizontal middle,
// 2 down end, 3 right end, 4 centre, 5 left end, 6 up end.
double field(int shape, double x, double y, int row) {
    double w = WIDTH[row];
    auto vertical = [&](double px, double py) { return std::fabs(px - 16) / (w * wobble(py, row)); };
    auto horizontal = [&](double px, double py) { return std::fabs(py - 16) / (w * wobble(px, row)); };
    // An arm end: the band from the joining edge to a round cap at distance `reach`.
    auto end = [&](double along, double across, double t) {
        const double reach = 20;
        double ww = w * wobble(t, row);
        if (along <= reach) return std::fabs(across - 16) / ww;
        double capW = ww * 0.92;
        return std::hypot((along - reach) / capW, (across - 16) / capW);
    };
    switch (shape) {
    case 0: return vertical(x, y);
    case 1: return horizontal(x, y);
    case 2: return end(y, x, y);           // joins at the top edge
    case 3: return end(x, y, x);           // joins at the left edge
    case 5: return end(32 - x, y, x);      // joins at the right edge
    case 6: return end(32 - y, x, y);      // joins at the bottom edge
    default: {
        double ball = std::hypot(x - 16, y - 16) / (w * 1.3);
        return std::min({vertical(x, y), horizontal(x, y), ball});
    }
    }
}

Rgb flameColour(double u, int row, double n) {
    const Rgb core(255, 255, 224), yellow(255, 226, 84), orange(252, 146, 36), red(222, 60, 30),
        deep(150, 28, 30), ember(196, 56, 30), smoke(118, 106, 110), smokeLight(158, 148, 150);
    if (row <= 2) {
        double c = row == 1 ? 0.42 : 0.36;
        if (u < c) return core;
        if (u < c + 0.22) return yellow;
        if (u < 0.86) return orange;
        if (u < 1.0) return red;
        return u < 1.1 ? deep : MAGENTA;
    }
    if (row == 3) {
        if (u < 0.25) return yellow;
        if (u < 0.6) return orange;
        if (u < 0.92) return red;
        return u < 1.04 ? deep : MAGENTA;
    }
    if (row == 4) {
        // Embers in a ring of smoke.
        if (u < 0.55) return n > 0.8 ? orange : ember;
        if (u < 1.0) return n < 0.2 ? MAGENTA : (n > 0.65 ? smokeLight : smoke);
        return MAGENTA;
    }
    // Last wisps: broken smoke and a few sparks.
    if (u < 1.0) {
        if (n < 0.45) return MAGENTA;
        if (n > 0.95) return orange;
        return n > 0.7 ? smokeLight : smoke;
    }
    return MAGENTA;
}

}  // namespace

Image makeExplosion() {
    Image sheet(224, 32 * ROWS);
    for (int row = 0; row < ROWS; ++row)
        for (int shape = 0; shape < 7; ++shape)
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x) {
                    double n = hash01((shape * 32 + x) / 2, (row * 32 + y) / 2, 7);
                    double u = field(shape, x + 0.5, y + 0.5, row) + (n - 0.5) * 0.10;
                    Rgb c = flameColour(u, row, hash01(x / 2 + shape * 16, y / 2 + row * 16, 8));
                    if (c != MAGENTA) sheet.set(shape * 32 + x, row * 32 + y, c);
                }
    return sheet;
}
