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
