// Paints one picture of the match onto the screen surface, in layer order.
#pragma once

void renderFrame();

// Asks for the w x h part of `sheet` at (sx, sy) to be laid over the next
// frame at (x, y), last (the attract mode's logo). Asked for again before each
// frame it is to show on; a frame without the wish shows none. The overlay is
// painted again only when it or what lies under it changed. Marks no
// rectangle for presenting.
void setFrameOverlay(SDL_Surface* sheet, int sx, int sy, int w, int h, int x, int y);

// Forgets which blits the screen surface shows, so that the next frame paints
// them all anew: for a sheet whose pixels were changed in place.
void forgetPaintedSprites();

// Frees the painted board kept between frames; the next frame paints it anew
// from the tile sheet. Called when the tile sheets are released or replaced.
void forgetBoardCache();

// True: every frame copies the whole cached board under its sprites, as the
// game once did, instead of only the places painted since the last frame.
// Both give the same pixels; the tests compare them.
extern bool restoreWholeBoard;

// True: every flame segment is painted, as the game once did, instead of
// each piece of the flame sheet once on each cell it burns (the last of its
// kind there). Both give the same pixels; the tests compare them.
extern bool paintEveryFlame;
