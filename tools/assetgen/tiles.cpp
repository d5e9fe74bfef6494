// Board tiles: three places, each with a calm floor, a breakable block and a
// solid raised wall drawn from one small palette.
#include <cmath>

#include "art.h"

namespace {

struct Theme {
    Tones floor;
    Tones block;
    Tones wall;
    Rgb blockInk;  // outline of the block
    Rgb wallInk;   // outline of the wall
    Rgb accent;    // moss, rust or frost on the walls
    Rgb shadow;    // shadow a block casts on the floor
};

// A raised slab: lit bevel on the top and left, shadow on the bottom and right,
// a one-pixel outline around it.
void slab(Image& img, int x, int y, int w, int h, const Tones& t, Rgb ink, int bevel) {
    img.rect(x, y, w, h, ink);
    img.rect(x + 1, y + 1, w - 2, h - 2, t.mid);
    for (int i = 0; i < bevel; ++i) {
        img.rect(x + 1, y + 1 + i, w - 2 - i, 1, t.light);  // top
        img.rect(x + 1 + i, y + 1, 1, h - 2 - i, t.light);  // left
        img.rect(x + 1 + i, y + h - 2 - i, w - 2 - i, 1, t.dark);  // bottom
        img.rect(x + w - 2 - i, y + 1 + i, 1, h - 2 - i, t.dark);  // right
    }
}

// Speckles of a tone inside a box, from a stable hash.
void speckle(Image& img, int x, int y, int w, int h, Rgb c, double density, int seed) {
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            if (hash01(i, j, seed) < density) img.set(i, j, c);
}

// ---------- floors ----------

void meadowFloor(Image& img, const Theme& th) {
    img.rect(0, 0, 32, 32, th.floor.mid);
    // Soft patches of lighter and darker grass, then small blades.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            double n = std::sin((x + 3) * 0.39) * std::sin((y + 5) * 0.39 * 1.0) + 0.35 * std::sin((x + y) * 0.196);
            if (n > 0.72) img.set(x, y, th.floor.light);
        }
    for (int k = 0; k < 14; ++k) {
        int x = int(hash01(k, 1, 91) * 32), y = int(hash01(k, 2, 91) * 32);
        img.set(x, y, th.floor.dark);
        img.set(x, (y + 1) % 32, th.floor.dark);
        img.set((x + 1) % 32, y, th.floor.light);
    }
    // Two tiny flowers so a big field does not look empty.
    img.set(8, 22, Rgb(246, 238, 170));
    img.set(24, 7, Rgb(246, 238, 170));
    img.set(24, 8, th.floor.dark);
}

void keepFloor(Image& img, const Theme& th) {
    // Four flagstones per tile, joints on the left and top edges only so that
    // neighbouring tiles share them.
    img.rect(0, 0, 32, 32, th.floor.mid);
    speckle(img, 0, 0, 32, 32, th.floor.light, 0.06, 17);
    speckle(img, 0, 0, 32, 32, th.floor.dark, 0.05, 18);
    for (int i = 0; i < 32; ++i) {
        img.set(i, 0, th.floor.dark);
        img.set(i, 16, th.floor.dark);
        img.set(0, i, th.floor.dark);
        img.set(i < 16 ? 20 : 10, i, th.floor.dark);  // staggered joints
        img.set(i, 1, th.floor.light);
        img.set(i, 17, th.floor.light);
    }
    img.set(21, 1, th.floor.dark), img.set(11, 17, th.floor.dark);
}

void iceFloor(Image& img, const Theme& th) {
    img.rect(0, 0, 32, 32, th.floor.mid);
    // Wind-swept streaks of snow and a few glints.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            double n = std::sin((x * 2 + y) * 0.196 * 1.0) + 0.6 * std::sin((y * 3 - x) * 0.196);
            if (n > 1.15) img.set(x, y, th.floor.light);
            else if (n < -1.35) img.set(x, y, th.floor.dark);
        }
    img.set(6, 9, Rgb(240, 248, 255)), img.set(22, 25, Rgb(240, 248, 255));
}

// ---------- blocks ----------

// A block standing on the floor casts a short shadow to the bottom right.
void floorUnder(Image& img, int ox, const Image& floor, const Theme& th) {
    img.paste(floor, 0, 0, 32, 32, ox, 0);
    for (int y = 3; y < 32; ++y) img.set(ox + 30, y, th.shadow), img.set(ox + 31, y, th.shadow);
    for (int x = ox + 3; x < ox + 32; ++x) img.set(x, 30, th.shadow), img.set(x, 31, th.shadow);
}

