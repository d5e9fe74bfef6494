// The bitmap font (18 x 26 cells, printable ASCII from the space on), the
// menu cursor bar and the animated title. All are built from one table of
// chunky 5 x 8 base glyphs: rows 0-6 hold capitals and digits, row 7 the
// descenders of g, j, p, q, y and the comma.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "art.h"

namespace {

// Codes 32..126 in order; each entry is eight rows of five columns.
const char* const GLYPHS[95] = {
    "..... ..... ..... ..... ..... ..... ..... .....",  // space
    "..#.. ..#.. ..#.. ..#.. ..#.. ..... ..#.. .....",  // !
    ".#.#. .#.#. ..... ..... ..... ..... ..... .....",  // "
    ".#.#. .#.#. ##### .#.#. ##### .#.#. .#.#. .....",  // #
    "..#.. .#### #.#.. .###. ..#.# ####. ..#.. .....",  // $
    "##..# ##..# ...#. ..#.. .#... #..## #..## .....",  // %
    ".##.. #..#. #.#.. .#... #.#.# #..#. .##.# .....",  // &
    "..#.. ..#.. .#... ..... ..... ..... ..... .....",  // '
    "...#. ..#.. .#... .#... .#... ..#.. ...#. .....",  // (
    ".#... ..#.. ...#. ...#. ...#. ..#.. .#... .....",  // )
    "..... ..#.. #.#.# .###. #.#.# ..#.. ..... .....",  // *
    "..... ..#.. ..#.. ##### ..#.. ..#.. ..... .....",  // +
    "..... ..... ..... ..... ..... .##.. .##.. .#...",  // ,
    "..... ..... ..... ##### ..... ..... ..... .....",  // -
    "..... ..... ..... ..... ..... .##.. .##.. .....",  // .
    "....# ....# ...#. ..#.. .#... #.... #.... .....",  // /
    ".###. #...# #..## #.#.# ##..# #...# .###. .....",  // 0
    "..#.. .##.. ..#.. ..#.. ..#.. ..#.. .###. .....",  // 1
    ".###. #...# ....# ...#. ..#.. .#... ##### .....",  // 2
    "##### ...#. ..#.. ...#. ....# #...# .###. .....",  // 3
    "...#. ..##. .#.#. #..#. ##### ...#. ...#. .....",  // 4
    "##### #.... ####. ....# ....# #...# .###. .....",  // 5
    "..##. .#... #.... ####. #...# #...# .###. .....",  // 6
    "##### ....# ...#. ..#.. .#... .#... .#... .....",  // 7
    ".###. #...# #...# .###. #...# #...# .###. .....",  // 8
    ".###. #...# #...# .#### ....# ...#. .##.. .....",  // 9
    "..... .##.. .##.. ..... .##.. .##.. ..... .....",  // :
    "..... .##.. .##.. ..... .##.. .##.. .#... .....",  // ;
    "...#. ..#.. .#... #.... .#... ..#.. ...#. .....",  // <
    "..... ..... ##### ..... ##### ..... ..... .....",  // =
    ".#... ..#.. ...#. ....# ...#. ..#.. .#... .....",  // >
    ".###. #...# ....# ...#. ..#.. ..... ..#.. .....",  // ?
    ".###. #...# ....# .##.# #.#.# #.#.# .###. .....",  // @
    ".###. #...# #...# ##### #...# #...# #...# .....",  // A
    "####. #...# #...# ####. #...# #...# ####. .....",  // B
    ".###. #...# #.... #.... #.... #...# .###. .....",  // C
    "###.. #..#. #...# #...# #...# #..#. ###.. .....",  // D
    "##### #.... #.... ####. #.... #.... ##### .....",  // E
    "##### #.... #.... ####. #.... #.... #.... .....",  // F
    ".###. #...# #.... #.### #...# #...# .#### .....",  // G
    "#...# #...# #...# ##### #...# #...# #...# .....",  // H
    ".###. ..#.. ..#.. ..#.. ..#.. ..#.. .###. .....",  // I
    "..### ...#. ...#. ...#. ...#. #..#. .##.. .....",  // J
    "#...# #..#. #.#.. ##... #.#.. #..#. #...# .....",  // K
    "#.... #.... #.... #.... #.... #.... ##### .....",  // L
    "#...# ##.## #.#.# #.#.# #...# #...# #...# .....",  // M
    "#...# #...# ##..# #.#.# #..## #...# #...# .....",  // N
    ".###. #...# #...# #...# #...# #...# .###. .....",  // O
    "####. #...# #...# ####. #.... #.... #.... .....",  // P
    ".###. #...# #...# #...# #.#.# #..#. .##.# .....",  // Q
    "####. #...# #...# ####. #.#.. #..#. #...# .....",  // R
    ".#### #.... #.... .###. ....# ....# ####. .....",  // S
    "##### ..#.. ..#.. ..#.. ..#.. ..#.. ..#.. .....",  // T
    "#...# #...# #...# #...# #...# #...# .###. .....",  // U
    "#...# #...# #...# #...# #...# .#.#. ..#.. .....",  // V
    "#...# #...# #...# #.#.# #.#.# #.#.# .#.#. .....",  // W
    "#...# #...# .#.#. ..#.. .#.#. #...# #...# .....",  // X
    "#...# #...# .#.#. ..#.. ..#.. ..#.. ..#.. .....",  // Y
    "##### ....# ...#. ..#.. .#... #.... ##### .....",  // Z
    ".###. .#... .#... .#... .#... .#... .###. .....",  // [
    "#.... #.... .#... ..#.. ...#. ....# ....# .....",  // backslash
    ".###. ...#. ...#. ...#. ...#. ...#. .###. .....",  // ]
    "..#.. .#.#. #...# ..... ..... ..... ..... .....",  // ^
    "..... ..... ..... ..... ..... ..... ..... #####",  // _
    ".#... ..#.. ..... ..... ..... ..... ..... .....",  // `
    "..... ..... .###. ....# .#### #...# .#### .....",  // a
    "#.... #.... #.##. ##..# #...# #...# ####. .....",  // b
    "..... ..... .###. #.... #.... #...# .###. .....",  // c
    "....# ....# .##.# #..## #...# #...# .#### .....",  // d
    "..... ..... .###. #...# ##### #.... .###. .....",  // e
    "..##. .#..# .#... ###.. .#... .#... .#... .....",  // f
    "..... ..... .#### #...# #...# .#### ....# .###.",  // g
    "#.... #.... #.##. ##..# #...# #...# #...# .....",  // h
    "..#.. ..... .##.. ..#.. ..#.. ..#.. .###. .....",  // i
    "...#. ..... ..##. ...#. ...#. ...#. #..#. .##..",  // j
    "#.... #.... #..#. #.#.. ##... #.#.. #..#. .....",  // k
    ".##.. ..#.. ..#.. ..#.. ..#.. ..#.. .###. .....",  // l
    "..... ..... ##.#. #.#.# #.#.# #.#.# #...# .....",  // m
    "..... ..... #.##. ##..# #...# #...# #...# .....",  // n
    "..... ..... .###. #...# #...# #...# .###. .....",  // o
    "..... ..... ####. #...# #...# ####. #.... #....",  // p
    "..... ..... .#### #...# #...# .#### ....# ....#",  // q
    "..... ..... #.##. ##..# #.... #.... #.... .....",  // r
    "..... ..... .###. #.... .###. ....# ####. .....",  // s
    ".#... .#... ###.. .#... .#... .#..# ..##. .....",  // t
    "..... ..... #...# #...# #...# #..## .##.# .....",  // u
    "..... ..... #...# #...# #...# .#.#. ..#.. .....",  // v
    "..... ..... #...# #...# #.#.# #.#.# .#.#. .....",  // w
    "..... ..... #...# .#.#. ..#.. .#.#. #...# .....",  // x
    "..... ..... #...# #...# #...# .#### ....# .###.",  // y
    "..... ..... ##### ...#. ..#.. .#... ##### .....",  // z
    "...#. ..#.. ..#.. .#... ..#.. ..#.. ...#. .....",  // {
    "..#.. ..#.. ..#.. ..#.. ..#.. ..#.. ..#.. .....",  // |
    ".#... ..#.. ..#.. ...#. ..#.. ..#.. .#... .....",  // }
    "..... ..... .#... #.#.# ...#. ..... ..... .....",  // ~
};

// Draws a glyph scaled by (sx, sy) at (x, y), with the outer corner of each
// stroke end cut (chamfer pixels), so the letters look rounded rather than boxy.
template <class Fill>
void stampGlyph(Image& img, char c, int x, int y, int sx, int sy, int cut, Fill fill) {
    for (int r = 0; r < 8; ++r)
        for (int col = 0; col < 5; ++col) {
            if (!glyphBit(c, col, r)) continue;
            auto on = [&](int dc, int dr) { return glyphBit(c, col + dc, r + dr); };
            for (int j = 0; j < sy; ++j)
                for (int i = 0; i < sx; ++i) {
                    // Distance into a corner of this block where nothing continues.
                    bool left = i < cut, right = i >= sx - cut, top = j < cut, bottom = j >= sy - cut;
                    int ci = left ? i : sx - 1 - i, cj = top ? j : sy - 1 - j;
                    bool corner = false;
                    if ((left || right) && (top || bottom) && ci + cj < cut) {
                        int dc = left ? -1 : 1, dr = top ? -1 : 1;
                        corner = !on(dc, 0) && !on(0, dr) && !on(dc, dr);
                    }
                    if (!corner) img.set(x + col * sx + i, y + r * sy + j, fill(x + col * sx + i, y + r * sy + j));
                }
        }
}

const Rgb FONT_INK{28, 24, 46};

}  // namespace

