// The settings file "config": defaults, short and long files, values out of
// range, and the atomic save.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fresh_state.h"
#include "assets/config.h"
#include "core/limits.h"
#include "test_env.h"

namespace {

// The 35 values of the original 140 bytes, then the CPU level (classic) and
// the sound switch (on).
constexpr int FIELDS = 37;
const int32_t DEFAULT_FILE[FIELDS] = {276, 275, 273, 274, 305, 97,  100, 119, 115, 102, 106, 108,
                                      105, 107, 104, 260, 262, 264, 261, 256, 1,   1,   80,  1,
                                      10,  100, 400, 150, 500, 200, 4,   3,   2,   0,   0,   0, 1};

void putInt(std::vector<uint8_t>& out, size_t at, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    for (int b = 0; b < 4; ++b) out[at + b] = static_cast<uint8_t>(u >> (8 * b));
}

// The file of the defaults with field i replaced by value, cut to size bytes.
std::vector<uint8_t> fileWith(int field, int32_t value, size_t size = CONFIG_SIZE) {
    std::vector<uint8_t> out(CONFIG_SIZE > size ? CONFIG_SIZE : size, 0xEE);
    for (int i = 0; i < FIELDS; ++i) putInt(out, i * 4, DEFAULT_FILE[i]);
    if (field >= 0) putInt(out, field * 4, value);
    out.resize(size);
    return out;
}

std::vector<int32_t> settingsAsInts() {
    uint8_t bytes[CONFIG_SIZE];
    serializeConfig(bytes);
    std::vector<int32_t> v(FIELDS);
    for (int i = 0; i < FIELDS; ++i)
        v[i] = static_cast<int32_t>(bytes[i * 4] | bytes[i * 4 + 1] << 8 | bytes[i * 4 + 2] << 16 |
                                    static_cast<uint32_t>(bytes[i * 4 + 3]) << 24);
    return v;
}

std::vector<int32_t> defaults() { return std::vector<int32_t>(DEFAULT_FILE, DEFAULT_FILE + FIELDS); }



// The names in the current folder, sorted.
std::vector<std::string> folderEntries() {
    std::vector<std::string> names;
    if (DIR* d = opendir(".")) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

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
    fileInts[35] = CPU_LEVEL_SMART;
    fileInts[36] = AUDIO_OFF;
    for (int i = 0; i < FIELDS; ++i) putInt(full, i * 4, fileInts[i]);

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
        {140, 35, 7},  // the original layout: the CPU level stays classic
        {144, 36, 7},  // no sound switch: the sound stays on
        {146, 36, 7},  // half a switch: the sound stays on
        {148, 37, 7},
        {200, 37, 7},  // the rest is ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes");
        freshProcessState();
        writeTestFile(CONFIG_PATH, std::vector<uint8_t>(full.begin(), full.begin() + c.size));
        loadConfig();
        std::vector<int32_t> expected = defaults();
        for (int i = 0; i < c.fieldsFromFile; ++i) expected[i] = fileInts[i];
        expected[20] = c.bombCount;
        if (c.size == 50) expected[12] = 'a' + 12;  // 2 of its 4 bytes, the value fits in them
        EXPECT_EQ(settingsAsInts(), expected);
        EXPECT_EQ(settings.audioEnabled, c.size < 148);
    }
}

TEST_F(ConfigTest, NoFileKeepsTheDefaults) {
    settings.bombPower = 4;
    loadConfig();
    EXPECT_EQ(settings.bombPower, 4);
    freshProcessState();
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
        {35, 1, 1},              {35, 2, 0},            {35, -1, 0},  // CPU level: unknown ones are classic
        {36, 0, 0},              {36, 1, 1},            {36, 2, 1},   // sound: off only when 0
        {36, -1, 1},             {36, 0x100, 1},
    };
    for (const Case& c : cases) {
        freshProcessState();
        std::vector<uint8_t> bytes = fileWith(c.field, c.stored);
        parseConfig(bytes.data(), bytes.size());
        EXPECT_EQ(settingsAsInts()[c.field], c.used) << "field " << c.field << " stored " << c.stored;
    }
    // The CPU count follows the player count it is read with.
    freshProcessState();
    std::vector<uint8_t> bytes = fileWith(30, 3);
    putInt(bytes, 31 * 4, 4);
    parseConfig(bytes.data(), bytes.size());
    EXPECT_EQ(settings.playerCount, 3);
    EXPECT_EQ(settings.cpuPlayerCount, 3);
}

