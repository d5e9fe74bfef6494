// Loading bitmaps and sounds from a folder of small files written here.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "assets/assets.h"
#include "assets/audio.h"
#include "assets/files.h"
#include "test_env.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Paths are relative, so callers run after SetUp has moved into the temporary folder. The fill is
// pure magenta, the colour the loaded images use as their transparent key, and 24 bits per pixel
// keeps the file free of a palette.
void writeBmp(const char* path, int w = 32, int h = 32) {
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0);
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 255, 0, 255));
    ASSERT_EQ(SDL_SaveBMP(s, path), 0) << path;
    SDL_FreeSurface(s);
}

// A PCM WAV of `samples` frames of 8-bit mono at `rate` Hz.
void writeWav(const char* path, int samples = 100, int rate = 22050) {
    std::vector<uint8_t> w;
    // The three writers spell values out byte by byte, low byte first, so the file is right
    // whatever the byte order of the machine.
    auto u32 = [&](uint32_t v) { for (int b = 0; b < 4; ++b) w.push_back(uint8_t(v >> (8 * b))); };
    auto u16 = [&](uint16_t v) { w.push_back(uint8_t(v)); w.push_back(uint8_t(v >> 8)); };
    auto tag = [&](const char* t) { for (int i = 0; i < 4; ++i) w.push_back(uint8_t(t[i])); };
    // The RIFF size leaves out its own 8 bytes: 100 samples make a 144-byte file and a size field
    // of 136. The chunk test relies on this layout, with size fields at offsets 4, 16 and 40.
    tag("RIFF"); u32(36 + samples); tag("WAVE");
    // One channel of one byte makes the bytes per second equal to the rate, so `rate` is written
    // twice.
    tag("fmt "); u32(16); u16(1); u16(1); u32(rate); u32(rate); u16(1); u16(8);
    tag("data"); u32(samples);
    // Unsigned 8-bit sound rests at 128, so the samples alternate between 88 and 168, starting
    // with 88.
    for (int i = 0; i < samples; ++i) w.push_back(uint8_t(128 + (i % 2 ? 40 : -40)));
    writeTestFile(path, w);
}

// Everything loadAssets needs, with three tile sets.
void writeFullSet() {
    // The tests count on these numbers: tile sheets 0 to 2, bombs 0 and 1, one player set and one
    // bonus set. Existing files are overwritten, so a second call also brings back a file a test
    // removed or broke.
    for (const char* p : {"gfx/platform0.bmp", "gfx/platform1.bmp", "gfx/platform2.bmp",
                          "gfx/player0.bmp", "gfx/bomb0.bmp", "gfx/bomb1.bmp", "gfx/explosion.bmp",
                          "gfx/bonus0.bmp", "gfx/kurap.bmp", "gfx/kurab.bmp", "gfx/aura.bmp",
                          "gfx/warning.bmp"})
        writeBmp(p);
    for (const char* p : {"sfx/bonus0.wav", "sfx/bonus1.wav", "sfx/bomb0.wav", "sfx/start.wav"})
        writeWav(p);
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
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
    // The tables are put aside before anything is loaded, and the working directory is changed
    // because the loaders are given relative names such as "gfx/aura.bmp".
    void SetUp() override {
        GameTest::SetUp();
        saveTables();
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/vorteling-assets-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        ASSERT_NE(getcwd(oldDir, sizeof oldDir), nullptr);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        ASSERT_EQ(std::system("mkdir gfx sfx"), 0);
    }
    // What the test loaded is freed while the globals still hold it; after restoreTables the same
    // calls would free the synthetic tables instead. The old directory is entered again before the
    // temporary one is deleted.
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
        // Only the sounds are dropped here. A test that loads a second time calls releaseAssets
        // itself when it needs the pictures gone too.
        dropSounds();
        testing::internal::CaptureStdout();
        ok = loadAssets();
        return testing::internal::GetCapturedStdout();
    }

    // Absolute path of the temporary folder, still usable for the removal after TearDown has left
    // it.
    std::string dir;
    char oldDir[4096];

