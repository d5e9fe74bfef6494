#include "assets/assets.h"

#include <cstdio>
#include <cstdlib>

#include "assets/audio.h"
#include "assets/files.h"
#include "core/state.h"
#include "entities/bomb.h"
#include "entities/bonus.h"

namespace {

static_assert(FACT_BONUS_SETS_MAX >= SERIES_MAX, "every loadable bonus set has its facts");

// Loads "pattern" with n = 0, 1, ... up to `limit` files into `out`, until one
// fails (loadImage reports the file that ends the series).
void loadImageSeries(const char* pattern, std::vector<SDL_Surface*>& out, int limit) {
    for (int n = 0; n < limit; ++n) {
        char path[64];
        int len = std::snprintf(path, sizeof path, pattern, n);
        if (len < 0 || static_cast<size_t>(len) >= sizeof path) return;
        SDL_Surface* s = loadImage(path);
        if (!s) return;
        out.push_back(s);
    }
}

void loadSoundSeries(const char* pattern, std::vector<SoundClip>& out) {
    for (int n = 0; n < SERIES_MAX; ++n) {
        char path[64];
        int len = std::snprintf(path, sizeof path, pattern, n);
        if (len < 0 || static_cast<size_t>(len) >= sizeof path) return;
        SoundClip clip;
        if (!loadSound(path, clip)) return;
        out.push_back(clip);
    }
}

// A software surface in the screen's layout.
SDL_Surface* createScreenSurface(int w, int h) {
    const SDL_PixelFormat* f = screen->format;
    return SDL_CreateRGBSurface(SDL_ANYFORMAT, w, h, f->BitsPerPixel, f->Rmask, f->Gmask, f->Bmask,
                                f->Amask);
}

void freeSurface(SDL_Surface*& s) {
    if (s) SDL_FreeSurface(s);
    s = nullptr;
}

void freeSurfaces(std::vector<SDL_Surface*>& list) {
    for (SDL_Surface* s : list)
        if (s) SDL_FreeSurface(s);
    list.clear();
}

}  // namespace

SDL_Surface* loadImage(const char* path) {
    // A picture whose header asks for more than the limits, or for more than
    // is left of the assets' budget, is taken as one that cannot be read.
    const long long left = ASSETS_MAX_BYTES - assetBytesLoaded;
    SDL_Surface* loaded =
        loadBitmapWithin(path, IMAGE_MAX_SIDE, left < IMAGE_MAX_BYTES ? left : IMAGE_MAX_BYTES);
    if (!loaded) {
        std::printf("Can't open %s\n", path);
        std::fflush(stdout);
        return nullptr;
    }
    SDL_Surface* converted = SDL_DisplayFormat(loaded);
    SDL_FreeSurface(loaded);
    if (!converted) return nullptr;
    assetBytesLoaded += static_cast<long long>(converted->pitch) * converted->h;
    SDL_SetColorKey(converted, SDL_SRCCOLORKEY | SDL_RLEACCEL, colourKey(screen->format));
    return converted;
}

AssetFacts loadedAssetFacts() {
    if (!explosionSheet && bombSheets.empty() && bonusSetSheets.empty() && !kurabSheet &&
        bombSounds.empty() && bonusSounds.empty())
        return DEFAULT_ASSET_FACTS;
    AssetFacts f{};
    f.flameSheetH = explosionSheet ? explosionSheet->h : 0;
    f.bombSoundCount = static_cast<int32_t>(bombSounds.size());
    f.bonusSoundCount = static_cast<int32_t>(bonusSounds.size());
    f.bombSheetCount = static_cast<int32_t>(bombSheets.size());
    for (int i = 0; i < FACT_BOMB_SHEETS_MAX && i < f.bombSheetCount; ++i)
        f.bombSheetW[i] = bombSheets[i] ? bombSheets[i]->w : 0;
    f.kurabSheetW = kurabSheet ? kurabSheet->w : 0;
    f.bonusSetCount = static_cast<int32_t>(bonusSetSheets.size());
    for (int i = 0; i < FACT_BONUS_SETS_MAX && i < f.bonusSetCount; ++i)
        f.bonusSheetW[i] = bonusSetSheets[i] ? bonusSetSheets[i]->w : 0;
    return f;
}

