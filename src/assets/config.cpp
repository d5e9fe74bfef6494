#include "assets/config.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <string>

#include "assets/files.h"
#include "core/bindings.h"
#include "core/keymap.h"
#include "core/limits.h"
#include "core/state.h"

const char* CONFIG_PATH = "config";

namespace {

constexpr int KEY_FIELDS = PLAYER_COUNT_MAX * KEYS_PER_PLAYER;  // 20
constexpr int FIELD_COUNT = CONFIG_SIZE / 4;                    // 37
constexpr int AUDIO_FIELD = FIELD_COUNT - 1;
static_assert(AUDIO_FIELD - KEY_FIELDS == MATCH_SETTING_COUNT, "the file holds every match setting");

// The file's fields in order: 20 key codes, then the 16 numeric settings,
// then the sound switch, which the file keeps as 1 (on) or 0 (off) in `audio`.
int32_t& configField(Settings& s, int32_t& audio, int index) {
    if (index < KEY_FIELDS) return s.keyBindings.keys[index / KEYS_PER_PLAYER][index % KEYS_PER_PLAYER];
    if (index == AUDIO_FIELD) return audio;
    return s.*MATCH_SETTINGS[index - KEY_FIELDS];
}

int32_t clampTo(int32_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

void sanitizeSettings() {
    for (int p = 0; p < PLAYER_COUNT_MAX; ++p)
        for (int k = 0; k < KEYS_PER_PLAYER; ++k) {
            int32_t& code = settings.keyBindings.keys[p][k];
            // A key or a pad input (core/bindings.h); anything else is the default key.
            if (!isBindingCode(code)) code = DEFAULT_KEY_BINDINGS.keys[p][k];
        }
    // The options page's own bounds; the upper caps (core/limits.h) are far
    // beyond any real game and keep ticks bounded and arithmetic in range.
    for (const SettingBounds& b : BOUNDED_SETTINGS)
        settings.*b.field = clampTo(settings.*b.field, b.low, b.high);
    settings.playerCount = clampTo(settings.playerCount, 2, PLAYER_COUNT_MAX);
    settings.cpuPlayerCount = clampTo(settings.cpuPlayerCount, 0, settings.playerCount);
    // The upper ends of the set indices are known only once the sheets are
    // loaded (fitSetIndices); here they are only kept off negative values.
    if (settings.tileSet < 0) settings.tileSet = 0;
    if (settings.playerSet < 0) settings.playerSet = 0;
    if (settings.bonusSet < 0) settings.bonusSet = 0;
    // A file of 140 bytes has no level: the default stands. An unknown one is classic.
    if (settings.cpuLevel < 0 || settings.cpuLevel >= CPU_LEVEL_COUNT) settings.cpuLevel = CPU_LEVEL_CLASSIC;
}

namespace {

// The key fields are read over their stored form, so that a field cut short
// keeps the stored form's other bytes.
void keysAsStored(bool stored) {
    for (auto& player : settings.keyBindings.keys)
        for (int32_t& code : player) code = stored ? bindingForFile(code) : bindingFromFile(code);
}

}  // namespace

void parseConfig(const uint8_t* data, size_t size) {
    // A file without the switch (from before it was kept) leaves the sound on.
    int32_t audio = AUDIO_ON;
    keysAsStored(true);
    for (int i = 0; i < FIELD_COUNT; ++i) {
        size_t offset = static_cast<size_t>(i) * 4;
        if (offset >= size) break;
        size_t avail = size - offset < 4 ? size - offset : 4;
        // A field cut short takes the bytes that are there as its low-order
        // bytes and keeps the rest of its current value; reading ends there.
        int32_t& field = configField(settings, audio, i);
        uint32_t value = static_cast<uint32_t>(field);
        for (size_t b = 0; b < avail; ++b) {
            value &= ~(0xFFu << (8 * b));
            value |= static_cast<uint32_t>(data[offset + b]) << (8 * b);
        }
        field = static_cast<int32_t>(value);
        if (avail < 4) break;
    }
    keysAsStored(false);
    // Off only when the file holds the whole switch and it says so; a
    // shorter file, or any other value, leaves the sound on.
    settings.audioEnabled = !(size >= static_cast<size_t>(CONFIG_SIZE) && audio == AUDIO_OFF);
    sanitizeSettings();
}

void serializeConfig(uint8_t out[CONFIG_SIZE]) {
    int32_t audio = settings.audioEnabled ? AUDIO_ON : AUDIO_OFF;
    for (int i = 0; i < FIELD_COUNT; ++i) {
        int32_t field = configField(settings, audio, i);
        if (i < KEY_FIELDS) field = bindingForFile(field);
        uint32_t value = static_cast<uint32_t>(field);
        for (int b = 0; b < 4; ++b) out[i * 4 + b] = static_cast<uint8_t>(value >> (8 * b));
    }
}

namespace {

constexpr int LINK_HOPS_MAX = 16;

// The folder part of a path, with its slash ("" for a bare name).
std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file that "config" stands for: itself, or where its chain of symbolic
// links ends (which need not exist yet). False for a chain that does not end.
bool resolveConfigTarget(std::string& path) {
    path = CONFIG_PATH;
    for (int hop = 0; hop < LINK_HOPS_MAX; ++hop) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        char link[PATH_MAX];
        ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
        if (n < 0) return false;
        link[n] = '\0';
        path = link[0] == '/' ? std::string(link) : folderOf(path) + link;
    }
    return false;
}

bool tempSuffixChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

bool isConfigTempName(const std::string& name, const std::string& base) {
    if (name.size() != base.size() + 1 + CONFIG_TEMP_SUFFIX_CHARS) return false;
    if (name.compare(0, base.size(), base) != 0 || name[base.size()] != '.') return false;
    for (size_t i = base.size() + 1; i < name.size(); ++i)
        if (!tempSuffixChar(name[i])) return false;
    return true;
}

void removeStaleConfigTemps(time_t now) {
    std::string target;
    if (!resolveConfigTarget(target)) return;
    const std::string folder = folderOf(target);
    const std::string base = target.substr(folder.size());
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (!isConfigTempName(name, base)) continue;
        const std::string path = folder + name;
        struct stat st;
        // Only a regular file of this user's, left long enough ago that no save
        // still writes it; never a link, a folder or someone else's file.
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) continue;
        if (now - st.st_mtime < CONFIG_TEMP_STALE_SECONDS) continue;
        unlink(path.c_str());
    }
    closedir(dir);
}

