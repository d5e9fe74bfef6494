// Loading bitmaps and sounds from a folder of small files written here.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "assets/assets.h"
#include "assets/audio.h"
#include "test_env.h"

namespace {

void writeBmp(const char* path, int w = 32, int h = 32) {
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0);
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 255, 0, 255));
    ASSERT_EQ(SDL_SaveBMP(s, path), 0) << path;
    SDL_FreeSurface(s);
}

// A PCM WAV of `samples` frames of 8-bit mono at `rate` Hz.
void writeWav(const char* path, int samples = 100, int rate = 22050) {
    std::vector<uint8_t> w;
    auto u32 = [&](uint32_t v) { for (int b = 0; b < 4; ++b) w.push_back(uint8_t(v >> (8 * b))); };
    auto u16 = [&](uint16_t v) { w.push_back(uint8_t(v)); w.push_back(uint8_t(v >> 8)); };
    auto tag = [&](const char* t) { for (int i = 0; i < 4; ++i) w.push_back(uint8_t(t[i])); };
    tag("RIFF"); u32(36 + samples); tag("WAVE");
    tag("fmt "); u32(16); u16(1); u16(1); u32(rate); u32(rate); u16(1); u16(8);
    tag("data"); u32(samples);
    for (int i = 0; i < samples; ++i) w.push_back(uint8_t(128 + (i % 2 ? 40 : -40)));
    writeTestFile(path, w);
}

// Everything loadAssets needs, with three tile sets.
void writeFullSet() {
    for (const char* p : {"gfx/platform0.bmp", "gfx/platform1.bmp", "gfx/platform2.bmp",
                          "gfx/player0.bmp", "gfx/bomb0.bmp", "gfx/bomb1.bmp", "gfx/explosion.bmp",
                          "gfx/bonus0.bmp", "gfx/kurap.bmp", "gfx/kurab.bmp", "gfx/aura.bmp",
                          "gfx/warning.bmp"})
        writeBmp(p);
    for (const char* p : {"sfx/bonus0.wav", "sfx/bonus1.wav", "sfx/bomb0.wav", "sfx/start.wav"})
        writeWav(p);
}

int countOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

// Runs in a fresh temporary folder with empty asset tables; the synthetic
// tables of the other tests are put back afterwards.
class LoadingTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        saveTables();
        char pattern[] = "/tmp/vorteling-assets-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        ASSERT_NE(getcwd(oldDir, sizeof oldDir), nullptr);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        ASSERT_EQ(std::system("mkdir gfx sfx"), 0);
    }
    void TearDown() override {
        releaseAssets();
        dropSounds();
        restoreTables();
        EXPECT_EQ(chdir(oldDir), 0);
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        GameTest::TearDown();
    }

    // Loads and returns what was printed.
    std::string load(bool& ok) {
        dropSounds();
        testing::internal::CaptureStdout();
        ok = loadAssets();
        return testing::internal::GetCapturedStdout();
    }

    std::string dir;
    char oldDir[4096];

private:
    // Clips are kept for the whole run by the game; here each load starts afresh.
    static void dropSounds() {
        for (SoundClip& c : bonusSounds) std::free(c.buf);
        for (SoundClip& c : bombSounds) std::free(c.buf);
        std::free(startSound.buf);
        bonusSounds.clear();
        bombSounds.clear();
        std::memset(&startSound, 0, sizeof startSound);
    }
    void saveTables() {
        tiles.swap(tileSetSheets);
        playerSets.swap(playerSetSheets);
        bombs.swap(bombSheets);
        bonusSets.swap(bonusSetSheets);
        for (int i = 0; i < PLAYER_COUNT_MAX; ++i) sheets[i] = playerSheets[i], playerSheets[i] = nullptr;
        singles[0] = explosionSheet, singles[1] = kurapSheet, singles[2] = kurabSheet;
        singles[3] = auraSheet, singles[4] = warningSheet, singles[5] = scoreSurface;
        explosionSheet = kurapSheet = kurabSheet = auraSheet = warningSheet = scoreSurface = nullptr;
        bonusClips.swap(bonusSounds);
        bombClips.swap(bombSounds);
        start = startSound;
        std::memset(&startSound, 0, sizeof startSound);
    }
    void restoreTables() {
        tiles.swap(tileSetSheets);
        playerSets.swap(playerSetSheets);
        bombs.swap(bombSheets);
        bonusSets.swap(bonusSetSheets);
        for (int i = 0; i < PLAYER_COUNT_MAX; ++i) playerSheets[i] = sheets[i];
        explosionSheet = singles[0], kurapSheet = singles[1], kurabSheet = singles[2];
        auraSheet = singles[3], warningSheet = singles[4], scoreSurface = singles[5];
        bonusClips.swap(bonusSounds);
        bombClips.swap(bombSounds);
        startSound = start;
    }
    std::vector<SDL_Surface*> tiles, playerSets, bombs, bonusSets;
    SDL_Surface* sheets[PLAYER_COUNT_MAX];
    SDL_Surface* singles[6];
    std::vector<SoundClip> bonusClips, bombClips;
    SoundClip start;
};

