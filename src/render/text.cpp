#include "core/blit.h"
#include "render/text.h"

#include "core/state.h"

#include <string>
#include <vector>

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

std::vector<std::string> fitTextLines(const std::string& text, int widthPx, int maxLines) {
    const size_t width = widthPx > 0 ? static_cast<size_t>(widthPx / GLYPH_W) : 0;
    std::vector<std::string> lines;
    if (width == 0 || maxLines < 1) return lines;
    std::string line;
    bool cut = false;
    size_t at = 0;
    while (at < text.size() && !cut) {
        while (at < text.size() && text[at] == ' ') ++at;
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(at, end - at);
        at = end;
        while (!word.empty()) {
            const size_t room = line.empty() ? width : (line.size() + 1 < width ? width - line.size() - 1 : 0);
            if (word.size() <= room) {
                line += (line.empty() ? "" : " ") + word;
                word.clear();
            } else if (word.size() > width && room > 0) {
                // Longer than a whole line: as much as fits here, the rest goes on.
                line += (line.empty() ? "" : " ") + word.substr(0, room);
                word.erase(0, room);
            }
            if (!word.empty()) {
                if (static_cast<int>(lines.size()) + 1 == maxLines) {
                    cut = true;
                    break;
                }
                lines.push_back(line);
                line.clear();
            }
        }
    }
    if (!line.empty() || lines.empty()) lines.push_back(line);
    if (cut) {
        std::string& last = lines.back();
        if (last.size() + 3 > width) last.resize(width >= 3 ? width - 3 : 0);
        last += "...";
    }
    return lines;
}
