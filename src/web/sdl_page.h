// What the browser's SDL offers but its headers do not declare: the SDL 1.2
// name of the key state.
#pragma once

#include <SDL/SDL.h>

#ifdef __cplusplus
extern "C" {
#endif
Uint8* SDL_GetKeyState(int* numkeys);
#ifdef __cplusplus
}
#endif