void crate(Image& img, int ox, const Theme& th) {
    const Tones& t = th.block;
    int x0 = ox + 1, y0 = 1, s = 29;
    img.rect(x0, y0, s, s, th.blockInk);
    img.rect(x0 + 1, y0 + 1, s - 2, s - 2, t.dark);
    // Planks of the panel.
    for (int p = 0; p < 3; ++p) {
        int py = y0 + 4 + p * 7;
        img.rect(x0 + 4, py, s - 8, 6, t.mid);
        img.rect(x0 + 4, py, s - 8, 1, t.light);
    }
    // Frame.
    img.rect(x0 + 1, y0 + 1, s - 2, 3, t.light);
    img.rect(x0 + 1, y0 + 1, 3, s - 2, t.light);
    img.rect(x0 + 1, y0 + s - 4, s - 2, 3, t.mid);
    img.rect(x0 + s - 4, y0 + 1, 3, s - 2, t.mid);
    img.rect(x0 + 1, y0 + s - 2, s - 2, 1, t.dark);
    img.rect(x0 + s - 2, y0 + 1, 1, s - 2, t.dark);
    // Diagonal brace, bottom left to top right.
    for (int i = 0; i < s - 8; ++i) {
        int x = x0 + 4 + i, y = y0 + s - 5 - i;
        img.set(x, y - 1, th.blockInk);
        img.set(x, y, t.light);
        img.set(x, y + 1, t.mid);
        img.set(x, y + 2, t.mid);
        img.set(x, y + 3, th.blockInk);
    }
    // Nails at the corners.
    const int nails[4][2] = {{2, 2}, {s - 4, 2}, {2, s - 4}, {s - 4, s - 4}};
    for (auto& n : nails) img.set(x0 + n[0], y0 + n[1], th.blockInk);
    // A crack that says it will break.
    const int crack[][2] = {{18, 5}, {19, 6}, {19, 7}, {20, 8}};
    for (auto& c : crack) img.set(x0 + c[0], y0 + c[1], th.blockInk);
}

void bricks(Image& img, int ox, const Theme& th) {
    const Tones& t = th.block;
    int x0 = ox + 1, y0 = 1, s = 29;
    img.rect(x0, y0, s, s, th.blockInk);
    // Three courses of bricks, staggered, each brick with its own bevel.
    for (int row = 0; row < 3; ++row) {
        int by = y0 + 1 + row * 9;
        int shift = row % 2 ? -7 : 0;
        for (int bx = shift; bx < s; bx += 14) {
            int l = std::max(bx, 1), r = std::min(bx + 13, s - 1);
            if (r - l < 3) continue;
            int x = x0 + l, w = r - l;
            img.rect(x, by, w, 8, t.mid);
            img.rect(x, by, w, 1, t.light);
            img.rect(x, by, 1, 8, t.light);
            img.rect(x, by + 7, w, 1, t.dark);
            img.rect(x + w - 1, by, 1, 8, t.dark);
            speckle(img, x + 1, by + 1, w - 2, 6, t.dark, 0.08, 40 + row * 7 + bx);
        }
    }
    // Cracks running through the mortar and bricks.
    const int crack[][2] = {{9, 3}, {10, 4}, {10, 5}, {11, 6}, {11, 7}, {12, 8}, {12, 9}, {13, 10}, {12, 11},
                            {20, 19}, {21, 20}, {21, 21}, {22, 22}, {23, 23}, {22, 24}};
    for (auto& c : crack) img.set(x0 + c[0], y0 + c[1], th.blockInk);
}

void iceCube(Image& img, int ox, const Theme& th) {
    const Tones& t = th.block;
    int x0 = ox + 1, y0 = 1, s = 29;
    slab(img, x0, y0, s, s, t, th.blockInk, 2);
    // Glassy streaks from the top left and a frosted bottom.
    for (int i = 0; i < 10; ++i) {
        img.set(x0 + 5 + i, y0 + 14 - i, t.light);
        img.set(x0 + 6 + i, y0 + 14 - i, t.light);
        img.set(x0 + 12 + i, y0 + 22 - i, t.light);
    }
    img.rect(x0 + 4, y0 + 4, 3, 2, Rgb(250, 254, 255));
    img.rect(x0 + 4, y0 + 6, 1, 2, Rgb(250, 254, 255));
    const int crack[][2] = {{20, 3}, {19, 4}, {19, 5}, {18, 6}, {19, 7}, {17, 7}, {16, 8},
                            {6, 20}, {7, 21}, {8, 21}, {9, 22}, {9, 23}};
    for (auto& c : crack) img.set(x0 + c[0], y0 + c[1], th.blockInk);
}

// ---------- walls ----------

