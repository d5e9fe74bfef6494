// The sprite base class and its dirty-rectangle bookkeeping.
#include "entities/object.h"

#include "core/dirty.h"
#include "core/settings.h"
#include "core/sheets.h"

// The drawn fields start equal to the constructed state, so the first draw
// of a sprite that has not changed since construction adds no rectangle:
// construction has already refreshed its place.
Object::Object(SDL_Surface* sheet, int srcX, int x, int y)
    : surface(sheet),
      srcX(srcX),
      srcY(0),
      width(TILE_SIZE),
      height(TILE_SIZE),
      screenX(x),
      screenY(y),
      visible(true),
      drawnX(x),
      drawnY(y),
      drawnSrcX(srcX),
      drawnSrcY(0),
      drawnVisible(true) {
    invalidateRect(x, y, TILE_SIZE, TILE_SIZE);
}

void Object::appear(SDL_Surface* sheet, int sx, int x, int y) {
    surface = sheet;
    srcX = drawnSrcX = sx;
    srcY = drawnSrcY = 0;
    width = height = TILE_SIZE;
    screenX = drawnX = x;
    screenY = drawnY = y;
    visible = drawnVisible = true;
    invalidateRect(x, y, TILE_SIZE, TILE_SIZE);
}

Object::~Object() {
    invalidateRect(screenX, screenY, TILE_SIZE, TILE_SIZE);
}

bool Object::update() { return true; }

bool Object::overlaps(int x, int y, int w, int h) {
    return screenX < x + w && screenY < y + h && x <= screenX + 31 && y <= screenY + 31;
}

void Object::getPosition(int& x, int& y) {
    x = screenX;
    y = screenY;
}

void Object::setPosition(int x, int y) {
    screenX = x;
    screenY = y;
}

