// Bonus sheets (nine kinds, each a small tile with its own colour and icon,
// with a glint that slides across it), the lives ring and the danger sign.
#include <cmath>

#include "art.h"

namespace {

const Rgb WHITE{255, 255, 250};
const Rgb ICON_INK{28, 26, 44};
const Tones BOMB{{110, 118, 160}, {58, 62, 98}, {34, 36, 60}};

Tones tonesOf(Rgb base) { return {scale(base, 1.35), base, scale(base, 0.7)}; }

// One colour per kind, in sheet-row order.
const Rgb KIND_COLOUR[9] = {
    {156, 96, 210},  // mystery
    {70, 128, 226},  // extra bomb
    {40, 176, 176},  // extra bomb, second kind
    {232, 92, 44},   // flame power
    {232, 174, 42},  // shorter fuse
    {84, 196, 236},  // speed
    {228, 100, 172}, // position swap
    {118, 118, 132}, // no bombs
    {140, 200, 56},  // autofire
};

void smallBomb(Image& img, double cx, double cy, double r) {
    ball(img, cx, cy, r, r, BOMB, true);
    img.rect(int(cx + r * 0.5), int(cy - r - 1), 2, 2, Rgb(170, 176, 196));
    line(img, cx + r * 0.5 + 1.5, cy - r - 1, cx + r * 0.5 + 3.5, cy - r - 3.5, 0.5, Rgb(210, 180, 120));
    img.set(int(cx + r * 0.5 + 3.5), int(cy - r - 4), Rgb(255, 226, 90));
}

void arrow(Image& img, double x0, double y0, double x1, double y1, Rgb c) {
    double a = std::atan2(y1 - y0, x1 - x0);
    double hx = std::cos(a), hy = std::sin(a);
    line(img, x0, y0, x1 - hx * 2, y1 - hy * 2, 0.9, c);
    polygon(img, {{x1 + hx * 1.5, y1 + hy * 1.5}, {x1 - hx * 3.5 - hy * 3.2, y1 - hy * 3.5 + hx * 3.2},
                  {x1 - hx * 3.5 + hy * 3.2, y1 - hy * 3.5 - hx * 3.2}},
            c);
}

// The picture of a kind on a transparent 32 x 32 layer, outlined afterwards.
Image icon(int kind) {
    Image p(32, 32);
    switch (kind) {
    case 0:  // a big question mark from the font's glyph
        for (int r = 0; r < 7; ++r)
            for (int c = 0; c < 5; ++c)
                if (glyphBit('?', c, r)) p.rect(11 + c * 2, 9 + r * 2, 2, 2, WHITE);
        break;
    case 1: smallBomb(p, 15, 18, 6); break;
    case 2:
        smallBomb(p, 14, 18, 5.5);
        p.rect(20, 19, 6, 2, WHITE), p.rect(22, 17, 2, 6, WHITE);  // plus one
        break;
    case 3:  // a flame
        polygon(p, {{16, 6}, {22, 15}, {23, 20}, {20, 25}, {12, 25}, {9, 20}, {10, 14}, {13, 17}},
                Rgb(255, 176, 40));
        polygon(p, {{16, 13}, {19, 19}, {18, 23}, {14, 23}, {13, 19}}, Rgb(255, 246, 150));
        break;
    case 4:  // a clock
        ellipse(p, 16, 17, 7.5, 7.5, WHITE);
        for (int i = 0; i < 12; i += 3) {
            double a = i * 3.14159 / 6;
            p.set(int(16 + std::cos(a) * 5.8), int(17 + std::sin(a) * 5.8), ICON_INK);
        }
        line(p, 16, 17, 16, 12.5, 0.5, ICON_INK);
        line(p, 16, 17, 19.5, 17, 0.5, Rgb(220, 40, 40));
        p.rect(14, 8, 4, 2, WHITE);
        break;
    case 5:  // a lightning bolt
        polygon(p, {{18, 6}, {10, 18}, {15, 18}, {13, 27}, {22, 14}, {17, 14}, {20, 6}}, Rgb(255, 240, 90));
        break;
    case 6:  // two crossed arrows
        arrow(p, 8.5, 24, 22.5, 10, WHITE);
        arrow(p, 23.5, 24, 9.5, 10, Rgb(255, 230, 120));
        break;
    case 7: {  // a crossed-out bomb
        smallBomb(p, 16, 17, 6);
        Image ring(32, 32);
        ellipse(ring, 16, 17, 9, 9, Rgb(236, 40, 40));
        ellipse(ring, 16, 17, 6.5, 6.5, MAGENTA);
        line(ring, 10.5, 11.5, 21.5, 22.5, 1.2, Rgb(236, 40, 40));
        p.paste(ring, 0, 0);
        break;
    }
    default: {  // a bomb with a repeat sign
        smallBomb(p, 15, 17, 4.5);
        // A circular arrow around it.
        double px = 0, py = 0;
        for (int i = 0; i <= 24; ++i) {
            double a = -0.6 + i * 0.2, x = 16 + std::cos(a) * 9, y = 17 + std::sin(a) * 9;
            if (i) line(p, px, py, x, y, 0.5, WHITE);
            px = x, py = y;
        }
        polygon(p, {{21, 8}, {27.5, 10}, {22.5, 14.5}}, WHITE);
        break;
    }
    }
    p.outline(ICON_INK);
    return p;
}

// Set 0: rounded square gems. Set 1: round coins. Frame k slides a glint
// across (frame 0 has none) and lifts the tile's light a touch.
Image bonusFrame(int set, int kind, int k) {
    Image f(32, 32);
    Tones t = tonesOf(KIND_COLOUR[kind]);
    if (k == 2) t.light = scale(t.light, 1.15);
    Image tile(32, 32);
    if (set == 0) {
        for (int y = 3; y < 29; ++y)
            for (int x = 3; x < 29; ++x) {
                int dx = std::min(x - 3, 28 - x), dy = std::min(y - 3, 28 - y);
                if (dx + dy < 3) continue;  // cut corners
                Rgb c = t.mid;
                if (dy < 2 && y < 16) c = t.light;
                if (dx < 2 && x < 16) c = t.light;
                if (dy < 2 && y > 16) c = t.dark;
                if (dx < 2 && x > 16) c = t.dark;
                tile.set(x, y, c);
            }
    } else {
        ellipse(tile, 16, 16, 13, 13, [&](double nx, double ny) {
            double rim = nx * nx + ny * ny;
            if (rim > 0.72) return (-nx - ny) > 0 ? t.light : t.dark;
            return t.mid;
        });
        ellipse(tile, 16, 16, 9.8, 9.8, [&](double nx, double ny) { return (-nx - ny) > 1.1 ? t.dark : t.mid; });
    }
    // The glint: a short diagonal streak moving from top left to bottom right.
    if (k > 0) {
        int d = 4 + (k - 1) * 9;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                int s = x + y - 2 * d;
                if ((s == 0 || s == 1 || s == 3) && !tile.clear(x, y) && std::abs(x - y) < 14)
                    tile.set(x, y, s == 3 ? t.light : Rgb(255, 255, 255));
            }
    }
    tile.outline(INK);
    f.paste(tile, 0, 0);
    f.paste(icon(kind), 0, 0);
    return f;
}

}  // namespace

