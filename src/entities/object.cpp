// The sprite base class: a sprite that comes, goes or starts over reports
// its place to the tick report.
#include "entities/object.h"

#include "core/report.h"
#include "core/settings.h"
#include "core/sheets.h"

// The drawn fields start equal to the constructed state, so the first draw
// of a sprite that has not changed since construction adds no rectangle:
// construction has already reported its place.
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
    reportPlace(x, y);
}

void Object::appear(SDL_Surface* sheet, int sx, int x, int y) {
    surface = sheet;
    srcX = drawnSrcX = sx;
    srcY = drawnSrcY = 0;
    width = height = TILE_SIZE;
    screenX = drawnX = x;
    screenY = drawnY = y;
    visible = drawnVisible = true;
    reportPlace(x, y);
}

Object::~Object() {
    reportPlace(screenX, screenY);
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