bool loadAssets() {
    loadImageSeries("gfx/platform%d.bmp", tileSetSheets, SERIES_MAX);
    if (tileSetSheets.empty()) return false;
    loadImageSeries("gfx/player%d.bmp", playerSetSheets, SERIES_MAX);
    if (playerSetSheets.empty()) return false;
    loadImageSeries("gfx/bomb%d.bmp", bombSheets, FACT_BOMB_SHEETS_MAX);
    if (bombSheets.empty()) return false;
    explosionSheet = loadImage("gfx/explosion.bmp");
    if (!explosionSheet) return false;
    loadImageSeries("gfx/bonus%d.bmp", bonusSetSheets, SERIES_MAX);
    if (bonusSetSheets.empty()) return false;
    // Both are tried, so a missing pair is reported in full.
    kurapSheet = loadImage("gfx/kurap.bmp");
    kurabSheet = loadImage("gfx/kurab.bmp");
    if (!kurapSheet || !kurabSheet) return false;
    auraSheet = loadImage("gfx/aura.bmp");
    if (!auraSheet) return false;
    warningSheet = loadImage("gfx/warning.bmp");
    if (!warningSheet) return false;

    // Filled and keyed when the round builds the players' colours.
    for (SDL_Surface*& sheet : playerSheets) {
        sheet = createScreenSurface(PLAYER_SHEET_W, PLAYER_SHEET_H);
        if (!sheet) return false;
    }
    scoreSurface = createScreenSurface(SCORE_W, SCORE_H);
    if (!scoreSurface) return false;
    SDL_SetColorKey(scoreSurface, SDL_SRCCOLORKEY, colourKey(screen->format));

    loadSoundSeries("sfx/bonus%d.wav", bonusSounds);
    if (bonusSounds.empty()) return false;
    loadSoundSeries("sfx/bomb%d.wav", bombSounds);
    if (bombSounds.empty()) return false;
    return loadSound("sfx/start.wav", startSound);
}

void fitSetIndices() {
    // An index past its list (an old "config", or the default tile set 2 with
    // fewer sheets) takes the last sheet there is; a negative one the first.
    settings.tileSet = fitIndex(settings.tileSet, tileSetSheets.size());
    settings.playerSet = fitIndex(settings.playerSet, playerSetSheets.size());
    settings.bonusSet = fitIndex(settings.bonusSet, bonusSetSheets.size());
}

bool loadGameAssets() {
    if (!loadAssets()) return false;
    fitSetIndices();
    logoSheet = loadImage("gfx/logo.bmp");
    fontSheet = loadImage("gfx/font.bmp");
    selectSheet = loadImage("gfx/select.bmp");
    return logoSheet && fontSheet && selectSheet;
}

void releaseGameAssets() {
    freeSurface(selectSheet);
    freeSurface(fontSheet);
    freeSurface(logoSheet);
    releaseAssets();
}

void releaseSounds() {
    for (std::vector<SoundClip>* list : {&bonusSounds, &bombSounds}) {
        for (SoundClip& c : *list) std::free(c.buf);
        list->clear();
    }
    std::free(startSound.buf);
    startSound.buf = nullptr;
}

void releaseAssets() {
    for (SDL_Surface*& sheet : playerSheets) freeSurface(sheet);
    freeSurface(auraSheet);
    freeSurface(kurapSheet);
    freeSurface(kurabSheet);
    freeSurfaces(bonusSetSheets);
    freeSurface(explosionSheet);
    freeSurfaces(bombSheets);
    freeSurfaces(playerSetSheets);
    freeSurfaces(tileSetSheets);
    freeSurface(warningSheet);
    freeSurface(scoreSurface);
    // One at a time: a bomb's destructor walks the rest of the list.
    while (!bombList.empty()) bombList.pop_front();
    while (!bonusList.empty()) bonusList.pop_front();
    assetBytesLoaded = 0;
}
