/*
 * Builds the players' sheets in place from the chosen player set. A sheet gets the set twice, side
 * by side, and the kurap pictures after them; then the body greens of the first copy alone are
 * swapped for the player's shades, so the second copy keeps its own colours. Pixels are compared
 * as raw values in the sheet's own format, so a pixel is swapped on an exact match and near shades
 * stay. The surfaces remain the same objects while their pixels change, which is why the record of
 * painted sprites is dropped first.
 */
#include "core/blit.h"
#include "render/sheets.h"
#include "render/frame.h"

#include <SDL/SDL.h>

#include <cstring>

#include "core/state.h"

const uint8_t BODY_GREENS[3][3] = {{179, 247, 207}, {159, 235, 199}, {139, 227, 191}};

const uint8_t PLAYER_COLOURS[4][3][3] = {
    {{255, 0, 0}, {235, 0, 0}, {215, 0, 0}},
    {{0, 255, 0}, {0, 235, 0}, {0, 215, 0}},
    {{0, 0, 255}, {0, 0, 235}, {0, 0, 215}},
    {{250, 250, 0}, {230, 230, 0}, {210, 210, 0}},
};

namespace {

// Copies 2- and 4-byte pixels with memcpy, which needs no alignment; a 3-byte pixel has no integer
// type and is put together by hand in the machine's byte order.
Uint32 readRaw(const Uint8* p, int bytes) {
    switch (bytes) {
    case 1: return *p;
    case 2: { Uint16 v; std::memcpy(&v, p, 2); return v; }
    case 3:
        if (SDL_BYTEORDER == SDL_BIG_ENDIAN) return (Uint32(p[0]) << 16) | (Uint32(p[1]) << 8) | p[2];
        return Uint32(p[0]) | (Uint32(p[1]) << 8) | (Uint32(p[2]) << 16);
    default: { Uint32 v; std::memcpy(&v, p, 4); return v; }
    }
}

void writeRaw(Uint8* p, int bytes, Uint32 v) {
    switch (bytes) {
    case 1: *p = static_cast<Uint8>(v); break;
    case 2: { Uint16 s = static_cast<Uint16>(v); std::memcpy(p, &s, 2); break; }
    case 3:
        if (SDL_BYTEORDER == SDL_BIG_ENDIAN) {
            p[0] = Uint8(v >> 16); p[1] = Uint8(v >> 8); p[2] = Uint8(v);
        } else {
            p[0] = Uint8(v); p[1] = Uint8(v >> 8); p[2] = Uint8(v >> 16);
        }
        break;
    default: std::memcpy(p, &v, 4); break;
    }
}

// Replaces the three body greens in the first strip with the player's shades.
void recolourStrip(SDL_Surface* sheet, int player) {
    const SDL_PixelFormat* f = sheet->format;
    Uint32 from[3];
    Uint32 to[3];
    for (int shade = 0; shade < 3; ++shade) {
        from[shade] = SDL_MapRGB(sheet->format, BODY_GREENS[shade][0], BODY_GREENS[shade][1],
                                 BODY_GREENS[shade][2]);
        const uint8_t* c = PLAYER_COLOURS[player][shade];
        to[shade] = SDL_MapRGB(sheet->format, c[0], c[1], c[2]);
    }
    const int bytes = f->BytesPerPixel;
    if (bytes < 1 || bytes > 4) return;
    const bool locked = SDL_MUSTLOCK(sheet);
    // A sheet that cannot be locked keeps its greens.
    if (locked && SDL_LockSurface(sheet) != 0) return;
    if (sheet->pixels) {
        const int columns = sheet->w < PLAYER_STRIP_W ? sheet->w : PLAYER_STRIP_W;
        Uint8* base = static_cast<Uint8*>(sheet->pixels);
        for (int x = 0; x < columns; ++x) {
            for (int y = 0; y < sheet->h; ++y) {
                Uint8* p = base + y * sheet->pitch + x * bytes;
                const Uint32 v = readRaw(p, bytes);
                for (int shade = 0; shade < 3; ++shade) {
                    if (v == from[shade]) {
                        writeRaw(p, bytes, to[shade]);
                        // Where the format maps two greens to one value, the lightest of them
                        // decides.
                        break;
                    }
                }
            }
        }
    }
    if (locked) SDL_UnlockSurface(sheet);
}

}  // namespace

void buildPlayerSheets() {
    forgetPaintedSprites();  // the figures' sheets are painted anew in place
    SDL_Surface* set = chosenSheet(playerSetSheets, settings.playerSet);
    for (int i = 0; i < PLAYER_COUNT_MAX; ++i) {
        SDL_Surface* sheet = playerSheets[i];
        if (!sheet) continue;
        const Uint32 magenta = colourKey(screen ? screen->format : sheet->format);
        SDL_FillRect(sheet, nullptr, magenta);
        SDL_SetColorKey(sheet, SDL_SRCCOLORKEY, magenta);
        blitWhole(set, sheet, 0, 0);
        blitWhole(set, sheet, PLAYER_STRIP_W, 0);
        blitWhole(kurapSheet, sheet, 2 * PLAYER_STRIP_W, 0);
        recolourStrip(sheet, i);
        // RLE is asked for last, once the pixels are final: the encoding is made from them and
        // would have to be undone for further edits.
        SDL_SetColorKey(sheet, SDL_SRCCOLORKEY | SDL_RLEACCEL, magenta);
    }
}