TEST_F(LoadingTest, FullSetLoadsAndReportsTheEndOfEachSeries) {
    writeFullSet();
    bool ok = false;
    std::string out = load(ok);
    ASSERT_TRUE(ok) << out;
    EXPECT_EQ(tileSetSheets.size(), 3u);
    EXPECT_EQ(playerSetSheets.size(), 1u);
    EXPECT_EQ(bombSheets.size(), 2u);
    EXPECT_EQ(bonusSetSheets.size(), 1u);
    EXPECT_EQ(bonusSounds.size(), 2u);
    EXPECT_EQ(bombSounds.size(), 1u);
    EXPECT_EQ(out,
              "Can't open gfx/platform3.bmp\n"
              "Can't open gfx/player1.bmp\n"
              "Can't open gfx/bomb2.bmp\n"
              "Can't open gfx/bonus1.bmp\n");

    // Converted images: the screen's format, magenta transparent.
    const Uint32 magenta = SDL_MapRGB(screen->format, 255, 0, 255);
    for (SDL_Surface* s : {tileSetSheets[0], explosionSheet, kurapSheet, kurabSheet, auraSheet,
                           warningSheet}) {
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->format->BitsPerPixel, screen->format->BitsPerPixel);
        EXPECT_TRUE(s->flags & SDL_SRCCOLORKEY);
        EXPECT_EQ(s->format->colorkey, magenta);
    }
    for (SDL_Surface* s : playerSheets) {
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->w, 384);
        EXPECT_EQ(s->h, 160);
        EXPECT_EQ(s->format->Rmask, screen->format->Rmask);
    }
    ASSERT_NE(scoreSurface, nullptr);
    EXPECT_EQ(scoreSurface->w, 558);
    EXPECT_EQ(scoreSurface->h, 156);
    EXPECT_TRUE(scoreSurface->flags & SDL_SRCCOLORKEY);
    EXPECT_EQ(scoreSurface->format->colorkey, magenta);

    releaseAssets();
    EXPECT_TRUE(tileSetSheets.empty() && playerSetSheets.empty() && bombSheets.empty() &&
                bonusSetSheets.empty());
    EXPECT_EQ(explosionSheet, nullptr);
    EXPECT_EQ(scoreSurface, nullptr);
    EXPECT_EQ(playerSheets[0], nullptr);
}