Image makeBonusSet(int set) {
    Image sheet(128, 288);
    for (int kind = 0; kind < 9; ++kind)
        for (int k = 0; k < 4; ++k) sheet.paste(bonusFrame(set, kind, k), k * 32, kind * 32);
    return sheet;
}

Image makeAura() {
    Image sheet(48, 8);
    const Rgb colours[3] = {{96, 226, 96}, {250, 216, 50}, {244, 64, 52}};
    for (int i = 0; i < 3; ++i) {
        Tones t = tonesOf(colours[i]);
        Image ring(16, 8);
        ellipse(ring, 8, 4, 7.5, 3.6, [&](double, double ny) { return ny < 0 ? t.light : t.mid; });
        ellipse(ring, 8, 3.8, 4.6, 1.9, MAGENTA);
        for (int x = 0; x < 16; ++x)
            if (!ring.clear(x, 6) && ring.clear(x, 7)) ring.set(x, 6, t.dark);
        for (int x = 0; x < 16; ++x)
            for (int y = 0; y < 8; ++y)
                if (!ring.clear(x, y) && (y == 7 || ring.clear(x, y + 1))) ring.set(x, y, t.dark);
        sheet.paste(ring, i * 16, 0);
    }
    return sheet;
}

Image makeWarning() {
    Image img(24, 24);
    const Rgb rim(150, 24, 20), body(255, 214, 30), lit(255, 246, 150);
    polygon(img, {{12, -0.5}, {24, 23}, {0, 23}}, rim);
    polygon(img, {{12, 3}, {21.5, 21.2}, {2.5, 21.2}}, body);
    polygon(img, {{12, 4}, {14, 8}, {10, 8}}, lit);
    // The exclamation mark.
    img.rect(11, 8, 3, 7, ICON_INK);
    img.rect(10, 9, 5, 4, ICON_INK);
    img.rect(11, 17, 3, 3, ICON_INK);
    return img;
}
