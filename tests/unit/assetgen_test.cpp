// Checks the pictures and sounds the asset generator wrote into the game
// folder: the sizes the game relies on, the body greens of the player sets,
// opaque tiles, and sounds that SDL loads as short, quiet enough clips.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "test_env.h"

namespace {

std::string gamePath(const std::string& rel) {
    const char* dir = std::getenv("VORTELING_GAME_DIR");
    return std::string(dir ? dir : ".") + "/" + rel;
}

// A loaded bitmap copied into a plain 32-bit surface, so pixels read the same
// whatever depth the file has.
struct Picture {
    SDL_Surface* s = nullptr;
    explicit Picture(const std::string& rel) {
        SDL_Surface* raw = SDL_LoadBMP(gamePath(rel).c_str());
        if (!raw) return;
        s = SDL_CreateRGBSurface(SDL_SWSURFACE, raw->w, raw->h, 32, 0xff0000, 0xff00, 0xff, 0);
        SDL_BlitSurface(raw, nullptr, s, nullptr);
        SDL_FreeSurface(raw);
    }
    ~Picture() { SDL_FreeSurface(s); }
    bool has(Uint8 r, Uint8 g, Uint8 b, int x0 = 0, int y0 = 0, int w = -1, int h = -1) const {
        if (w < 0) w = s->w - x0;
        if (h < 0) h = s->h - y0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) {
                Uint8 pr, pg, pb;
                readPixel(s, x, y, pr, pg, pb);
                if (pr == r && pg == g && pb == b) return true;
            }
        return false;
    }
};

class AssetFiles : public GameTest {};

struct Layout {
    const char* file;
    int w, h;
};

TEST_F(AssetFiles, SheetsHaveTheLayoutsTheGameUses) {
    const Layout layouts[] = {
        {"gfx/platform0.bmp", 96, 32}, {"gfx/platform1.bmp", 96, 32}, {"gfx/platform2.bmp", 96, 32},
        {"gfx/player0.bmp", 128, 160}, {"gfx/player1.bmp", 128, 160}, {"gfx/kurap.bmp", 128, 160},
        {"gfx/bomb0.bmp", 128, 32},    {"gfx/bomb1.bmp", 128, 32},    {"gfx/bomb2.bmp", 128, 32},
        {"gfx/kurab.bmp", 128, 32},    {"gfx/bonus0.bmp", 128, 288},  {"gfx/bonus1.bmp", 128, 288},
        {"gfx/aura.bmp", 48, 8},       {"gfx/warning.bmp", 24, 24},   {"gfx/icon.bmp", 32, 32},
        {"gfx/select.bmp", 18, 26},    {"gfx/font.bmp", 288, 156},    {"gfx/logo.bmp", 288, 448},
    };
    for (const Layout& l : layouts) {
        Picture p(l.file);
        ASSERT_NE(p.s, nullptr) << l.file;
        EXPECT_EQ(p.s->w, l.w) << l.file;
        EXPECT_EQ(p.s->h, l.h) << l.file;
    }
    // The flame sheet: seven shapes, at least three burning and two dying rows.
    Picture flames("gfx/explosion.bmp");
    ASSERT_NE(flames.s, nullptr);
    EXPECT_EQ(flames.s->w, 224);
    EXPECT_EQ(flames.s->h % 32, 0);
    EXPECT_GE(flames.s->h, 160);
    // Every printable character has a cell in the font.
    Picture font("gfx/font.bmp");
    EXPECT_GE((font.s->w / 18) * (font.s->h / 26), 95);
}

TEST_F(AssetFiles, PlayerSetsPaintTheBodyInTheThreeGreensAndKurapDoesNot) {
    for (const char* file : {"gfx/player0.bmp", "gfx/player1.bmp"}) {
        Picture p(file);
        ASSERT_NE(p.s, nullptr) << file;
        for (int row = 0; row < 5; ++row) {
            EXPECT_TRUE(p.has(179, 247, 207, 0, row * 32, 128, 32)) << file << " row " << row;
            EXPECT_TRUE(p.has(159, 235, 199, 0, row * 32, 128, 32)) << file << " row " << row;
        }
        EXPECT_TRUE(p.has(139, 227, 191)) << file;
    }
    Picture kurap("gfx/kurap.bmp");
    ASSERT_NE(kurap.s, nullptr);
    EXPECT_FALSE(kurap.has(179, 247, 207));
    EXPECT_FALSE(kurap.has(159, 235, 199));
    EXPECT_FALSE(kurap.has(139, 227, 191));
}

TEST_F(AssetFiles, TilesAreOpaqueAndSpritesKeyedOnMagenta) {
    for (const char* file : {"gfx/platform0.bmp", "gfx/platform1.bmp", "gfx/platform2.bmp"}) {
        Picture p(file);
        ASSERT_NE(p.s, nullptr) << file;
        EXPECT_FALSE(p.has(255, 0, 255)) << file;
    }
    for (const char* file : {"gfx/player0.bmp", "gfx/bomb0.bmp", "gfx/explosion.bmp", "gfx/icon.bmp"}) {
        Picture p(file);
        ASSERT_NE(p.s, nullptr) << file;
        Uint8 r, g, b;
        readPixel(p.s, 0, 0, r, g, b);
        EXPECT_TRUE(r == 255 && g == 0 && b == 255) << file << " corner should be transparent";
    }
}

struct Clip {
    const char* file;
    double minSeconds, maxSeconds;
};

TEST_F(AssetFiles, SoundsLoadAsShortQuietClips) {
    const Clip clips[] = {
        {"sfx/bomb0.wav", 0.3, 0.8}, {"sfx/bomb1.wav", 0.3, 0.8},   {"sfx/bomb2.wav", 0.3, 0.8},
        {"sfx/bonus0.wav", 0.12, 0.3}, {"sfx/bonus1.wav", 0.12, 0.3}, {"sfx/start.wav", 0.9, 1.6},
    };
    for (const Clip& c : clips) {
        SDL_AudioSpec wav;
        Uint8* buf = nullptr;
        Uint32 len = 0;
        ASSERT_NE(SDL_LoadWAV(gamePath(c.file).c_str(), &wav, &buf, &len), nullptr) << c.file;
        EXPECT_EQ(wav.format, AUDIO_S16LSB) << c.file;
        EXPECT_EQ(wav.channels, 1) << c.file;
        double seconds = double(len) / 2 / wav.freq;
        EXPECT_GE(seconds, c.minSeconds) << c.file;
        EXPECT_LE(seconds, c.maxSeconds) << c.file;
        // Peaks stay well below full scale (about -9 dBFS), so that many sounds can be summed.
        int peak = 0;
        const Sint16* s = reinterpret_cast<const Sint16*>(buf);
        for (Uint32 i = 0; i < len / 2; ++i) peak = std::max(peak, std::abs(int(s[i])));
        EXPECT_GT(peak, 4000) << c.file;
        EXPECT_LT(peak, 16400) << c.file;
        SDL_FreeWAV(buf);
    }
}

}  // namespace