void loadConfig() {
    // A save killed half-way (a power cut, a kill -9) left its new file behind.
    removeStaleConfigTemps(std::time(nullptr));
    // No file, or something that is not a regular file: the defaults stand.
    std::FILE* f = openRegularFile(CONFIG_PATH);
    if (!f) return;
    uint8_t data[CONFIG_SIZE];
    size_t got = 0;
    while (got < sizeof data) {
        size_t n = std::fread(data + got, 1, sizeof data - got, f);
        if (n == 0) break;
        got += n;
    }
    std::fclose(f);
    parseConfig(data, got);
}

namespace {

bool writeAll(int fd, const uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Rewrites the file itself, for a folder where no new file can be made.
void saveInPlace(const std::string& target, const uint8_t* data, size_t size) {
    int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && writeAll(fd, data, size) &&
        ftruncate(fd, static_cast<off_t>(size)) == 0)
        fsync(fd);
    close(fd);
}

}  // namespace

void saveConfig() {
    uint8_t data[CONFIG_SIZE];
    serializeConfig(data);

    // A symbolic link is written through: the new file goes where it points.
    std::string target;
    if (!resolveConfigTarget(target)) return;
    struct stat old;
    const bool exists = stat(target.c_str(), &old) == 0;
    // A folder, a FIFO or a device in its place is left alone.
    if (exists && !S_ISREG(old.st_mode)) return;

    // Written to a file of its own beside the old one and renamed over it, so
    // a failed write never leaves a broken "config" behind, and two games
    // quitting at once each rename a whole file. mkstemp makes a new file
    // under a new name and never follows a link already there.
    std::string temp = target + ".XXXXXX";
    int fd = mkstemp(&temp[0]);
    if (fd < 0) {
        saveInPlace(target, data, sizeof data);
        return;
    }
    mode_t mode;
    if (exists) {
        mode = old.st_mode & 07777;
        if (fchown(fd, old.st_uid, old.st_gid) != 0) {
            // Someone else's file: it becomes ours, with its mode kept.
        }
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (fchmod(fd, mode) != 0) {
        // A file system without modes: the file is written all the same.
    }
    bool ok = writeAll(fd, data, sizeof data);
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), target.c_str()) != 0) unlink(temp.c_str());
}
