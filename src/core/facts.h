// What the pictures and sounds decide in a match: how long a flame burns
// (the rows of the flame sheet), how many explosion and pick-up sounds there
// are to choose from (the choice draws from the match's generator), and the
// widths that the fuse and bonus animations wrap at. A match takes them once,
// at the start of a round, from the loaded files, or from the table of the
// generated files' facts when nothing is loaded, so that its tick reads no
// picture and no sound list and runs the same with or without them.
#pragma once

#include <cstdint>

constexpr int FACT_BOMB_SHEETS_MAX = 3;   // bomb sheets by power: up to 2, up to 4, more
constexpr int FACT_BONUS_SETS_MAX = 100;  // as many as a numbered series holds

struct AssetFacts {
    int32_t flameSheetH;      // a flame shows the rows above this; 0: it ends at once
    int32_t bombSoundCount;   // explosion sounds; 0: an explosion draws no sound
    int32_t bonusSoundCount;  // pick-up sounds
    int32_t bombSheetCount;   // a bomb stronger than the sheets takes the last one
    int32_t bombSheetW[FACT_BOMB_SHEETS_MAX];  // the fuse's frames wrap at this x
    int32_t kurabSheetW;      // the same for the other look's bombs
    int32_t bonusSetCount;    // a set index is brought into this many
    int32_t bonusSheetW[FACT_BONUS_SETS_MAX];  // a bonus's frames wrap at this x
};

// The facts of the game's own generated pictures and sounds.
constexpr AssetFacts defaultAssetFacts() {
    AssetFacts f{};
    f.flameSheetH = 192;
    f.bombSoundCount = 3;
    f.bonusSoundCount = 2;
    f.bombSheetCount = 3;
    for (int32_t& w : f.bombSheetW) w = 128;
    f.kurabSheetW = 128;
    f.bonusSetCount = 2;
    f.bonusSheetW[0] = f.bonusSheetW[1] = 128;
    return f;
}
inline constexpr AssetFacts DEFAULT_ASSET_FACTS = defaultAssetFacts();

// The live match's facts (match/match.h).
extern AssetFacts& assetFacts;