private:
    // Clips are kept for the whole run by the game; here each load starts afresh.
    static void dropSounds() {
        // Clip buffers belong to the C heap, hence free and not SDL_FreeWAV. Clearing the lists
        // and zeroing startSound makes a repeated call harmless, since free accepts null.
        for (SoundClip& c : bonusSounds) std::free(c.buf);
        for (SoundClip& c : bombSounds) std::free(c.buf);
        std::free(startSound.buf);
        bonusSounds.clear();
        bombSounds.clear();
        std::memset(&startSound, 0, sizeof startSound);
    }
    // Each test gets a new fixture object whose vectors are empty, so a swap both parks the global
    // lists and leaves the globals empty. The plain pointers have to be nulled by hand, or
    // releaseAssets would reach the parked surfaces.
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
    // The counterpart of saveTables. The single pointers are simply overwritten, so surfaces the
    // test loaded must have been released before this runs.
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
    // Explosion, kurap, kurab, aura, warning, score: saveTables and restoreTables must agree on
    // this order.
    SDL_Surface* singles[6];
    std::vector<SoundClip> bonusClips, bombClips;
    SoundClip start;
};

// The whole output is compared, which also fixes the order of the series: tiles, players, bombs,
// bonuses. The sound series end at a missing file as well, but add no line.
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
    // The player file written here is only 32 x 32, so the 384 x 160 of these sheets comes from
    // the game and not from the file.
    for (SDL_Surface* s : playerSheets) {
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->w, 384);
        EXPECT_EQ(s->h, 160);
        EXPECT_EQ(s->format->Rmask, screen->format->Rmask);
    }
    // No file is written for this surface; loadAssets has to create it at its own size.
    ASSERT_NE(scoreSurface, nullptr);
    EXPECT_EQ(scoreSurface->w, 558);
    EXPECT_EQ(scoreSurface->h, 156);
    EXPECT_TRUE(scoreSurface->flags & SDL_SRCCOLORKEY);
    EXPECT_EQ(scoreSurface->format->colorkey, magenta);

    // TearDown releases again after this, so releaseAssets must also cope with tables that are
    // already empty.
    releaseAssets();
    EXPECT_TRUE(tileSetSheets.empty() && playerSetSheets.empty() && bombSheets.empty() &&
                bonusSetSheets.empty());
    EXPECT_EQ(explosionSheet, nullptr);
    EXPECT_EQ(scoreSurface, nullptr);
    EXPECT_EQ(playerSheets[0], nullptr);
}

// Members are tried in order and the first failure stops the search: bonus2 lies behind the
// missing bonus1, and platform5 behind the missing platform3, so neither is loaded or even
// mentioned.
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
    // writeFullSet restores the file the previous round removed, so exactly one is missing in each
    // round.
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
        // Whatever was loaded before the failure stays in the tables, so it is released before the
        // next round.
        releaseAssets();
    }
}

// The two files are tried as a pair and the result is judged afterwards: a missing kurap fails the
// load, but only once kurab has had its turn, and before aura.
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

    // kurap is still missing from the first half, so now both fail and both must be reported in
    // the same load.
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
    // From nothing at all to a believable start: no bytes, bytes without the "BM" mark, a header
    // cut after 20 bytes, and a complete header whose pixel data ends halfway.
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
    // This is the half-length picture. platform2 is still intact but lies behind it, so a single
    // tile sheet remains.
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
    // `len` keeps the byte count of the source and `len_cvt` that of the converted sound; the clip
    // stays mono, or the factor would be eight. The caller owns the buffer.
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
    // An index past the end becomes the last one and a negative one becomes 0: with three tile
    // sets, 3 turns into 2 and -1 into 0, while 1 stays.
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
    // The sheet was freed by hand just before because, once it is off the list, releaseAssets no
    // longer finds it.
    tileSetSheets.pop_back();
    settings.tileSet = 2;
    fitSetIndices();
    EXPECT_EQ(settings.tileSet, 1);
}