TEST_F(ConfigTest, GarbageFilesGiveUsableSettings) {
    srand(7);
    for (int round = 0; round < 200; ++round) {
        freshProcessState();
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
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"config"}));
}

TEST_F(ConfigTest, SaveReplacesALongerFileAndRoundTrips) {
    writeTestFile(CONFIG_PATH, fileWith(20, 5, 200));
    loadConfig();
    EXPECT_EQ(settings.bombCount, 5);
    settings.keyBindings.keys[1][KEY_FIRE] = SDLK_TAB;
    saveConfig();
    settings.cpuLevel = CPU_LEVEL_SMART;
    settings.audioEnabled = false;
    saveConfig();
    std::vector<uint8_t> saved = readTestFile(CONFIG_PATH);
    ASSERT_EQ(saved.size(), 148u);
    // The level and the sound switch follow the original 140 bytes, little-endian;
    // the bytes before them are those of the file before the switch was kept.
    EXPECT_EQ(std::vector<uint8_t>(saved.begin() + 140, saved.end()),
              (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}));
    std::vector<uint8_t> older = fileWith(20, 5, 144);
    putInt(older, 9 * 4, SDLK_TAB);  // player 2's Fire
    putInt(older, 35 * 4, CPU_LEVEL_SMART);
    EXPECT_EQ(std::vector<uint8_t>(saved.begin(), saved.begin() + 144), older);
    freshProcessState();
    loadConfig();
    EXPECT_EQ(settings.bombCount, 5);
    EXPECT_EQ(settings.cpuLevel, CPU_LEVEL_SMART);
    EXPECT_EQ(settings.keyBindings.keys[1][KEY_FIRE], SDLK_TAB);
    EXPECT_FALSE(settings.audioEnabled);
    settings.audioEnabled = true;
    saveConfig();
    EXPECT_EQ(readTestFile(CONFIG_PATH)[144], AUDIO_ON);
}

TEST_F(ConfigTest, OldNewFilesOfKilledSavesAreRemovedAtStartAndNothingElse) {
    const time_t now = time(nullptr);
    const time_t old = now - CONFIG_TEMP_STALE_SECONDS - 60;
    auto file = [](const char* name, time_t when) {
        writeTestFile(name, {1, 2, 3});
        struct timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, name, times, AT_SYMLINK_NOFOLLOW), 0) << name;
    };
    // The settings themselves live behind a link, as for an installed game: the
    // saves' new files lie beside the file the link names.
    ASSERT_EQ(mkdir("conf", 0755), 0);
    ASSERT_EQ(symlink("conf/settings", CONFIG_PATH), 0);
    file("conf/settings", old);
    file("conf/settings.Ab3dE9", old);    // left by a killed save: goes
    file("conf/settings.zzzzzz", old);    // goes
    file("conf/settings.Q1w2E3", now);    // a save under way in another game: stays
    file("conf/settings.ab3de", old);     // five characters: not a save's
    file("conf/settings.ab3de90", old);   // seven
    file("conf/settings.ab-de9", old);    // not a letter or digit
    file("conf/mysettings.ab3de9", old);  // another name
    file("conf/settings-ab3de9", old);
    file("config.ab3de9", old);           // beside the link, not the file: not a save's
    ASSERT_EQ(mkdir("conf/settings.folder", 0755), 0);
    ASSERT_EQ(symlink("settings", "conf/settings.linked"), 0);
    loadConfig();
    std::vector<std::string> left;
    if (DIR* d = opendir("conf")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') left.push_back(e->d_name);
        closedir(d);
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"mysettings.ab3de9", "settings", "settings-ab3de9",
                                               "settings.Q1w2E3", "settings.ab-de9", "settings.ab3de",
                                               "settings.ab3de90", "settings.folder", "settings.linked"}));
    EXPECT_TRUE(exists("config.ab3de9"));
}

