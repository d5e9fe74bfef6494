// Base class of every sprite: which cell of which sheet it shows, where, and
// the bookkeeping that records only the screen rectangles that really changed:
// a sprite that comes, goes or starts over reports its place to the tick
// report (core/report.h); the drawing records a move or a new picture.
#pragma once

struct SDL_Surface;

class Object {
public:
    SDL_Surface* surface;  // borrowed from the asset tables; may be null
    int srcX;
    int srcY;
    int width;
    int height;
    int screenX;
    int screenY;
    bool visible;
    // State of the last blit, compared by draw().
    int drawnX;
    int drawnY;
    int drawnSrcX;
    int drawnSrcY;
    bool drawnVisible;

    // Reports the 32 x 32 place at (x, y).
    Object(SDL_Surface* sheet = nullptr, int srcX = 0, int x = 0, int y = 0);
    Object(const Object& other) = default;  // member for member, nothing reported
    Object& operator=(const Object& other) = default;
    // Not virtual: every object is destroyed as its own type. Reports the
    // object's 32 x 32 place.
    ~Object();

    // Starts over as a sprite just made with these values would, its place
    // refreshed (a copy that goes on the board shows its own picture).
    void appear(SDL_Surface* sheet, int srcX, int x, int y);

    // Virtual slots, in this order.
    virtual bool update();
    virtual bool overlaps(int x, int y, int w, int h);
    virtual void getPosition(int& x, int& y);
    virtual void setPosition(int x, int y);

    // Blits onto the window surface and records what changed on screen.
    // With paint false only the record is kept, for a sprite whose picture a
    // later one on the same spot paints anyway. Part of the drawing
    // (render/sprites.cpp), not of the match.
    void draw(bool paint = true);
};
