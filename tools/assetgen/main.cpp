// assetgen <gamedir>: writes every picture of the game into <gamedir>/gfx,
// every sound into <gamedir>/sfx, and the desktop icons (the window icon
// scaled up, as PNG) into <gamedir>/icons. Everything is drawn by the code in
// this folder with fixed seeds, so each run writes the same files.
#include <cstdio>
#include <filesystem>
#include <string>

#include "art.h"
#include "sound.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: assetgen <gamedir>\n");
        return 2;
    }
    const std::string gfx = std::string(argv[1]) + "/gfx/";
    const std::string sfx = std::string(argv[1]) + "/sfx";
    bool ok = true;
    auto save = [&](const Image& img, const std::string& name) {
        if (!writeBmp(img, gfx + name)) {
            std::fprintf(stderr, "assetgen: cannot write %s%s\n", gfx.c_str(), name.c_str());
            ok = false;
        }
    };
    for (int i = 0; i < TILE_THEMES; ++i) save(makeTiles(i), "platform" + std::to_string(i) + ".bmp");
    for (int i = 0; i < PLAYER_SETS; ++i) save(makePlayerSet(i), "player" + std::to_string(i) + ".bmp");
    save(makeKurap(), "kurap.bmp");
    for (int i = 0; i < 3; ++i) save(makeBomb(i), "bomb" + std::to_string(i) + ".bmp");
    save(makeKurab(), "kurab.bmp");
    save(makeExplosion(), "explosion.bmp");
    for (int i = 0; i < BONUS_SETS; ++i) save(makeBonusSet(i), "bonus" + std::to_string(i) + ".bmp");
    save(makeAura(), "aura.bmp");
    save(makeWarning(), "warning.bmp");
    save(makeIcon(), "icon.bmp");
    save(makeSelect(), "select.bmp");
    save(makeFont(), "font.bmp");
    save(makeLogo(), "logo.bmp");
    const std::string icons = std::string(argv[1]) + "/icons";
    std::error_code made;
    std::filesystem::create_directories(icons, made);
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const std::string path = icons + "/vorteling-" + std::to_string(size) + ".png";
        if (!writePng(scaledNearest(makeIcon(), size, size), path)) {
            std::fprintf(stderr, "assetgen: cannot write %s\n", path.c_str());
            ok = false;
        }
    }
    if (!makeSounds(sfx)) {
        std::fprintf(stderr, "assetgen: cannot write the sounds in %s\n", sfx.c_str());
        ok = false;
    }
    return ok ? 0 : 1;
}
