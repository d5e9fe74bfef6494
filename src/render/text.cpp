#include "core/blit.h"
#include "render/text.h"

#include "core/state.h"

void drawText(const char* text, int x, int y, SDL_Surface* target) {
    if (!text || !target || !fontSheet) return;
    // The sheet's grid is measured at every call: the font bitmap decides how
    // many characters it holds.
    const int columns = fontSheet->w / GLYPH_W;
    const int rows = fontSheet->h / GLYPH_H;
    const int glyphCount = columns * rows;
    int penX = x;
    int penY = y;
    for (const char* p = text; *p; ++p) {
        const signed char code = static_cast<signed char>(*p);
        if (code == '\n') {
            penY += GLYPH_H;
            penX = x;
            continue;
        }
        const int index = code - 32;
        // A byte without a glyph on the sheet leaves a blank cell.
        if (index >= 0 && index < glyphCount)
            blitPart(fontSheet, (index % columns) * GLYPH_W, (index / columns) * GLYPH_H, GLYPH_W,
                     GLYPH_H, target, penX, penY);
        penX += GLYPH_W;
    }
}
