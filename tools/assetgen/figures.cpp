// The walking figures: a round bomber and a little robot (both with bodies in
// the three body greens, which each player's colour replaces), and the silly
// chicken that the "kurap" look puts on the whole board.
#include <cmath>

#include "art.h"

namespace {

// Builds sprite sheets in code from 32 by 32 cells. A cell starts as an empty Figure, and its
// parts are laid from back to front, so the order of the lay calls decides what covers what. Small
// details such as eyes are then painted straight onto the frame, after the outlining. The left
// view is the right view mirrored as a last step. sheetOf runs one walk function and one dead
// function over the directions and frames and pastes the cells into a sheet, which makePlayerSet
// and makeKurap return.
const Tones BODY{BODY_LIGHT, BODY_MID, BODY_DARK};
const Tones SKIN{{255, 226, 196}, {244, 196, 158}, {212, 150, 122}};
const Tones BOOT{{124, 92, 140}, {92, 66, 110}, {64, 46, 82}};
const Tones GLOVE{{255, 252, 244}, {230, 224, 222}, {190, 182, 196}};
const Tones POMPOM{{255, 150, 170}, {236, 92, 120}, {184, 56, 92}};
const Tones STEEL{{206, 212, 226}, {150, 158, 180}, {104, 110, 136}};
const Tones HALO{{255, 250, 170}, {252, 218, 80}, {214, 166, 40}};
const Rgb EYE{34, 32, 52};
const Rgb CHEEK{250, 150, 150};

// The values double as row numbers in the sheet, since sheetOf passes its row index as the
// direction. Reordering them would swap the rows.
enum Dir { UP = 0, RIGHT = 1, DOWN = 2, LEFT = 3 };

// Each part of a figure is drawn on its own layer, outlined, and laid over the
// parts behind it, so that overlapping parts stay apart.
struct Figure {
    Image frame{32, 32};
    // Outlines the part in place, so a layer should be finished before it is laid. Layers are as
    // large as the frame, which is why the paste offset is zero and part coordinates are figure
    // coordinates.
    void lay(Image& part, Rgb ink = INK) {
        part.outline(ink);
        frame.paste(part, 0, 0);
    }
};

Image layer() { return Image(32, 32); }

// A box with rounded corners, lit from the top left.
void box(Image& img, int x, int y, int w, int h, const Tones& t, int radius = 2) {
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            int dx = std::min(i, w - 1 - i), dy = std::min(j, h - 1 - j);
            // Drops corner pixels whose dx + dy is below radius - 1. Radius 1 keeps the square
            // corner, 2 drops one pixel (2 + 2 > 3), 3 drops three and 4 drops six.
            if (dx < radius && dy < radius && (radius - dx) + (radius - dy) > radius + 1) continue;
            Rgb c = t.mid;
            if (j < 2 || i < 2) c = t.light;
            // Tested after the light edge, so dark wins where they overlap. The next two lines
            // then turn the top right and bottom left corners to mid, where the lit and shaded
            // edges meet.
            if (j >= h - 2 || i >= w - 2) c = t.dark;
            if (j < 2 && i >= w - 2) c = t.mid;
            if (i < 2 && j >= h - 2) c = t.mid;
            img.set(x + i, y + j, c);
        }
}

// Foot and hand offsets of the walk cycle: contact, passing, contact, passing.
int footLift(int phase, bool left) {
    if (phase % 2) return 0;
    // Negative is up. In phase 0 the right foot is 2 pixels off the ground, in phase 2 the left
    // one; in the odd phases both stand.
    return (phase == 0) == left ? 0 : -2;
}
// Runs 1, 0, -1, 0 over the cycle. Callers add it for one hand and subtract it for the other, so
// the two move in opposition.
int swing(int phase) { return phase == 0 ? 1 : phase == 2 ? -1 : 0; }

// ---------------- the round bomber ----------------