void stoneWall(Image& img, int ox, const Theme& th) {
    slab(img, ox, 0, 32, 32, th.wall, th.wallInk, 3);
    speckle(img, ox + 4, 4, 24, 24, th.wall.dark, 0.07, 5);
    speckle(img, ox + 4, 4, 24, 24, th.wall.light, 0.04, 6);
    // A seam that splits the slab into two big stones.
    for (int x = 4; x < 28; ++x) img.set(ox + x, 16, th.wall.dark);
    for (int x = 4; x < 28; ++x) img.set(ox + x, 17, th.wall.light);
    for (int y = 17; y < 28; ++y) img.set(ox + 13, y, th.wall.dark);
    for (int y = 4; y < 16; ++y) img.set(ox + 21, y, th.wall.dark);
    // Moss on the top.
    const int moss[][3] = {{2, 1, 7}, {3, 2, 3}, {19, 1, 6}, {20, 2, 3}, {11, 1, 2}};
    for (auto& m : moss) img.rect(ox + m[0], m[1], m[2], 1, th.accent);
    img.set(ox + 1, 3, th.accent), img.set(ox + 1, 4, th.accent);
}

void ironWall(Image& img, int ox, const Theme& th) {
    slab(img, ox, 0, 32, 32, th.wall, th.wallInk, 2);
    // An inset plate with rivets at its corners.
    int x0 = ox + 6, y0 = 6;
    img.rect(x0, y0, 20, 20, th.wall.dark);
    img.rect(x0 + 1, y0 + 1, 19, 19, th.wall.light);
    img.rect(x0 + 1, y0 + 1, 18, 18, th.wall.mid);
    for (int i = 0; i < 16; i += 3) img.set(x0 + 3 + i, y0 + 15 - i, th.wall.light);
    const int rivets[4][2] = {{3, 3}, {27, 3}, {3, 27}, {27, 27}};
    for (auto& r : rivets) {
        img.set(ox + r[0], r[1], th.wall.light);
        img.set(ox + r[0] + 1, r[1] + 1, th.wall.dark);
        img.set(ox + r[0] + 1, r[1], th.wall.mid);
        img.set(ox + r[0], r[1] + 1, th.wall.mid);
    }
    // Streaks of rust.
    img.rect(ox + 9, 26, 1, 3, th.accent);
    img.rect(ox + 22, 26, 1, 2, th.accent);
}

void frostWall(Image& img, int ox, const Theme& th) {
    slab(img, ox, 0, 32, 32, th.wall, th.wallInk, 3);
    speckle(img, ox + 4, 8, 24, 20, th.wall.dark, 0.08, 9);
    for (int x = 4; x < 28; ++x) img.set(ox + x, 18, th.wall.dark);
    for (int y = 18; y < 28; ++y) img.set(ox + 16, y, th.wall.dark);
    // A cap of snow over the top with icicles.
    img.rect(ox + 1, 1, 30, 4, th.accent);
    img.rect(ox + 1, 1, 30, 1, Rgb(250, 254, 255));
    const int drips[][2] = {{4, 3}, {9, 2}, {15, 4}, {22, 2}, {27, 3}};
    for (auto& d : drips) img.rect(ox + d[0], 5, 2, d[1], th.accent);
    img.rect(ox + 1, 5, 1, 2, th.accent);
}

}  // namespace

Image makeTiles(int theme) {
    Image img(96, 32, Rgb(0, 0, 0));
    Image floor(32, 32, Rgb(0, 0, 0));
    if (theme == 0) {
        // Stone keep: grey flagstones, cracked red bricks, riveted iron.
        Theme th{{{150, 144, 136}, {138, 132, 126}, {118, 112, 108}},
                 {{232, 150, 104}, {198, 108, 74}, {150, 72, 56}},
                 {{120, 130, 156}, {78, 86, 112}, {52, 58, 82}},
                 {70, 34, 36}, {24, 26, 40}, {160, 88, 52}, {106, 100, 98}};
        keepFloor(floor, th);
        img.paste(floor, 0, 0);
        floorUnder(img, 32, floor, th);
        bricks(img, 32, th);
        ironWall(img, 64, th);
    } else if (theme == 1) {
        // Frozen arena: packed snow, cubes of clear ice, slate walls under snow.
        Theme th{{{186, 206, 224}, {170, 192, 214}, {150, 174, 200}},
                 {{236, 250, 255}, {170, 226, 246}, {110, 180, 220}},
                 {{104, 116, 150}, {70, 82, 116}, {48, 56, 86}},
                 {40, 70, 120}, {22, 24, 44}, {222, 236, 248}, {132, 154, 184}};
        iceFloor(floor, th);
        img.paste(floor, 0, 0);
        floorUnder(img, 32, floor, th);
        iceCube(img, 32, th);
        frostWall(img, 64, th);
    } else {
        // Meadow: soft grass, wooden crates, old mossy stones.
        Theme th{{{120, 184, 88}, {108, 172, 80}, {92, 154, 70}},
                 {{242, 196, 120}, {212, 150, 86}, {160, 102, 58}},
                 {{150, 152, 170}, {108, 110, 130}, {74, 76, 98}},
                 {72, 42, 36}, {36, 34, 54}, {98, 160, 64}, {80, 134, 64}};
        meadowFloor(floor, th);
        img.paste(floor, 0, 0);
        floorUnder(img, 32, floor, th);
        crate(img, 32, th);
        stoneWall(img, 64, th);
    }
    return img;
}
