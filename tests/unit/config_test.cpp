// The settings file "config": defaults, short and long files, values out of
// range, and the atomic save.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "assets/config.h"
#include "core/limits.h"
#include "test_env.h"

namespace {

const int32_t DEFAULT_FILE[35] = {276, 275, 273, 274, 305, 97,  100, 119, 115, 102, 106, 108,
                                  105, 107, 104, 260, 262, 264, 261, 256, 1,   1,   80,  1,
                                  10,  100, 400, 150, 500, 200, 4,   3,   2,   0,   0};

void putInt(std::vector<uint8_t>& out, size_t at, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    for (int b = 0; b < 4; ++b) out[at + b] = static_cast<uint8_t>(u >> (8 * b));
}

// The file of the defaults with field i replaced by value, cut to size bytes.
std::vector<uint8_t> fileWith(int field, int32_t value, size_t size = CONFIG_SIZE) {
    std::vector<uint8_t> out(CONFIG_SIZE > size ? CONFIG_SIZE : size, 0xEE);
    for (int i = 0; i < 35; ++i) putInt(out, i * 4, DEFAULT_FILE[i]);
    if (field >= 0) putInt(out, field * 4, value);
    out.resize(size);
    return out;
}

std::vector<int32_t> settingsAsInts() {
    uint8_t bytes[CONFIG_SIZE];
    serializeConfig(bytes);
    std::vector<int32_t> v(35);
    for (int i = 0; i < 35; ++i)
        v[i] = static_cast<int32_t>(bytes[i * 4] | bytes[i * 4 + 1] << 8 | bytes[i * 4 + 2] << 16 |
                                    static_cast<uint32_t>(bytes[i * 4 + 3]) << 24);
    return v;
}

std::vector<int32_t> defaults() { return std::vector<int32_t>(DEFAULT_FILE, DEFAULT_FILE + 35); }



bool exists(const char* path) {
    struct stat st;
    return stat(path, &st) == 0;
}

}  // namespace

class ConfigTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        char pattern[] = "/tmp/vorteling-config-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        ASSERT_NE(getcwd(oldDir, sizeof oldDir), nullptr);
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override {
        EXPECT_EQ(chdir(oldDir), 0);
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        GameTest::TearDown();
    }
    std::string dir;
    char oldDir[4096];
};

TEST_F(ConfigTest, DefaultsAreTheGameStartValues) {
    EXPECT_EQ(settingsAsInts(), defaults());
    EXPECT_TRUE(settings.audioEnabled);
    Settings d = defaultSettings();
    EXPECT_EQ(d.keyBindings.keys[3][KEY_DOWN], SDLK_KP5);
    EXPECT_EQ(d.playerCount - d.cpuPlayerCount, 1);  // player 1 alone is human
}

TEST_F(ConfigTest, FileSetsAPrefixOfTheSettings) {
    // Every key code in the file differs from the defaults: 'a'+i.
    std::vector<uint8_t> full(200, 0xEE);
    std::vector<int32_t> fileInts = defaults();
    for (int i = 0; i < 20; ++i) fileInts[i] = 'a' + i;
    fileInts[20] = 7;   // bombCount
    fileInts[21] = 3;   // bombPower
    fileInts[34] = 1;   // bonusSet
    for (int i = 0; i < 35; ++i) putInt(full, i * 4, fileInts[i]);

    struct Case {
        size_t size;
        int fieldsFromFile;
        int32_t bombCount;
    };
    const Case cases[] = {
        {0, 0, 1},     // empty file: defaults
        {50, 12, 1},   // 12 key codes, and the 13th's two low bytes
        {80, 20, 1},   // the keys only
        {82, 20, 7},   // bombCount: low bytes 7, 0 from the file, high bytes 0, 0 of the default
        {84, 21, 7},
        {140, 35, 7},
        {200, 35, 7},  // the rest is ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes");
        resetGlobalState();
        writeTestFile(CONFIG_PATH, std::vector<uint8_t>(full.begin(), full.begin() + c.size));
        loadConfig();
        std::vector<int32_t> expected = defaults();
        for (int i = 0; i < c.fieldsFromFile; ++i) expected[i] = fileInts[i];
        expected[20] = c.bombCount;
        if (c.size == 50) expected[12] = 'a' + 12;  // 2 of its 4 bytes, the value fits in them
        EXPECT_EQ(settingsAsInts(), expected);
    }
}

TEST_F(ConfigTest, NoFileKeepsTheDefaults) {
    settings.bombPower = 4;
    loadConfig();
    EXPECT_EQ(settings.bombPower, 4);
    resetGlobalState();
    loadConfig();
    EXPECT_EQ(settingsAsInts(), defaults());
}

TEST_F(ConfigTest, ShortFieldKeepsTheHighBytesItHad) {
    // Little-endian by bytes: 0x05, 0x00 land in the low half of autofireTicks.
    settings.autofireTicks = 0x00020000;
    std::vector<uint8_t> bytes = fileWith(26, 0x1234, 106);
    bytes[104] = 0x05;
    bytes[105] = 0x00;
    parseConfig(bytes.data(), bytes.size());
    EXPECT_EQ(settings.autofireTicks, 0x00020005);
    EXPECT_EQ(settings.ghostModeTicks, 150);
}

