/*
 * Storage for the match's shared sheet handles, and the choice of one sheet from a graphics set.
 */
#include "core/sheets.h"

SDL_Surface* playerSheets[PLAYER_COUNT_MAX] = {nullptr, nullptr, nullptr, nullptr};
std::vector<SDL_Surface*> bombSheets;
SDL_Surface* explosionSheet = nullptr;
std::vector<SDL_Surface*> bonusSetSheets;
SDL_Surface* kurabSheet = nullptr;
SDL_Surface* auraSheet = nullptr;
SDL_Surface* warningSheet = nullptr;

SDL_Surface* chosenSheet(const std::vector<SDL_Surface*>& sheets, int32_t index) {
    // An empty list has no index to fit.
    return sheets.empty() ? nullptr : sheets[fitIndex(index, sheets.size())];
}
