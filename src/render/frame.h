// Paints one picture of the match onto the screen surface, in layer order.
#pragma once

void renderFrame();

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