TEST_F(LoadingTest, AGapEndsASeries) {
    writeFullSet();
    writeBmp("gfx/bonus2.bmp");
    writeBmp("gfx/platform5.bmp");
    bool ok = false;
    std::string out = load(ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(bonusSetSheets.size(), 1u);
    EXPECT_EQ(tileSetSheets.size(), 3u);
    EXPECT_EQ(countOf(out, "Can't open gfx/bonus1.bmp\n"), 1);
    EXPECT_EQ(countOf(out, "bonus2"), 0);
}

TEST_F(LoadingTest, AMissingRequiredFileFailsTheLoad) {
    struct Case {
        const char* file;
        const char* message;  // printed for it, or null for a silent failure
    };
    const Case cases[] = {
        {"gfx/platform0.bmp", "Can't open gfx/platform0.bmp\n"},
        {"gfx/player0.bmp", "Can't open gfx/player0.bmp\n"},
        {"gfx/bomb0.bmp", "Can't open gfx/bomb0.bmp\n"},
        {"gfx/explosion.bmp", "Can't open gfx/explosion.bmp\n"},
        {"gfx/bonus0.bmp", "Can't open gfx/bonus0.bmp\n"},
        {"gfx/aura.bmp", "Can't open gfx/aura.bmp\n"},
        {"gfx/warning.bmp", "Can't open gfx/warning.bmp\n"},
        {"sfx/bonus0.wav", nullptr},
        {"sfx/bomb0.wav", nullptr},
        {"sfx/start.wav", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        writeFullSet();
        std::remove(c.file);
        bool ok = true;
        std::string out = load(ok);
        EXPECT_FALSE(ok);
        if (c.message) {
            EXPECT_EQ(countOf(out, c.message), 1) << out;
        }
        EXPECT_EQ(countOf(out, "sfx/"), 0) << out;  // sounds fail silently
        releaseAssets();
    }
}

TEST_F(LoadingTest, MissingKurapIsReportedAndKurabStillTried) {
    writeFullSet();
    std::remove("gfx/kurap.bmp");
    bool ok = true;
    std::string out = load(ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(countOf(out, "Can't open gfx/kurap.bmp\n"), 1);
    EXPECT_EQ(countOf(out, "kurab"), 0);
    EXPECT_NE(kurabSheet, nullptr);  // loaded all the same
    EXPECT_EQ(auraSheet, nullptr);   // loading stopped there
    releaseAssets();

    std::remove("gfx/kurab.bmp");
    out = load(ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(countOf(out, "Can't open gfx/kurap.bmp\n"), 1);
    EXPECT_EQ(countOf(out, "Can't open gfx/kurab.bmp\n"), 1);
}

TEST_F(LoadingTest, BrokenBitmapsFailCleanly) {
    writeBmp("gfx/whole.bmp", 64, 64);
    std::vector<uint8_t> whole = readTestFile("gfx/whole.bmp");
    ASSERT_GT(whole.size(), 1000u);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"gfx/empty.bmp", {}},
        {"gfx/garbage.bmp", std::vector<uint8_t>(300, 0x5A)},
        {"gfx/header.bmp", std::vector<uint8_t>(whole.begin(), whole.begin() + 20)},
        {"gfx/half.bmp", std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 2)},
    };
    for (const Case& c : cases) {
        writeTestFile(c.name, c.bytes);
        testing::internal::CaptureStdout();
        SDL_Surface* s = loadImage(c.name);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(s, nullptr) << c.name;
        if (s) SDL_FreeSurface(s);
        EXPECT_EQ(out, std::string("Can't open ") + c.name + "\n");
    }
    // A broken series member ends the series like a missing one.
    writeFullSet();
    writeTestFile("gfx/platform1.bmp", cases[3].bytes);
    bool ok = false;
    std::string out = load(ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(tileSetSheets.size(), 1u);
    EXPECT_EQ(countOf(out, "Can't open gfx/platform1.bmp\n"), 1);
}

TEST_F(LoadingTest, SoundsAreConvertedToTheDeviceFormat) {
    writeWav("sfx/clip.wav", 100, 22050);
    SoundClip clip;
    ASSERT_TRUE(loadSound("sfx/clip.wav", clip));
    // 8-bit at 22050 Hz becomes 16-bit at 44100 Hz: four times the bytes.
    EXPECT_EQ(clip.len, 100);
    EXPECT_EQ(clip.len_cvt, 400);
    ASSERT_NE(clip.buf, nullptr);
    std::free(clip.buf);

    SoundClip none;
    EXPECT_FALSE(loadSound("sfx/none.wav", none));
    writeTestFile("sfx/bad.wav", std::vector<uint8_t>(64, 0x33));
    EXPECT_FALSE(loadSound("sfx/bad.wav", none));
}

TEST_F(LoadingTest, SetIndicesAreFittedToTheLoadedLists) {
    writeFullSet();  // 3 tile sets, 1 player set, 1 bonus set
    bool ok = false;
    load(ok);
    ASSERT_TRUE(ok);
    struct Case {
        int32_t tile, player, bonus;
        int32_t tileAfter, playerAfter, bonusAfter;
    };
    const Case cases[] = {
        {2, 0, 0, 2, 0, 0}, {3, 1, 9, 2, 0, 0}, {-1, -5, 0, 0, 0, 0}, {1, 0, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        settings.tileSet = c.tile;
        settings.playerSet = c.player;
        settings.bonusSet = c.bonus;
        fitSetIndices();
        EXPECT_EQ(settings.tileSet, c.tileAfter) << c.tile;
        EXPECT_EQ(settings.playerSet, c.playerAfter) << c.player;
        EXPECT_EQ(settings.bonusSet, c.bonusAfter) << c.bonus;
    }
    // The default tile set 2 with only two tile sheets: the last one.
    SDL_FreeSurface(tileSetSheets.back());
    tileSetSheets.pop_back();
    settings.tileSet = 2;
    fitSetIndices();
    EXPECT_EQ(settings.tileSet, 1);
}
