#include "match/hash.h"

#include "core/facts.h"
#include "core/input.h"
#include "core/random.h"
#include "core/settings.h"
#include "core/sheets.h"
#include "entities/bomb.h"
#include "entities/bonus.h"
#include "entities/explosion.h"
#include "players/player.h"
#include "players/smart_cpu.h"

namespace {

constexpr uint64_t FNV_OFFSET = 14695981039346656037ULL;
constexpr uint64_t FNV_PRIME = 1099511628211ULL;

struct Fnv {
    uint64_t h = FNV_OFFSET;
    void byte(uint8_t b) {
        h ^= b;
        h *= FNV_PRIME;
    }
    void u64(uint64_t v) {
        for (int i = 0; i < 8; ++i) byte(static_cast<uint8_t>(v >> (8 * i)));
    }
    void i32(int64_t v) {
        const uint32_t u = static_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i) byte(static_cast<uint8_t>(u >> (8 * i)));
    }
    void flag(bool b) { byte(b ? 1 : 0); }
};

// A player pointer as its index, -1 for none or one outside the array.
int playerIndex(const Player* p) {
    for (int i = 0; i < PLAYER_COUNT_MAX; ++i)
        if (p == &players[i]) return i;
    return -1;
}

// The aura and the danger sign are left out: drawing a frame sets them, and
// machines draw after different ticks.
void hashPlayer(Fnv& f, const Player& p) {
    const int fields[] = {p.startX,      p.startY,       p.animTicks,   p.x,          p.y,
                          p.speed,       p.bombLimit,    p.bombsOut,    p.power,      p.fuse,
                          p.flameTicks,  p.lives,        p.hitTicks,    p.autofireTimer,
                          p.noBombsTimer, p.ghostTimer,  p.keySwapTimer, p.targetX,   p.targetY,
                          p.damageDealt, p.selfDamage,   p.wins,        p.losses,     p.cpuBombTicks,
                          p.srcX,        p.srcY};
    for (int v : fields) f.i32(v);
    const bool flags[] = {p.inputLeft, p.inputRight, p.inputUp,  p.inputDown, p.inputFire,
                          p.isCpu,     p.cpuEscaping, p.invulnerable, p.noBombs, p.autofire,
                          p.ghost,     p.keySwap,    p.fireHeld, p.moving,    p.visible};
    for (bool b : flags) f.flag(b);
}

}  // namespace

uint64_t matchStateHash() {
    Fnv f;
    for (int r = 0; r < BOARD_ROWS; ++r)
        for (int c = 0; c < BOARD_COLS; ++c) {
            f.i32(tileMap[r][c]);
            f.byte(dangerMap[r][c]);
        }
    for (int i = 0; i < PLAYER_COUNT_MAX; ++i) hashPlayer(f, players[i]);
    f.i32(static_cast<int64_t>(bombList.size()));
    for (const Bomb& b : bombList) {
        const int fields[] = {playerIndex(b.owner), b.posX,      b.posY,      b.ticks,
                              b.power,              b.fuse,      b.flameTicks, b.flameLeft,
                              b.flameTop,           b.flameRight, b.flameBottom};
        for (int v : fields) f.i32(v);
        f.flag(b.placed);
        f.flag(b.visible);
        f.i32(static_cast<int64_t>(b.flames.size()));
        for (const Explosion& e : b.flames) {
            const int parts[] = {playerIndex(e.owner), e.posX, e.posY, e.ticks, e.damage, e.flameTicks, e.srcX};
            for (int v : parts) f.i32(v);
        }
    }
    f.i32(static_cast<int64_t>(bonusList.size()));
    for (const Bonus& b : bonusList) {
        f.i32(b.posX);
        f.i32(b.posY);
        f.i32(b.kind);
        f.i32(b.ticks);
    }
    f.flag(roundActive);
    f.flag(lookSet2);
    f.flag(lookSet3);
    f.byte(forcedCpuSlots);
    const int32_t match[] = {settings.bombCount,     settings.bombPower,     settings.fuseTicks,
                             settings.moveSpeed,     settings.lives,         settings.bonusChance,
                             settings.autofireTicks, settings.ghostModeTicks, settings.noBombsTicks,
                             settings.keySwapTicks,  settings.playerCount,   settings.cpuPlayerCount,
                             settings.tileSet,       settings.playerSet,     settings.bonusSet,
                             settings.cpuLevel};
    for (int32_t v : match) f.i32(v);
    f.u64(gameRandomState.state);
    const int32_t facts[] = {assetFacts.flameSheetH, assetFacts.bombSoundCount, assetFacts.bonusSoundCount,
                             assetFacts.bombSheetCount, assetFacts.kurabSheetW, assetFacts.bonusSetCount};
    for (int32_t v : facts) f.i32(v);
    for (int32_t w : assetFacts.bombSheetW) f.i32(w);
    for (int32_t w : assetFacts.bonusSheetW) f.i32(w);
    for (const SmartPlan& plan : cpuMemory.plans) {
        const int values[] = {plan.waypoint, plan.goal,     plan.clock,     plan.replanAt,   plan.targetX,
                              plan.targetY,  plan.lastX,    plan.lastY,     plan.stuck,      plan.refusedAt,
                              plan.nextShotAt, plan.plansMade};
        for (int v : values) f.i32(v);
        const bool flags[] = {plan.valid, plan.layAtGoal, plan.waiting, plan.upOrDown, plan.staying,
                              plan.goalReachesOpponent};
        for (bool b : flags) f.flag(b);
        f.i32(static_cast<int32_t>(plan.signature));
        f.i32(static_cast<int32_t>(plan.refusedSignature));
        for (bool r : plan.refused) f.flag(r);
    }
    const int memory[] = {cpuMemory.searchesLeft, cpuMemory.lastSlot, cpuMemory.tick, cpuMemory.livesSeen,
                          cpuMemory.quietTicks};
    for (int v : memory) f.i32(v);
    return f.h;
}