void bomberHead(Figure& f, int dir) {
    Image p = layer();
    // Pompom on a little stalk.
    line(p, 16, 3, 16, 5, 0.5, POMPOM.dark);
    ball(p, 16, 2.6, 2.2, 2.1, POMPOM);
    f.lay(p);
    Image h = layer();
    // Laid after the pompom, so the hood, whose top is near row 3.5, covers the foot of the stalk.
    ball(h, 16, 11.5, 8.6, 8.0, BODY);
    f.lay(h);
    if (dir == UP) {
        // The back of the hood: a seam.
        for (int y = 6; y < 18; ++y) f.frame.set(16, y, BODY_DARK);
        return;
    }
    Image face = layer();
    // In profile the face moves 3.5 pixels forward and narrows, so its edge at 19.5 + 4.3 = 23.8
    // stays inside the hood's 24.6.
    double cx = dir == DOWN ? 16 : 19.5, rx = dir == DOWN ? 5.6 : 4.3;
    ball(face, cx, 13, rx, 4.4, SKIN);
    f.lay(face);
    if (dir == DOWN) {
        f.frame.rect(13, 11, 2, 3, EYE), f.frame.rect(18, 11, 2, 3, EYE);
        f.frame.set(13, 11, Rgb(255, 255, 255)), f.frame.set(18, 11, Rgb(255, 255, 255));
        f.frame.set(12, 15, CHEEK), f.frame.set(20, 15, CHEEK);
        f.frame.rect(15, 15, 3, 1, Rgb(170, 80, 90));
    } else {
        f.frame.rect(20, 11, 2, 3, EYE);
        f.frame.set(21, 11, Rgb(255, 255, 255));
        f.frame.set(19, 15, CHEEK);
        f.frame.rect(22, 15, 1, 1, Rgb(170, 80, 90));
    }
}