TEST_F(ConfigTest, SomethingOtherThanAFileIsNeitherReadNorReplaced) {
    // The old "config" is a folder that cannot be replaced by a file.
    ASSERT_EQ(mkdir(CONFIG_PATH, 0755), 0);
    writeTestFile("config/keep", {1, 2, 3});
    saveConfig();
    EXPECT_FALSE(exists("config.tmp"));
    EXPECT_EQ(readTestFile("config/keep").size(), 3u);

    // Nor is a FIFO read (it would block for good) or replaced.
    ASSERT_EQ(std::system("rm -rf config"), 0);
    ASSERT_EQ(mkfifo(CONFIG_PATH, 0644), 0);
    settings.bombCount = 7;
    loadConfig();
    EXPECT_EQ(settings.bombCount, 7);
    saveConfig();
    struct stat st;
    ASSERT_EQ(lstat(CONFIG_PATH, &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"config"}));
}

TEST_F(ConfigTest, SaveWritesThroughLinksAndKeepsTheMode) {
    struct Case {
        const char* name;
        const char* setup;   // shell commands run in the folder
        const char* target;  // the file that must hold the settings
        mode_t mode;
    };
    const Case cases[] = {
        {"plain file", "printf xx > config && chmod 640 config", "config", 0640},
        {"relative link", "mkdir real && printf xx > real/c && chmod 600 real/c && ln -s real/c config",
         "real/c", 0600},
        {"link to a link",
         "mkdir -p a b && printf x > b/c && chmod 604 b/c && ln -s ../b/c a/l && ln -s a/l config", "b/c",
         0604},
        {"link to nothing yet", "mkdir real && ln -s real/new config", "real/new", 0644},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(std::system(("rm -rf ./* && umask 022 && " + std::string(c.setup)).c_str()), 0);
        mode_t mask = umask(022);
        saveConfig();
        umask(mask);
        EXPECT_EQ(readTestFile(c.target), fileWith(-1, 0));
        struct stat st;
        ASSERT_EQ(stat(c.target, &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        if (std::string(c.target) != "config") {
            ASSERT_EQ(lstat(CONFIG_PATH, &st), 0);
            EXPECT_TRUE(S_ISLNK(st.st_mode));
        }
        // Nothing left beside the file.
        std::string target = c.target;
        std::string folder = target.find('/') == std::string::npos ? "." : target.substr(0, target.rfind('/'));
        std::string cmd = "test $(ls -A " + folder + " | wc -l) -le 2";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << "leftovers in " << folder;
    }
    // A loop of links saves nothing and does not hang.
    ASSERT_EQ(std::system("rm -rf ./* && ln -s a config && ln -s config a"), 0);
    saveConfig();
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"a", "config"}));
}

TEST_F(ConfigTest, AnotherFileUnderTheOldTempNameIsLeftAlone) {
    // Another game quitting in the same folder has its own half-written file
    // there, and a link under that name must not be followed.
    writeTestFile("config.tmp", {1, 2, 3});
    saveConfig();
    EXPECT_EQ(readTestFile("config.tmp"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(readTestFile(CONFIG_PATH), fileWith(-1, 0));
    ASSERT_EQ(std::system("rm config.tmp && printf keep > victim && ln -s victim config.tmp"), 0);
    settings.bombCount = 3;
    saveConfig();
    EXPECT_EQ(readTestFile("victim"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(readTestFile(CONFIG_PATH), fileWith(20, 3));
    struct stat st;
    ASSERT_EQ(lstat("config.tmp", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"config", "config.tmp", "victim"}));
}

TEST_F(ConfigTest, AFolderThatCannotTakeANewFileIsWrittenInPlace) {
    // The folder is read-only for the player, its "config" is not: the file
    // is rewritten where it is. Run as an ordinary user (root may write any
    // folder).
    writeTestFile(CONFIG_PATH, std::vector<uint8_t>(200, 9));
    ASSERT_EQ(chmod(CONFIG_PATH, 0666), 0);
    ASSERT_EQ(chmod(".", 0555), 0);
    settings.bombCount = 4;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        saveConfig();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_EQ(chmod(".", 0755), 0);
    EXPECT_EQ(readTestFile(CONFIG_PATH), fileWith(20, 4));
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"config"}));
}
