// Sending the screen surface to the window.
//
// The display library over SDL 2 takes SDL_UpdateRects' rectangles into its
// own copy of the frame, but then shows every frame whole: it clears the
// window's surface, copies the whole frame into it pixel by pixel and sends
// all of it to the display. Where that library offers the window beneath
// (a 640 x 480 window of the screen's own pixel layout, not full screen), the
// rectangles are copied into the window's surface and sent by themselves;
// elsewhere (full screen, a scaled window, the classic library, the page)
// they go to SDL_UpdateRects as before. Whenever the way changes, the whole
// window goes out the new way.
#pragma once

#include <SDL/SDL.h>

#include <cstdint>

// Looks for the window beneath the display library, for `target` (the
// screen surface just set). Returns whether rectangles can go straight to it.
bool openDirectPresent(SDL_Surface* target);

// Sends everything through SDL_UpdateRects again.
void closeDirectPresent();

// Shows `count` rectangles of `target` (the screen surface) in the window.
void presentRects(SDL_Surface* target, int count, SDL_Rect* rects);

// Shows the whole of `target` in the window (after an expose, say).
void presentWhole(SDL_Surface* target);

// Whether the last rectangles went straight to the window's surface.
bool presentedDirectly();

// Frames shown since the start, each way.
struct PresentCounts {
    uint32_t direct;
    uint32_t library;
};
PresentCounts presentCounts();

// The window's own surface, where rectangles go straight to it.
struct WindowPixels {
    const uint32_t* pixels;
    int pitch;  // in bytes
    int w;
    int h;
};
bool directWindowPixels(WindowPixels& out);
