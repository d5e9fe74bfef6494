// Watching a kept match in the window: pause, four speeds, jumps of ten
// seconds and to the next round, a line at the bottom with the time, the
// speed and the keys; Escape goes back to the list of kept matches.
#pragma once

#include <cstdint>
#include <string>

struct LoopClock;
struct ReplayRun;

// Opens a kept match and starts watching it; false, with a one-line reason,
// for a file that cannot be watched (nothing changes then).
bool watchReplayFile(const std::string& path, std::string& error);
bool watchingReplay();
// The run being watched (for the tests); null when none is.
ReplayRun* watchedRun();
// A play pass while watching: the ticks due at the speed chosen, the frame,
// the line at the bottom.
void watchPass(LoopClock& clock, uint32_t now);
// A key went down while watching; true when watching took it.
bool watchKeyDown(int sym);
void watchTogglePause();
// Back to the list: the settings as they were, the match on as the
// demonstration.
void stopWatching();

// Ticks a jump of Left or Right goes, and the speeds Up and Down step through.
constexpr uint32_t WATCH_JUMP_TICKS = 500;
constexpr int WATCH_SPEED_MAX = 8;
// The line at the bottom, as it reads now ("01:23/10:00 x2 P ^v <> F2 Esc").
std::string watchLine();
constexpr int WATCH_LINE_Y = 480 - 26;
