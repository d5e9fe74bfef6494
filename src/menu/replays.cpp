// The page "Powtorki": the kept matches, newest first, each with its date,
// its players and its length; Return watches one.
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/state.h"
#include "menu/menu.h"
#include "render/text.h"
#include "replay/replay.h"
#include "replay/watch.h"

namespace {

struct Entry {
    std::string path;
    std::string row;
    // Start time in seconds since the epoch, or 0 for a file that could not be read, which puts it
    // below the dated ones.
    int64_t start;
};

struct Page {
    std::vector<Entry> entries;
    std::string message;  // why the last one chosen could not be watched
};
Page page;

std::string rowOf(const Replay& r) {
    int humans = 0, cpu = 0;
    for (uint8_t s : r.header.slots) {
        if (s == REPLAY_SLOT_CPU_CLASSIC || s == REPLAY_SLOT_CPU_SMART)
            ++cpu;
        else if (s != REPLAY_SLOT_NONE)
            ++humans;
    }
    const time_t start = static_cast<time_t>(r.header.startTime);
    struct tm local;
    localtime_r(&start, &local);
    char date[32];
    std::strftime(date, sizeof date, "%d.%m %H:%M", &local);
    char players[40];
    if (cpu == 0)
        std::snprintf(players, sizeof players, "%d %s", humans, humans == 1 ? "gracz" : "graczy");
    else
        std::snprintf(players, sizeof players, "%d+%d CPU", humans, cpu);
    // A match runs 50 ticks a second: 6250 ticks are 125 seconds, shown as 02:05. Minutes are not
    // carried into hours, so an hour reads 60:00.
    const unsigned seconds = r.ticks / 50;
    char row[96];
    std::snprintf(row, sizeof row, "%s %-9s %02u:%02u", date, players, seconds / 60, seconds % 60);
    return row;
}

}  // namespace

void openReplaysPage() {
    page = Page{};
    if (DIR* dir = opendir(REPLAY_DIR)) {
        const size_t n = std::strlen(REPLAY_SUFFIX);
        while (const dirent* e = readdir(dir)) {
            const std::string name = e->d_name;
            // The length test comes first because compare throws when name.size() - n wraps below
            // zero; it also drops a name that is nothing but the suffix.
            if (name.size() <= n || name[0] == '.' || name.compare(name.size() - n, n, REPLAY_SUFFIX) != 0) continue;
            Entry entry;
            entry.path = std::string(REPLAY_DIR) + "/" + name;
            Replay r;
            std::string error;
            if (readReplayFile(entry.path, gameVersionText(), r, error, false)) {
                entry.row = rowOf(r);
                entry.start = r.header.startTime;
            } else {
                // An unreadable file stays in the list under its bare name with a question mark,
                // so choosing it can still show the reason.
                entry.row = name.substr(0, name.size() - n) + " ?";
                entry.start = 0;
            }
            page.entries.push_back(entry);
        }
        closedir(dir);
    }
    // Equal times fall back to the path, descending, which gives a fixed order to the unreadable
    // files that all have start 0.
    std::sort(page.entries.begin(), page.entries.end(), [](const Entry& a, const Entry& b) {
        return a.start != b.start ? a.start > b.start : a.path > b.path;
    });
}

std::vector<std::string> replayListRows() {
    std::vector<std::string> rows;
    for (const Entry& e : page.entries) rows.push_back(e.row);
    return rows;
}

std::string replaysPageMessage() { return page.message; }

void replaysPage() {
    // Row 0 is "Powrot", so entry i sits at cursor i + 1; with no entries the cursor can only stay
    // at 0.
    const int count = 1 + static_cast<int>(page.entries.size());
    if (menuCursor > count - 1) menuCursor = 0;
    if (menuCursor < 0) menuCursor = count - 1;

    if (returnPressed) {
        if (menuCursor == 0) {
            menuPage = MENU_MAIN;
            menuCursor = 3;
        } else {
            std::string error;
            if (watchReplayFile(page.entries[static_cast<size_t>(menuCursor - 1)].path, error))
                page.message.clear();
            else
                page.message = error;
            // Nothing is drawn after a choice; a refusal's message appears the next time the page
            // runs.
            return;
        }
    }

    // "Powrot" and as many rows as fit above the bottom line, scrolled to the cursor.
    const int top = menuCursor > REPLAY_ROWS_SHOWN ? menuCursor - REPLAY_ROWS_SHOWN : 0;
    std::vector<const char*> labels{"Powrot"};
    // With the cursor at 20, top is 4: entries 4 to 19 are listed under "Powrot" and the bar falls
    // on label 16, the last. The labels point into page.entries, which must not change before they
    // are drawn.
    for (int i = top; i < static_cast<int>(page.entries.size()) && i < top + REPLAY_ROWS_SHOWN; ++i)
        labels.push_back(page.entries[static_cast<size_t>(i)].row.c_str());
    if (page.entries.empty()) labels.push_back("Brak powtorek");
    drawMenuLabels(labels.data(), static_cast<int>(labels.size()), menuCursor == 0 ? 0 : menuCursor - top);
    if (!page.message.empty()) {
        const std::vector<std::string> lines = fitTextLines(page.message, SCREEN_W - 20, 1);
        if (!lines.empty()) drawText(lines[0].c_str(), 10, SCREEN_H - GLYPH_H, screen);
    }
}