namespace {

// A bitmap's file and info headers declaring w x h, followed by `extra` bytes
// of pixel data (far fewer than such a picture needs).
std::vector<uint8_t> bitmapDeclaring(int32_t w, int32_t h, uint16_t bits = 24, uint32_t compression = 0,
                                     size_t extra = 1024) {
    std::vector<uint8_t> b;
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i))); };
    auto u16 = [&](uint16_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); };
    b.push_back('B'); b.push_back('M');
    // The pixel data starts at 54, which is the 14-byte file header plus the 40-byte info header.
    u32(uint32_t(54 + extra)); u16(0); u16(0); u32(54);
    // The casts keep the bit pattern of negative sides, so a reader that takes them as signed gets
    // -40000 back.
    u32(40); u32(uint32_t(w)); u32(uint32_t(h)); u16(1); u16(bits); u32(compression);
    u32(0); u32(2835); u32(2835); u32(0); u32(0);
    b.resize(b.size() + extra, 0);
    return b;
}

// The oldest header: 16-bit sides.
std::vector<uint8_t> coreBitmapDeclaring(uint16_t w, uint16_t h) {
    // Here the pixel data starts at 26: 14 bytes of file header and 12 of this shorter info
    // header. The sides follow at offset 18.
    std::vector<uint8_t> b = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 26, 0, 0, 0, 12, 0, 0, 0};
    b.push_back(uint8_t(w)); b.push_back(uint8_t(w >> 8));
    b.push_back(uint8_t(h)); b.push_back(uint8_t(h >> 8));
    b.insert(b.end(), {1, 0, 24, 0});
    b.resize(b.size() + 1024, 0);
    return b;
}

}  // namespace

TEST(BitmapLimitsTest, DeclaredSizesAgainstTheLimits) {
    struct Case {
        int32_t w, h;
        bool allowed;
    };
    // Signs don't count, only magnitudes. Besides the side limit of 8192 there is one on the
    // whole: 8192 x 2048 and 4096 x 4096 are both 16777216 pixels and pass, one more row of 4096
    // does not. INT32_MIN has no positive counterpart in 32 bits, and 40000 x 40000 at 4 bytes a
    // pixel exceeds 32 bits, so the check needs wider arithmetic.
    const Case cases[] = {
        {32, 32, true},          {8192, 2048, true},   {4096, 4096, true},  {8192, 1, true},
        {1, -8192, true},        {8193, 1, false},     {1, 8193, false},    {4096, 4097, false},
        {8192, 8192, false},     {40000, 40000, false}, {-40000, 2, false}, {2, -40000, false},
        {INT32_MIN, 1, false},   {1, INT32_MIN, false}, {-1, -1, true},
    };
    for (const Case& c : cases) {
        // Without any pixel bytes, this shows that the header alone is enough for the decision.
        std::vector<uint8_t> bytes = bitmapDeclaring(c.w, c.h, 24, 0, 0);
        BitmapHeader header;
        ASSERT_TRUE(readBitmapHeader(bytes.data(), bytes.size(), header));
        EXPECT_EQ(header.width, c.w);
        EXPECT_EQ(header.height, c.h);
        EXPECT_EQ(bitmapSizeAllowed(header, IMAGE_MAX_SIDE, IMAGE_MAX_BYTES), c.allowed) << c.w << " x " << c.h;
    }
    BitmapHeader header;
    std::vector<uint8_t> core = coreBitmapDeclaring(65535, 300);
    // The sides end at byte 22, so 22 bytes are just enough. 65535 must come back as such and not
    // as -1, since these sides are unsigned.
    ASSERT_TRUE(readBitmapHeader(core.data(), 22, header));
    EXPECT_EQ(header.width, 65535);
    EXPECT_EQ(header.height, 300);
    // Too short for its header, or not a bitmap at all.
    std::vector<uint8_t> full = bitmapDeclaring(32, 32);
    // In the longer header the sides occupy bytes 18 to 25, so 26 bytes are needed and 25 are one
    // short.
    EXPECT_FALSE(readBitmapHeader(full.data(), 25, header));
    EXPECT_FALSE(readBitmapHeader(core.data(), 21, header));
    full[1] = 'A';
    EXPECT_FALSE(readBitmapHeader(full.data(), full.size(), header));
    // The icon's own limit.
    EXPECT_TRUE(bitmapSizeAllowed({256, 256}, ICON_MAX_SIDE, IMAGE_MAX_BYTES));
    // The first is too wide by one pixel. The second has far fewer pixels than the general limit
    // permits, so only the icon's side limit can refuse it.
    EXPECT_FALSE(bitmapSizeAllowed({257, 16}, ICON_MAX_SIDE, IMAGE_MAX_BYTES));
    EXPECT_FALSE(bitmapSizeAllowed({2048, 2048}, ICON_MAX_SIDE, IMAGE_MAX_BYTES));
}

