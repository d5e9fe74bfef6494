// Bonus pick-ups, their effects, and the destruction of blocks that drops them.
#include "entities/bonus.h"

#include "core/facts.h"
#include "core/random.h"
#include "core/report.h"
#include "core/settings.h"
#include "core/sheets.h"
#include "entities/bomb.h"
#include "players/player.h"

namespace {

int livingPlayers(int count) {
    int alive = 0;
    for (int i = 0; i < count; ++i)
        if (players[i].lives > 0) ++alive;
    return alive;
}

// Steps i forward round the active players until it names a living player
// other than `other`. There must be two living players.
int nextSwapPartner(int i, int other, int count) {
    do {
        i = (i + 1) % count;
    } while (players[i].lives <= 0 || i == other);
    return i;
}

// A timed effect begins, or begins anew when it was running.
void startEffect(bool& on, int& timer) {
    on = true;
    timer = 0;
}

}  // namespace

void destroyBlock(int column, int row) {
    if (column < 0 || column >= BOARD_COLS || row < 0 || row >= BOARD_ROWS) return;
    tileMap[row][column] = CELL_EMPTY;
    reportCell(column, row);
    const int roll = gameRandom() % 100;
    if (roll < settings.bonusChance) {
        Bonus dropped(column * TILE_SIZE, row * TILE_SIZE);
        bonusList.push_back(dropped);
    }
    // A pending bomb whose arm this block stopped now reaches further.
    bombsReachThrough(column, row);
}

Bonus::Bonus(int x, int y)
    : Object(chosenSheet(bonusSetSheets, settings.bonusSet), 0, x, y), posX(x), posY(y), kind(0), ticks(0), sheetW(0) {
    const int sets = assetFacts.bonusSetCount < FACT_BONUS_SETS_MAX ? assetFacts.bonusSetCount : FACT_BONUS_SETS_MAX;
    if (sets > 0) sheetW = assetFacts.bonusSheetW[fitIndex(settings.bonusSet, static_cast<size_t>(sets))];
    kind = gameRandom() % (BONUS_LAST_ON_BOARD + 1);
    if (kind == 0) kind = BONUS_MYSTERY;
    srcY = (kind - BONUS_MYSTERY) * TILE_SIZE;
    drawnSrcY = srcY;  // the first draw shows the constructed picture
}

bool Bonus::update() {
    for (Player& p : players) {
        if (!p.overlaps(posX, posY, TILE_SIZE, TILE_SIZE)) continue;
        applyBonus(kind, p);
        if (assetFacts.bonusSoundCount > 0) cueSound(CUE_BONUS, gameRandom() % assetFacts.bonusSoundCount);
        return false;
    }
    if (++ticks >= 10) {
        ticks = 0;
        srcX += TILE_SIZE;
        if (srcX >= sheetW) srcX = 0;
    }
    return true;
}

void applyBonus(int kind, Player& p) {
    // The mystery bonus: draw again until a real effect comes up.
    while (kind <= BONUS_MYSTERY) kind = gameRandom() % (BONUS_LAST + 1);
    switch (kind) {
        case BONUS_EXTRA_BOMB:
        case BONUS_EXTRA_BOMB_2:
            p.bombLimit += 1;
            p.noBombs = false;
            break;
        case BONUS_POWER:
            p.power += 1;
            break;
        case BONUS_FUSE:
            p.fuse -= 5;
            if (p.fuse <= 4) p.fuse = 0;
            break;
        case BONUS_SPEED:
            p.speed += 1;
            break;
        case BONUS_SWAP:
            swapPositions();
            break;
        case BONUS_NO_BOMBS:
            startEffect(p.noBombs, p.noBombsTimer);
            p.autofire = false;
            break;
        case BONUS_AUTOFIRE:
            startEffect(p.autofire, p.autofireTimer);
            p.noBombs = false;
            break;
        case BONUS_GHOST:
            startEffect(p.ghost, p.ghostTimer);
            break;
        case BONUS_KEY_SWAP:
            startEffect(p.keySwap, p.keySwapTimer);
            break;
        case BONUS_FLAME_TIME:
            p.flameTicks += 5;
            break;
        case BONUS_LOOK_2:
            lookSet2 = true;
            break;
        case BONUS_LOOK_3:
            lookSet3 = true;
            break;
        default:
            break;
    }
}

void swapPositions() {
    const int count = activePlayerCount();
    if (count < 1) return;
    const int swaps = gameRandom() % 10 + 1;
    int a = gameRandom() % count;
    int b = gameRandom() % count;
    for (int s = 0; s < swaps && livingPlayers(count) >= 2; ++s) {
        a = nextSwapPartner(a, b, count);
        b = nextSwapPartner(b, a, count);
        int ax, ay, bx, by;
        players[a].getPosition(ax, ay);
        players[b].getPosition(bx, by);
        players[a].setPosition(bx, by);
        players[b].setPosition(ax, ay);
    }
    // A player put where a ghost stood inside a block could never move out
    // again: it becomes a ghost whose time is up, which ends as soon as it
    // has walked clear.
    for (int i = 0; i < count; ++i) {
        Player& p = players[i];
        if (p.lives == 0 || clearOfBlocks(p)) continue;
        if (!p.ghost) p.ghostTimer = settings.ghostModeTicks;
        p.ghost = true;
    }
}
