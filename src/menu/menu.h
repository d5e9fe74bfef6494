// The menus, drawn over a demonstration match played by CPU players.
#pragma once

void menuFrame();
void mainMenuPage();
void optionsPage();
void keysPage();

// Draws the cursor bar under label `cursor` and the labels, one per line at (10, 10).
void drawMenuLabels(const char* const* labels, int count, int cursor);