TEST_F(LoadingTest, APictureDeclaringTooMuchIsTakenAsUnreadable) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // 5000 x 5000 keeps both sides under 8192 but has 25000000 pixels, so the size limit catches
    // it. The RLE case matters because a compressed file may rightly be much smaller than its
    // picture, so its length proves nothing.
    const Case cases[] = {
        {"40000 x 40000", bitmapDeclaring(40000, 40000)},
        {"RLE 30000 x 30000", bitmapDeclaring(30000, 30000, 8, 1)},
        {"8193 x 1", bitmapDeclaring(8193, 1)},
        {"5000 x 5000", bitmapDeclaring(5000, 5000)},
        {"top-down 40000", bitmapDeclaring(100, -40000)},
        {"old header 65535 x 65535", coreBitmapDeclaring(65535, 65535)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeTestFile("gfx/big.bmp", c.bytes);
        testing::internal::CaptureStdout();
        SDL_Surface* s = loadImage("gfx/big.bmp");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Can't open gfx/big.bmp\n");
        EXPECT_EQ(s, nullptr);
        if (s) SDL_FreeSurface(s);
        // The same file goes straight to the function that takes the limits as arguments, to show
        // that it refuses the picture as well.
        SDL_Surface* raw = loadBitmapWithin("gfx/big.bmp", IMAGE_MAX_SIDE, IMAGE_MAX_BYTES);
        EXPECT_EQ(raw, nullptr);
        if (raw) SDL_FreeSurface(raw);
    }
    // A picture at the side limit loads.
    writeBmp("gfx/wide.bmp", 8192, 1);
    SDL_Surface* wide = loadImage("gfx/wide.bmp");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->w, 8192);
    SDL_FreeSurface(wide);

    // In a series the refused member ends it; a required one ends the load.
    writeFullSet();
    writeTestFile("gfx/platform1.bmp", cases[0].bytes);
    bool ok = false;
    std::string out = load(ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(tileSetSheets.size(), 1u);
    EXPECT_EQ(countOf(out, "Can't open gfx/platform1.bmp\n"), 1);
    // Emptied so that the second load starts afresh. platform1 is still refused then, which only
    // shortens the series; the failure comes from explosion.bmp.
    releaseAssets();
    writeTestFile("gfx/explosion.bmp", cases[1].bytes);
    out = load(ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(countOf(out, "Can't open gfx/explosion.bmp\n"), 1);
}

TEST_F(LoadingTest, SeriesStopAtAHundredMembers) {
    writeFullSet();
    char path[64];
    // With number 0 from writeFullSet there are SERIES_MAX + 1 files, one more than may be loaded.
    for (int n = 1; n <= SERIES_MAX; ++n) {
        std::snprintf(path, sizeof path, "gfx/platform%d.bmp", n);
        writeBmp(path, 1, 1);
        std::snprintf(path, sizeof path, "sfx/bomb%d.wav", n);
        writeWav(path, 10);
    }
    bool ok = false;
    std::string out = load(ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(tileSetSheets.size(), size_t(SERIES_MAX));
    EXPECT_EQ(bombSounds.size(), size_t(SERIES_MAX));
    // The tile series ends by count and not by a failed opening, so no message about a missing
    // file appears.
    EXPECT_EQ(countOf(out, "platform"), 0);
}

TEST_F(LoadingTest, SoundsLongerThanAMinuteAreRefused) {
    // 8-bit mono at 1 Hz: each byte is a second, and 16-bit samples at
    // 44100 Hz make 88200 bytes of it.
    SoundClip clip;
    writeWav("sfx/minute.wav", 60, 1);
    ASSERT_TRUE(loadSound("sfx/minute.wav", clip));
    EXPECT_EQ(clip.len_cvt, 60 * 88200);
    std::free(clip.buf);
    // One second too long, then far too long.
    for (int samples : {61, 6000}) {
        writeWav("sfx/long.wav", samples, 1);
        EXPECT_FALSE(loadSound("sfx/long.wav", clip)) << samples;
    }
    // The same 61 seconds at an ordinary rate: 488000 bytes in the file, 5380200 once converted.
    // The limit is on the duration, not on the sample count.
    writeWav("sfx/long.wav", 8000 * 61, 8000);
    EXPECT_FALSE(loadSound("sfx/long.wav", clip));
    // A file larger than any minute of sound is not read at all.
    std::vector<uint8_t> huge(size_t(SOUND_FILE_MAX_BYTES) + 1, 0);
    writeTestFile("sfx/huge.wav", huge);
    EXPECT_FALSE(loadSound("sfx/huge.wav", clip));
}

TEST_F(LoadingTest, ChunksDeclaredBeyondTheFileAreCutToItAndNothingIsReservedForThem) {
    // A 144-byte WAV whose header declares a 4 GiB RIFF and data chunk: 100 samples are there.
    writeWav("sfx/clip.wav", 100);
    std::vector<uint8_t> wav = readTestFile("sfx/clip.wav");
    ASSERT_EQ(wav.size(), 144u);
    auto put = [&wav](size_t at, uint32_t v) { for (int b = 0; b < 4; ++b) wav[at + b] = uint8_t(v >> (8 * b)); };
    auto get = [](const std::vector<uint8_t>& w, size_t at) {
        return uint32_t(w[at]) | uint32_t(w[at + 1]) << 8 | uint32_t(w[at + 2]) << 16 | uint32_t(w[at + 3]) << 24;
    };
    put(4, 0xFFFFFFF0u);
    put(40, 0xFFFFFFF0u);
    // A copy is mended, because the broken bytes are written to a file further down.
    std::vector<uint8_t> fitted = wav;
    fitWaveChunks(fitted);
    // Each size is cut to what follows its field: 144 - 8 = 136 for the RIFF chunk and 144 - 44 =
    // 100 for the data.
    EXPECT_EQ(get(fitted, 4), 136u);
    EXPECT_EQ(get(fitted, 16), 16u);   // the format chunk fits and stays
    EXPECT_EQ(get(fitted, 40), 100u);
    std::vector<uint8_t> whole = readTestFile("sfx/clip.wav");
    std::vector<uint8_t> same = whole;
    fitWaveChunks(same);
    EXPECT_EQ(same, whole);            // a sound file in order is left as it is
    std::vector<uint8_t> junk = {'R', 'I', 'F', 'F', 1, 2, 3};
    fitWaveChunks(junk);               // too short to be one: untouched
    EXPECT_EQ(junk.size(), 7u);

    writeTestFile("sfx/broken.wav", wav);
    // In a process of its own under an address-space limit far below 4 GiB (a
    // sanitizer's shadow memory needs more than any such limit allows).
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "no address-space limit beside the sanitizer";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    // The skip returns from the test at this point; the checks of fitWaveChunks above have already
    // run.
    GTEST_SKIP() << "no address-space limit beside the sanitizer";
#endif
#endif
    // Output still buffered at the fork would exist in both processes and could be printed twice.
    fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The limit binds only the child. It reports through its exit code and leaves with _exit,
    // because returning would run TearDown there and delete the folder the parent still uses.
    if (child == 0) {
        struct rlimit limit;
        getrlimit(RLIMIT_AS, &limit);
        // 1 GiB, set as the soft limit only; the hard limit stays as read. Reserving the declared
        // 4 GiB would fail under it.
        limit.rlim_cur = rlim_t(1) << 30;
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
        SoundClip clip;
        if (!loadSound("sfx/broken.wav", clip)) _exit(1);
        _exit(clip.len_cvt >= 350 && clip.len_cvt <= 450 ? 0 : 2);  // 100 samples: twice the rate, twice the bytes
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit code means something only after a normal exit, so a child killed by a signal fails
    // here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not loaded, 2: a wrong length, 3: no limit";
}

TEST_F(LoadingTest, EverythingTogetherStaysWithinTheBudget) {
    writeBmp("gfx/sheet.bmp", 64, 64);  // 16 KB converted
    writeWav("sfx/clip.wav", 1000, 22050);
    // With room in the budget the picture loads, so the refusal below can't be due to the file.
    SDL_Surface* s = loadImage("gfx/sheet.bmp");
    ASSERT_NE(s, nullptr);
    SDL_FreeSurface(s);

    // 64 x 64 pixels at 4 bytes are 16384 bytes, and this leaves 16383, one too few.
    assetBytesLoaded = ASSETS_MAX_BYTES - 16 * 1024 + 1;
    testing::internal::CaptureStdout();
    s = loadImage("gfx/sheet.bmp");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Can't open gfx/sheet.bmp\n");
    EXPECT_EQ(s, nullptr);
    assetBytesLoaded = ASSETS_MAX_BYTES - 1000;
    SoundClip clip;
    EXPECT_FALSE(loadSound("sfx/clip.wav", clip));  // about 4000 bytes converted

    // Now the picture fits exactly, and reaching the limit is still allowed.
    assetBytesLoaded = ASSETS_MAX_BYTES - 16 * 1024;
    s = loadImage("gfx/sheet.bmp");
    ASSERT_NE(s, nullptr);
    SDL_FreeSurface(s);
    // The surface is already freed, yet its bytes still count: SDL_FreeSurface knows nothing of
    // this counter, and releaseAssets sets it back to zero.
    EXPECT_EQ(assetBytesLoaded, ASSETS_MAX_BYTES);
    releaseAssets();
    EXPECT_EQ(assetBytesLoaded, 0);
}

TEST_F(LoadingTest, OnlyRegularFilesAreOpened) {
    // A FIFO would block the opening for good; a folder is no file either.
    // Both count as missing. A link to a picture is followed.
    ASSERT_EQ(mkfifo("gfx/fifo.bmp", 0644), 0);
    ASSERT_EQ(mkfifo("sfx/fifo.wav", 0644), 0);
    ASSERT_EQ(std::system("mkdir gfx/folder.bmp sfx/folder.wav"), 0);
    for (const char* name : {"gfx/fifo.bmp", "gfx/folder.bmp"}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(loadImage(name), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("Can't open ") + name + "\n");
    }
    SoundClip clip;
    EXPECT_FALSE(loadSound("sfx/fifo.wav", clip));
    EXPECT_FALSE(loadSound("sfx/folder.wav", clip));
    // The opening function itself returns null, without waiting for a writer at the other end.
    EXPECT_EQ(openRegularFile("gfx/fifo.bmp"), nullptr);

    writeBmp("gfx/real.bmp");
    // A link's target is resolved from the link's own folder, hence "real.bmp" without "gfx/".
    ASSERT_EQ(symlink("real.bmp", "gfx/link.bmp"), 0);
    SDL_Surface* s = loadImage("gfx/link.bmp");
    ASSERT_NE(s, nullptr);
    SDL_FreeSurface(s);

    // In a series a FIFO ends it like a gap.
    writeFullSet();
    // mkfifo fails on an existing name, so the picture has to go first. platform2 remains behind
    // it and is not reached.
    std::remove("gfx/platform1.bmp");
    ASSERT_EQ(mkfifo("gfx/platform1.bmp", 0644), 0);
    bool ok = false;
    std::string out = load(ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(tileSetSheets.size(), 1u);
    EXPECT_EQ(countOf(out, "Can't open gfx/platform1.bmp\n"), 1);
}
