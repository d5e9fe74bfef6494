#include "core/blit.h"
#include "render/text.h"

#include "core/state.h"

void drawText(const char* text, int x, int y, SDL_Surface* target) {
    if (!text || !target || !fontSheet) return;
    // Glyphs are placed from the sheet's width alone, measured at every call;
    // a last row that is only partly there is cut by the blit, and a row
    // below the sheet draws nothing.
    const int columns = fontSheet->w / GLYPH_W;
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
        if (index >= 0 && columns > 0 && (index / columns) * GLYPH_H < fontSheet->h)
            blitPart(fontSheet, (index % columns) * GLYPH_W, (index / columns) * GLYPH_H, GLYPH_W,
                     GLYPH_H, target, penX, penY);
        penX += GLYPH_W;
    }
}
