// The pictures of the game, one maker per sheet (each file of gfx/).
#pragma once

#include "image.h"

// Tile strips of 96 x 32: floor, destructible block, wall.
Image makeTiles(int theme);
constexpr int TILE_THEMES = 3;

// Figure sheets of 128 x 160 (rows: up, right, down, left, dead).
Image makePlayerSet(int set);
constexpr int PLAYER_SETS = 2;
Image makeKurap();

// Bomb sheets: frames of 32 x 32 side by side.
Image makeBomb(int power);
Image makeKurab();
Image makeIcon();

// Flame sheet: seven shape columns, one row per frame.
Image makeExplosion();

// Bonus sheets: nine rows of kinds, frames side by side.
Image makeBonusSet(int set);
constexpr int BONUS_SETS = 2;
Image makeAura();
Image makeWarning();

// Text and menu pictures.
Image makeFont();
Image makeSelect();
Image makeLogo();

// The chunky base glyphs the font and the logo are built from: 5 columns by
// 8 rows (row 7 holds descenders). Returns false for codes without a glyph.
bool glyphBit(char c, int col, int row);

// The three body greens that each player's colour replaces.
constexpr Rgb BODY_LIGHT{179, 247, 207};
constexpr Rgb BODY_MID{159, 235, 199};
constexpr Rgb BODY_DARK{139, 227, 191};
// Outline of most sprites: deep blue-grey, darker than any shadow.
constexpr Rgb INK{34, 32, 52};