void bomberBody(Figure& f, int dir, int phase) {
    // Feet first: they are behind the body.
    Image feet = layer();
    if (dir == UP || dir == DOWN) {
        ellipse(feet, 12, 29.5 + footLift(phase, true), 3.2, 2.2, BOOT.mid);
        ellipse(feet, 20, 29.5 + footLift(phase, false), 3.2, 2.2, BOOT.mid);
    } else {
        // The profile stride is 10 pixels wide in the even phases and 4 in the odd ones, where the
        // far foot also lifts by 1. Phases 0 and 2 share the same feet; only the hands tell them
        // apart.
        double a = phase % 2 ? 14.5 : 11.5, b = phase % 2 ? 18.5 : 21.5;
        ellipse(feet, a, 29.5 - (phase % 2), 3.2, 2.2, BOOT.dark);
        ellipse(feet, b, 29.5, 3.4, 2.2, BOOT.mid);
    }
    // Lights the upper rim of the boots: a mid pixel with nothing above it. The far boot in
    // profile is painted dark, so it fails the test and stays dull.
    for (int y = 27; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if (feet.get(x, y) == BOOT.mid && feet.clear(x, y - 1)) feet.set(x, y, BOOT.light);
    f.lay(feet);
    // The far hand in profile is behind the body.
    if (dir == RIGHT) {
        // Moves against the near hand drawn further down: in phase 0 this one is at x 13 and the
        // near one at 19.
        Image hand = layer();
        ball(hand, 16 - 3 * swing(phase), 22, 2.3, 2.3, GLOVE);
        f.lay(hand);
    }
    Image body = layer();
    // The belt recolours only pixels this ball has painted, so it follows the round silhouette. It
    // has to come after the ball and before the layer is laid.
    ball(body, 16, 22.5, 7.6, 6.6, BODY);
    // Belt with a buckle.
    for (int x = 0; x < 32; ++x)
        for (int y = 24; y <= 25; ++y)
            if (!body.clear(x, y)) body.set(x, y, BOOT.dark);
    if (dir == DOWN) body.rect(15, 24, 3, 2, Rgb(250, 210, 90));
    if (dir == RIGHT) body.rect(20, 24, 2, 2, Rgb(250, 210, 90));
    if (dir == UP) body.rect(13, 18, 6, 5, BOOT.mid), body.rect(14, 19, 4, 1, BOOT.light);  // backpack
    f.lay(body);
    Image hands = layer();
    if (dir == RIGHT) {
        ball(hands, 16 + 3 * swing(phase), 23, 2.4, 2.4, GLOVE);
    } else {
        ball(hands, 8.5, 22.5 + swing(phase), 2.4, 2.4, GLOVE);
        ball(hands, 23.5, 22.5 - swing(phase), 2.4, 2.4, GLOVE);
    }
    f.lay(hands);
}

Image bomber(int dir, int phase) {
    Figure f;
    // The drawing functions get RIGHT for both profiles and need no case for LEFT. The mirror test
    // below must look at dir, because d no longer tells the two apart.
    int d = dir == LEFT ? RIGHT : dir;
    bomberBody(f, d, phase);
    bomberHead(f, d);
    if (dir == LEFT) f.frame.mirror(0, 0, 32, 32);
    return f.frame;
}

// ---------------- the robot ----------------

Image robot(int dir, int phase) {
    Figure f;
    int d = dir == LEFT ? RIGHT : dir;
    Image feet = layer();
    if (d == UP || d == DOWN) {
        box(feet, 9, 27 + footLift(phase, true), 6, 5, STEEL, 1);
        box(feet, 17, 27 + footLift(phase, false), 6, 5, STEEL, 1);
    } else {
        // In the passing phases the feet cover columns 11 to 17 and 16 to 22. They share one
        // layer, so no ink line parts them where they overlap.
        int a = phase % 2 ? 11 : 8, b = phase % 2 ? 16 : 19;
        box(feet, a, 27 - (phase % 2), 7, 5, STEEL, 1);
        box(feet, b, 27, 7, 5, STEEL, 1);
    }
    f.lay(feet);
    // Arms on springs.
    Image arms = layer();
    if (d == RIGHT) {
        // The hand goes through x 18, 15, 12, 15 while the shoulder stays at 15, so the arm line
        // slants with the swing. The hand box is 5 wide and starts at hx - 2 to stay centred on
        // the line's end.
        int hx = 15 + 3 * swing(phase);
        line(arms, 15, 19, hx, 23, 0.8, STEEL.dark);
        box(arms, hx - 2, 22, 5, 4, STEEL, 1);
    } else {
        box(arms, 5, 19 + swing(phase), 4, 6, STEEL, 1);
        box(arms, 23, 19 - swing(phase), 4, 6, STEEL, 1);
    }
    Image body = layer();
    box(body, 8, 16, 16, 12, BODY, 3);
    if (d == DOWN) {
        box(body, 12, 19, 8, 5, STEEL, 1);
        body.set(14, 21, Rgb(255, 80, 80)), body.set(17, 21, Rgb(255, 220, 60));
    } else if (d == UP) {
        for (int y = 19; y < 25; y += 2) body.rect(11, y, 10, 1, BODY_DARK);
    } else {
        box(body, 16, 19, 6, 5, STEEL, 1);
        body.set(18, 21, Rgb(255, 80, 80));
    }
    // In profile the arm crosses the chest, and the body would hide it if laid later. Seen from
    // front or back, the arms go first, so the body covers their inner columns, 8 and 23.
    if (d == RIGHT) {
        f.lay(body);
        f.lay(arms);
    } else {
        f.lay(arms);
        f.lay(body);
    }
    // Antenna and head.
    Image ant = layer();
    line(ant, 16, 2, 16, 5, 0.5, STEEL.dark);
    ball(ant, 16, 2, 1.8, 1.8, POMPOM);
    f.lay(ant);
    Image head = layer();
    box(head, 7, 4, 18, 13, BODY, 4);
    // The bolts sit just outside the head, which spans columns 7 to 24. Drawn before the layer is
    // laid, they share one outline with it.
    head.rect(6, 9, 1, 4, STEEL.mid);  // ear bolts
    head.rect(25, 9, 1, 4, STEEL.mid);
    if (d == DOWN) {
        head.rect(10, 8, 12, 6, Rgb(30, 40, 70));
        head.rect(11, 9, 3, 3, Rgb(130, 240, 255)), head.rect(18, 9, 3, 3, Rgb(130, 240, 255));
        head.set(11, 9, Rgb(240, 255, 255)), head.set(18, 9, Rgb(240, 255, 255));
        head.rect(14, 13, 4, 1, Rgb(60, 80, 120));
    } else if (d == RIGHT) {
        head.rect(17, 8, 7, 6, Rgb(30, 40, 70));
        head.rect(20, 9, 3, 3, Rgb(130, 240, 255));
        head.set(20, 9, Rgb(240, 255, 255));
    } else {
        for (int y = 8; y < 14; y += 2) head.rect(11, y, 10, 1, BODY_DARK);
    }
    f.lay(head);
    if (dir == LEFT) f.frame.mirror(0, 0, 32, 32);
    return f.frame;
}

// ---------------- the dead figure ----------------

// A little ghost in the player's colour rising with a halo over the flattened
// body; the four frames make a slow bob.
Image deadFigure(int set, int k) {
    Figure f;
    Image flat = layer();
    if (set == 0) {
        ellipse(flat, 16, 28.5, 11, 3.2, BODY.mid);
        ellipse(flat, 15, 27.5, 7, 1.5, BODY.light);
        for (int x = 0; x < 32; ++x)
            if (!flat.clear(x, 30)) flat.set(x, 30, BODY.dark);
        ellipse(flat, 5, 29, 2.2, 1.8, GLOVE.mid);
        ellipse(flat, 27, 29, 2.2, 1.8, GLOVE.mid);
    } else {
        box(flat, 5, 26, 22, 6, BODY, 2);
        box(flat, 11, 23, 4, 3, STEEL, 1);  // a loose bolt
    }
    f.lay(flat);
    // X-ed out eyes on the flattened body.
    for (int i = 0; i < 3; ++i) {
        // Both diagonals of a 3 by 3 cross are drawn at once, meeting at (12, 28) and (20, 28).
        f.frame.set(11 + i, 27 + i, EYE), f.frame.set(13 - i, 27 + i, EYE);
        f.frame.set(19 + i, 27 + i, EYE), f.frame.set(21 - i, 27 + i, EYE);
    }
    // k indexes both tables, so it must be 0 to 3. At the highest point, k = 2, gy is 11 and the
    // halo's top row, gy - 10, is 1, still inside the cell.
    const int rise[4] = {0, -2, -4, -2};
    const int sway[4] = {0, 1, 0, -1};
    int gy = 15 + rise[k], gx = 16 + sway[k];
    Image ghost = layer();
    ellipse(ghost, gx, gy, 5.5, 5.5, BODY.light);
    ghost.rect(gx - 5, gy, 11, 5, BODY.light);
    // Adding 5 keeps the remainder from going negative. With k = 0, columns 2, 3, 6, 7 and 10 from
    // the left are cleared. Each frame shifts the pattern by one, and its period of 4 matches the
    // four frames, so the loop closes.
    for (int x = -5; x <= 5; ++x) {
        // wavy hem, shifting with the frame
        int cut = ((x + 5 + k) % 4 < 2) ? 0 : 1;
        if (cut) ghost.set(gx + x, gy + 4, MAGENTA);
    }
    // Shades columns gx + 3 to gx + 6. The clear test keeps the shade within the silhouette and
    // stops it from refilling the hem cuts.
    for (int y = gy - 5; y < gy + 5; ++y)
        for (int x = gx + 1; x <= gx + 6; ++x)
            if (!ghost.clear(x, y) && x > gx + 2) ghost.set(x, y, BODY.mid);
    f.lay(ghost);
    f.frame.rect(gx - 3, gy - 2, 2, 2, EYE), f.frame.rect(gx + 1, gy - 2, 2, 2, EYE);
    f.frame.rect(gx - 1, gy + 1, 2, 1, EYE);
    // Halo above the ghost.
    Image halo = layer();
    ellipse(halo, gx + 0.5, gy - 8, 5.5, 2.2, HALO.mid);
    for (int x = 0; x < 32; ++x)
        if (!halo.clear(x, gy - 10)) halo.set(x, gy - 10, HALO.light);
    // A dark gold outline replaces the usual ink here. The hole is cut from the frame afterwards,
    // so the outlining cannot draw a rim inside it.
    f.lay(halo, HALO.dark);
    f.frame.rect(gx - 2, gy - 8, 5, 1, MAGENTA);  // the hole of the ring
    return f.frame;
}

// ---------------- the chicken ----------------

const Tones FEATHER{{255, 255, 252}, {236, 232, 228}, {200, 196, 206}};
const Tones BEAK{{255, 222, 96}, {246, 182, 48}, {210, 130, 30}};
const Tones COMB{{255, 110, 100}, {228, 52, 52}, {170, 30, 44}};

void chickenLegs(Figure& f, int d, int phase) {
    Image legs = layer();
    auto leg = [&](double x, double lift) {
        // The top of the leg stays at row 26, behind the body, so a negative lift shortens the leg
        // instead of moving it.
        line(legs, x, 26, x, 29 + lift, 0.5, BEAK.dark);
        line(legs, x - 2, 30 + lift, x + 2, 30 + lift, 0.5, BEAK.dark);
        legs.set(int(x), int(30 + lift), BEAK.mid);
    };
    if (d == UP || d == DOWN) {
        // Halving turns the foot lift of -2 into -1, a smaller step for the short legs.
        leg(13, footLift(phase, true) / 2);
        leg(19, footLift(phase, false) / 2);
    } else {
        leg(phase % 2 ? 15 : 12, 0);
        leg(phase % 2 ? 17 : 20, phase % 2 ? -1 : 0);
    }
    f.lay(legs);
}

Image chicken(int dir, int phase) {
    Figure f;
    int d = dir == LEFT ? RIGHT : dir;
    chickenLegs(f, d, phase);
    Image body = layer();
    if (d == RIGHT) {
        // Tail feathers at the back.
        polygon(body, {{4, 13}, {11, 19}, {7, 22}}, FEATHER.dark);
        ball(body, 15, 22, 9, 6.5, FEATHER);
    } else {
        ball(body, 16, 22, 8.5, 7, FEATHER);
    }
    if (d == UP) {
        polygon(body, {{12, 22}, {16, 11}, {20, 22}}, FEATHER.light);  // tail up
    }
    f.lay(body);
    Image wing = layer();
    if (d == RIGHT) {
        ellipse(wing, 14 - swing(phase), 22, 5, 3.2, FEATHER.mid);
        ellipse(wing, 13 - swing(phase), 21, 3, 1.5, FEATHER.light);
    } else {
        ellipse(wing, 7.5, 22 + swing(phase), 2.5, 4, FEATHER.mid);
        ellipse(wing, 24.5, 22 - swing(phase), 2.5, 4, FEATHER.mid);
    }
    f.lay(wing);
    Image comb = layer();
    // Comb and head follow hx, but the beak, wattle and eyes below use fixed coordinates for each
    // view. Changing hx means moving those too.
    double hx = d == RIGHT ? 19 : 16;
    ellipse(comb, hx - 2, 5, 1.8, 2.2, COMB.mid);
    ellipse(comb, hx + 1, 4, 1.8, 2.4, COMB.mid);
    ellipse(comb, hx + 3.5, 5.5, 1.5, 1.8, COMB.dark);
    f.lay(comb);
    Image head = layer();
    ball(head, hx, 11, 6, 5.8, FEATHER);
    f.lay(head);
    // Nothing of the face shows from behind. Leaving before the mirror step is fine, as d is UP
    // only when dir is UP.
    if (d == UP) return f.frame;
    Image beak = layer();
    if (d == DOWN) {
        polygon(beak, {{13.5, 12}, {18.5, 12}, {16, 15.5}}, BEAK.mid);
        beak.rect(14, 12, 4, 1, BEAK.light);
        ellipse(beak, 16, 17.5, 1.3, 1.6, COMB.mid);
    } else {
        polygon(beak, {{23, 10}, {28.5, 12}, {23, 14}}, BEAK.mid);
        beak.rect(23, 11, 4, 1, BEAK.light);
        ellipse(beak, 23.5, 16, 1.2, 1.6, COMB.mid);
    }
    f.lay(beak);
    // Painted after the beak is laid, so its outline cannot cover the eyes.
    if (d == DOWN) {
        f.frame.rect(12, 9, 2, 2, EYE), f.frame.rect(18, 9, 2, 2, EYE);
    } else {
        f.frame.rect(20, 8, 2, 2, EYE);
    }
    if (dir == LEFT) f.frame.mirror(0, 0, 32, 32);
    return f.frame;
}

// A chicken on its back, legs in the air, feathers drifting up.
Image deadChicken(int k) {
    Figure f;
    Image legs = layer();
    // Alternates 0 and 1, spreading both feet outward by a pixel. The toe bars shift by the same
    // amount, so they stay centred on the leg ends.
    int kick = k % 2;
    line(legs, 12, 24, 10 - kick, 18, 0.5, BEAK.dark);
    line(legs, 20, 24, 22 + kick, 18, 0.5, BEAK.dark);
    line(legs, 8 - kick, 17, 12 - kick, 17, 0.5, BEAK.dark);
    line(legs, 20 + kick, 17, 24 + kick, 17, 0.5, BEAK.dark);
    f.lay(legs);
    Image body = layer();
    ball(body, 16, 27, 10, 4.5, FEATHER);
    ball(body, 26, 28, 3.5, 3, FEATHER);
    f.lay(body);
    f.frame.set(26, 27, EYE), f.frame.set(27, 28, EYE), f.frame.set(27, 27, EYE), f.frame.set(26, 28, EYE);
    Image beak = layer();
    polygon(beak, {{29, 27}, {31.5, 28.5}, {29, 30}}, BEAK.mid);
    f.lay(beak);
    const double feathers[3][2] = {{6, 12}, {17, 8}, {25, 14}};
    for (int i = 0; i < 3; ++i) {
        Image fe = layer();
        // Each feather rises 2 pixels a frame and drops back after four, with i putting each one a
        // frame ahead of the one before. The first goes through y 12, 10, 8, 6 while x alternates
        // between 5 and 7. The highest, the second at k = 2, reaches y 2.
        double y = feathers[i][1] - ((k + i) % 4) * 2, x = feathers[i][0] + (((k + i) % 2) ? 1 : -1);
        ellipse(fe, x, y, 2.6, 1.1, FEATHER.light);
        fe.set(int(x) + 2, int(y), FEATHER.dark);
        f.lay(fe);
    }
    return f.frame;
}

// Takes plain function pointers, which cannot carry captured values. Cell (dir, ph) lands at (ph *
// 32, dir * 32), so walk(2, 3) goes to (96, 64), and the dead frames fill the fifth row at y 128.
Image sheetOf(Image (*walk)(int, int), Image (*dead)(int)) {
    Image sheet(128, 160);
    for (int dir = 0; dir < 4; ++dir)
        for (int ph = 0; ph < 4; ++ph) sheet.paste(walk(dir, ph), ph * 32, dir * 32);
    for (int k = 0; k < 4; ++k) sheet.paste(dead(k), k * 32, 128);
    return sheet;
}

}  // namespace

Image makePlayerSet(int set) {
    // The lambda fixes deadFigure's first argument as a literal, because a lambda that captured
    // set would not convert to the pointer sheetOf expects. A set other than 0 gives the robot.
    if (set == 0) return sheetOf(bomber, [](int k) { return deadFigure(0, k); });
    return sheetOf(robot, [](int k) { return deadFigure(1, k); });
}

Image makeKurap() { return sheetOf(chicken, deadChicken); }