bool glyphBit(char c, int col, int row) {
    int code = (unsigned char)c;
    if (code < 32 || code > 126 || col < 0 || col > 4 || row < 0 || row > 7) return false;
    return GLYPHS[code - 32][row * 6 + col] == '#';
}

Image makeFont() {
    const int cols = 16, rows = 6;
    Image sheet(cols * 18, rows * 26);
    for (int code = 32; code <= 126; ++code) {
        int idx = code - 32, cx = (idx % cols) * 18, cy = (idx / cols) * 26;
        Image cell(18, 26);
        // Strokes of 3 pixels; light fill warming towards the foot of the line.
        stampGlyph(cell, char(code), 1, 1, 3, 3, 1, [](int, int y) {
            if (y < 8) return Rgb(255, 255, 255);
            if (y < 16) return Rgb(255, 246, 206);
            if (y < 22) return Rgb(252, 226, 160);
            return Rgb(244, 204, 130);
        });
        cell.outline(FONT_INK, true);
        sheet.paste(cell, cx, cy);
    }
    return sheet;
}

Image makeSelect() {
    // One piece of an endless bar: no vertical edge, and a stripe pattern whose
    // period (6) divides the piece's width (18), so copies join seamlessly.
    Image img(18, 26);
    for (int y = 0; y < 26; ++y)
        for (int x = 0; x < 18; ++x) {
            Rgb c;
            if (y == 0 || y == 25) c = Rgb(18, 22, 58);
            else if (y == 1) c = Rgb(140, 186, 255);
            else if (y == 24) c = Rgb(30, 54, 140);
            else if (y < 13) c = Rgb(74, 124, 232);
            else c = Rgb(54, 96, 206);
            if (y > 1 && y < 24 && (x + y) % 6 == 0) c = scale(c, 1.12);
            img.set(x, y, c);
        }
    return img;
}