TEST_F(ConfigTest, ValuesAreBroughtIntoRange) {
    struct Case {
        int field;
        int32_t stored;
        int32_t used;
    };
    const Case cases[] = {
        {0, 0, 276},             {4, -1, 305},          {19, SDLK_LAST, 256},
        {7, 100000, 119},        {5, SDLK_LAST - 1, SDLK_LAST - 1},
        {20, 0, 1},              {20, 1000000, MAX_BOMB_COUNT},
        {21, -7, 1},             {21, 5000, MAX_BOMB_POWER},
        {22, -1, 0},             {22, INT32_MAX, MAX_DURATION_TICKS},
        {23, 0, 1},              {23, 1000, MAX_MOVE_SPEED},
        {24, 0, 1},              {24, INT32_MAX, MAX_LIVES},
        {25, -3, 0},             {25, 150, 100},        {25, 0, 0},
        {26, -1, 0},             {27, INT32_MIN, 0},
        {28, 999999999, MAX_DURATION_TICKS},            {29, 180000, 180000},
        {30, 9, 4},              {30, 1, 2},            {30, 2, 2},
        {31, 7, 4},              {31, -1, 0},
        {32, -1, 0},             {33, INT32_MIN, 0},    {34, -2, 0},
        {32, 77, 77},  // the upper end waits for the sheets to be loaded
    };
    for (const Case& c : cases) {
        resetGlobalState();
        std::vector<uint8_t> bytes = fileWith(c.field, c.stored);
        parseConfig(bytes.data(), bytes.size());
        EXPECT_EQ(settingsAsInts()[c.field], c.used) << "field " << c.field << " stored " << c.stored;
    }
    // The CPU count follows the player count it is read with.
    resetGlobalState();
    std::vector<uint8_t> bytes = fileWith(30, 3);
    putInt(bytes, 31 * 4, 4);
    parseConfig(bytes.data(), bytes.size());
    EXPECT_EQ(settings.playerCount, 3);
    EXPECT_EQ(settings.cpuPlayerCount, 3);
}

TEST_F(ConfigTest, GarbageFilesGiveUsableSettings) {
    srand(7);
    for (int round = 0; round < 200; ++round) {
        resetGlobalState();
        std::vector<uint8_t> bytes(rand() % 150);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(rand());
        parseConfig(bytes.data(), bytes.size());
        for (int p = 0; p < 4; ++p)
            for (int k = 0; k < 5; ++k) {
                EXPECT_GE(settings.keyBindings.keys[p][k], 1);
                EXPECT_LT(settings.keyBindings.keys[p][k], SDLK_LAST);
            }
        EXPECT_TRUE(settings.playerCount >= 2 && settings.playerCount <= 4);
        EXPECT_TRUE(settings.cpuPlayerCount >= 0 && settings.cpuPlayerCount <= settings.playerCount);
        EXPECT_TRUE(settings.bombCount >= 1 && settings.bombCount <= MAX_BOMB_COUNT);
        EXPECT_TRUE(settings.moveSpeed >= 1 && settings.moveSpeed <= MAX_MOVE_SPEED);
        EXPECT_TRUE(settings.bonusChance >= 0 && settings.bonusChance <= 100);
        EXPECT_TRUE(settings.fuseTicks >= 0 && settings.fuseTicks <= MAX_DURATION_TICKS);
        EXPECT_TRUE(settings.tileSet >= 0 && settings.playerSet >= 0 && settings.bonusSet >= 0);
        EXPECT_TRUE(settings.audioEnabled);
    }
}

TEST_F(ConfigTest, SaveWritesTheDefaultFileAndNoTempFile) {
    saveConfig();
    EXPECT_EQ(readTestFile(CONFIG_PATH), fileWith(-1, 0));
    EXPECT_FALSE(exists("config.tmp"));
}

TEST_F(ConfigTest, SaveReplacesALongerFileAndRoundTrips) {
    writeTestFile(CONFIG_PATH, fileWith(20, 5, 200));
    loadConfig();
    EXPECT_EQ(settings.bombCount, 5);
    settings.audioEnabled = false;  // never stored
    settings.keyBindings.keys[1][KEY_FIRE] = SDLK_TAB;
    saveConfig();
    std::vector<uint8_t> saved = readTestFile(CONFIG_PATH);
    ASSERT_EQ(saved.size(), 140u);
    resetGlobalState();
    loadConfig();
    EXPECT_EQ(settings.bombCount, 5);
    EXPECT_EQ(settings.keyBindings.keys[1][KEY_FIRE], SDLK_TAB);
    EXPECT_TRUE(settings.audioEnabled);
}

TEST_F(ConfigTest, FailedSaveLeavesTheOldFileAndNoTempFile) {
    // The old "config" is a folder that cannot be replaced by a file.
    ASSERT_EQ(mkdir(CONFIG_PATH, 0755), 0);
    writeTestFile("config/keep", {1, 2, 3});
    saveConfig();
    EXPECT_FALSE(exists("config.tmp"));
    EXPECT_EQ(readTestFile("config/keep").size(), 3u);

    // The temporary file cannot be created: the old file stays as it was.
    ASSERT_EQ(std::system("rm -rf config && mkdir config.tmp"), 0);
    writeTestFile(CONFIG_PATH, {9, 9});
    saveConfig();
    EXPECT_EQ(readTestFile(CONFIG_PATH), (std::vector<uint8_t>{9, 9}));
}
