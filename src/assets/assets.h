// Loading and release of every bitmap and sound.
#pragma once

#include <SDL/SDL.h>

// One converted image (display format, magenta colour key); prints
// "Can't open %s\n" and returns null when the file cannot be loaded.
SDL_Surface* loadImage(const char* path);

#include "core/facts.h"

bool loadAssets();
// The facts of what is loaded now; DEFAULT_ASSET_FACTS when nothing is.
AssetFacts loadedAssetFacts();
void releaseAssets();

// Brings the three set indices of the settings into their loaded lists.
void fitSetIndices();

// All a run loads once the screen is open: loadAssets, then fitSetIndices,
// then the menu images (logo, font, selection bar). False when any is missing.
bool loadGameAssets();
// Frees what loadGameAssets loaded, except the sound clips.
void releaseGameAssets();
// Frees the sound clips (once the audio device is closed).
void releaseSounds();