Image makeLogo() {
    const char* title = "VORTELING";
    const int n = int(std::strlen(title)), sx = 5, sy = 6, gap = 6, y0 = 5;
    // Proportional spacing: each letter is as wide as its used columns.
    int left[16], width = -gap;
    for (int i = 0; i < n; ++i) {
        int lo = 5, hi = -1;
        for (int c = 0; c < 5; ++c)
            for (int r = 0; r < 8; ++r)
                if (glyphBit(title[i], c, r)) lo = std::min(lo, c), hi = std::max(hi, c);
        left[i] = width + gap - lo * sx;
        width += gap + (hi - lo + 1) * sx;
    }
    const int x0 = (288 - width) / 2;
    const int frames = 7;
    Image sheet(288, 64 * frames);
    for (int f = 0; f < frames; ++f) {
        Image fr(288, 64);
        // A shimmer band sweeps over the letters, one step per frame.
        double band = -40 + f * 56;
        auto fill = [&](int x, int y) {
            double t = (y - y0) / double(7 * sy);
            Rgb c = t < 0.25 ? Rgb(255, 240, 130) : t < 0.5 ? Rgb(255, 200, 70) : t < 0.75 ? Rgb(250, 146, 46)
                                                                                          : Rgb(226, 84, 40);
            double d = x - (y - y0) * 0.6 - band;
            if (d > -8 && d < 8) c = mix(c, Rgb(255, 255, 240), std::fabs(d) < 4 ? 0.85 : 0.5);
            return c;
        };
        // Extruded shadow first, then the outlined letters.
        Image shade(288, 64);
        for (int i = 0; i < n; ++i)
            for (int k = 1; k <= 3; ++k)
                stampGlyph(shade, title[i], x0 + left[i] + k, y0 + k, sx, sy, 2,
                           [](int, int) { return Rgb(120, 34, 44); });
        Image letters(288, 64);
        for (int i = 0; i < n; ++i) stampGlyph(letters, title[i], x0 + left[i], y0, sx, sy, 2, fill);
        // A bright lip on the top of every stroke.
        for (int y = 1; y < 64; ++y)
            for (int x = 0; x < 288; ++x)
                if (!letters.clear(x, y) && letters.clear(x, y - 1)) letters.set(x, y, mix(letters.get(x, y), Rgb(255, 255, 255), 0.6));
        fr.paste(shade, 0, 0);
        fr.paste(letters, 0, 0);
        fr.outline(Rgb(40, 18, 36), true);
        fr.outline(Rgb(40, 18, 36), false);
        // The fuse under the title burns from the right to the left.
        int fuseL = 14, fuseR = 274;
        int burnt = fuseR - (fuseR - fuseL) * (f + 1) / (frames + 1);
        Image fuse(288, 64);
        for (int x = fuseL; x < burnt; ++x) {
            int y = 57 + int(std::lround(std::sin(x * 0.11) * 1.5));
            fuse.set(x, y, (x / 3) % 2 ? Rgb(214, 184, 130) : Rgb(176, 140, 96));
            fuse.set(x, y + 1, Rgb(130, 96, 66));
        }
        fuse.outline(Rgb(40, 18, 36));
        fr.paste(fuse, 0, 0);
        int sy0 = 57 + int(std::lround(std::sin(burnt * 0.11) * 1.5));
        Rng rng(900 + f);
        for (int r = 0; r < 7; ++r) {
            double a = rng.uni() * 6.283, len = 2.5 + rng.uni() * 3.5;
            line(fr, burnt, sy0, burnt + std::cos(a) * len, sy0 + std::sin(a) * len, 0.5, Rgb(255, 160, 40));
        }
        ellipse(fr, burnt + 0.5, sy0 + 0.5, 2.6, 2.6, Rgb(255, 236, 110));
        fr.set(burnt, sy0, Rgb(255, 255, 245));
        // Twinkling sparks over the letters.
        for (int s = 0; s < 5; ++s) {
            int x = 10 + rng.below(268), y = 4 + rng.below(40);
            if (fr.clear(x, y)) continue;
            const Rgb w(255, 255, 235), g(255, 232, 120);
            int arm = 2 + (s + f) % 2;
            for (int k = 1; k <= arm; ++k) {
                Rgb c = k == 1 ? w : g;
                fr.set(x - k, y, c), fr.set(x + k, y, c), fr.set(x, y - k, c), fr.set(x, y + k, c);
            }
            fr.set(x, y, w);
        }
        sheet.paste(fr, 0, f * 64);
    }
    return sheet;
}
