// Board generation and the reachability test between start corners.
#pragma once

void generateBoard();
bool isReachable(int x, int y);
