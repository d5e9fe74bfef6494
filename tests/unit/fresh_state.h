// The tests' fresh start: a new match value in place of the live one, and the
// shell's and the menus' flags as a new process has them.
#pragma once

#include "core/input.h"
#include "core/state.h"
#include "match/match.h"
#include "players/smart_cpu.h"

inline void freshProcessState() {
    liveMatch = Match();
    smartCpuForget();
    menuActive = true;
    menuFullRedraw = true;
    idleFrames = ATTRACT_AFTER;
    quitRequested = false;
    anyKeyPressed = returnPressed = leftPressed = rightPressed = escapePressed = false;
    awaitingKey = false;
    menuCursor = 0;
    menuPage = MENU_MAIN;
    logoFrame = 0;
    keyMenuPlayer = 0;
    keyRepeatAt = NO_KEY_REPEAT;
    lastKeySym = 0;
    matchPaused = false;
    inputFrame = InputFrame{};
    for (int& level : cpuLevelOverride) level = -1;
}
