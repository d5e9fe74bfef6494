// Paints one picture of the match onto the screen surface, in layer order.
#pragma once

void renderFrame();
