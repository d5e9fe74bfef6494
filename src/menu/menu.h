// The menus, drawn over a demonstration match played by CPU players.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

void menuFrame();
void mainMenuPage();
void optionsPage();
void keysPage();
void networkPage();
// The page "Powtorki": reads the list of kept matches (when it opens) and
// runs; its rows as shown (date, players, length; newest first) and the line
// of a file that could not be watched.
void openReplaysPage();
void replaysPage();
std::vector<std::string> replayListRows();
std::string replaysPageMessage();
constexpr int REPLAY_ROWS_SHOWN = 16;
// A key went down while the network page has a line being typed (the
// address, the port, the password); true when it took the key.
bool networkPageKey(int sym, int mod);
// Whether the network page is taking typed characters.
bool networkPageTyping();
// A pad's B in the menus: leaves the page as its "Powrot" does (the main menu
// has none), drops an address being typed, and only wakes the attract mode.
void menuBackPressed();
// Each menu frame on another page: the network page stops typing and looking for games.
void networkPageIdle();
// The network page's fields as at start (port 27350, one player, no password, no address).
void networkPageReset();
// What the network page shows below its items, one line a row from row
// NET_PAGE_INFO_ROW on, and its column of values (port, players, password).
constexpr int NET_PAGE_INFO_ROW = 8;
constexpr size_t NET_PAGE_PASSWORD_MAX = 16;
std::vector<std::string> networkPageLines();
std::vector<std::string> networkPageValues();

// Draws the cursor bar under label `cursor` and the labels, one per line at (10, 10).
void drawMenuLabels(const char* const* labels, int count, int cursor);
// The cursor bar under `chars` characters of row `row` (as the labels' rows).
void drawCursorBar(int row, size_t chars);

// Steps of menuFrame, each usable on its own by the tests.
// Keeps the demonstration going: a new round of CPU players once it is decided
// and its last bomb is gone, or once it has gone a minute without a life lost
// or a block destroyed.
void menuDemoStep();
// The watch is the match's (match/match.h: standstillTicks and what it saw).
constexpr int DEMO_STANDSTILL_TICKS = 60 * 50;
// Counts idle frames and shows the attract logo; true when the page should run.
bool menuIdleStep();
// Repeats a held Left or Right arrow at SDL tick count `now`.
void menuRepeatArrows(uint32_t now);

// The value columns of the options page (items 1 to 16) and of the
// keys-and-audio page (items 1 to 7), written into buf.
void formatOptionValues(char* buf, size_t size);
void formatKeyValues(char* buf, size_t size);
