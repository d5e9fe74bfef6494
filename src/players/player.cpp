// The player object: construction, round reset, damage, hit box and the
// order of the per-tick update.
#include "players/player.h"

#include "core/input.h"
#include "core/settings.h"
#include "core/sheets.h"
#include "players/cpu.h"
#include "players/smart_cpu.h"

// Holds a figure's state and runs its tick. The constructor only zeroes fields and keeps the start
// position, so reset() must run before play to give it lives, speed and a sheet. Each update()
// then goes one way: intents from the CPU or the input frame, movement, effect timers, Fire, and
// last the drawing. Damage arrives between those steps through takeDamage(), whose invulnerable
// flag and hitTicks drive the blink.
Player::Player(int startX, int startY)
    : Object(),
      aura(),
      warning(),
      startX(startX),
      startY(startY),
      animTicks(0),
      x(0),
      y(0),
      speed(0),
      bombLimit(0),
      bombsOut(0),
      power(0),
      fuse(0),
      flameTicks(0),
      lives(0),
      hitTicks(0),
      autofireTimer(0),
      noBombsTimer(0),
      ghostTimer(0),
      keySwapTimer(0),
      targetX(0),
      targetY(0),
      damageDealt(0),
      selfDamage(0),
      wins(0),
      losses(0),
      cpuBombTicks(0),
      cpuStallTicks(0),
      cpuLastDistance(0),
      cpuRoundTicks(0),
      cpuLivesSeen(-1),
      cpuBlocksSeen(-1),
      cpuQuietTicks(0),
      cpuAloneTicks(0),
      keys{0, 0, 0, 0, 0},
      inputLeft(false),
      inputRight(false),
      inputUp(false),
      inputDown(false),
      inputFire(false),
      isCpu(false),
      cpuEscaping(false),
      cpuHunting(false),
      invulnerable(false),
      noBombs(false),
      autofire(false),
      ghost(false),
      keySwap(false),
      fireHeld(false),
      moving(false) {}

// The members go in reverse order: warning, aura, then the sprite itself,
// each refreshing its last place on screen.
Player::~Player() {}

// Wins, losses and key codes are left alone because they outlast a round. Settings are copied into
// the player here, so a bonus can change this figure without touching the others.
void Player::reset(SDL_Surface* sheet) {
    surface = sheet;
    srcX = 0;
    srcY = FIGURE_ROW_UP;
    animTicks = 0;  // a new round's first frame owes nothing to the last round (or the demonstration)
    x = screenX = targetX = startX;
    y = screenY = targetY = startY;
    inputLeft = inputRight = inputUp = inputDown = false;
    isCpu = false;
    speed = settings.moveSpeed;
    bombLimit = settings.bombCount;
    bombsOut = 0;
    power = settings.bombPower;
    fuse = settings.fuseTicks;
    // Whole-number division: a fuse of 100 ticks gives flames of 33.
    flameTicks = settings.fuseTicks / 3;
    lives = settings.lives;
    invulnerable = false;
    hitTicks = 0;
    visible = true;
    noBombs = autofire = ghost = keySwap = false;
    autofireTimer = noBombsTimer = ghostTimer = keySwapTimer = 0;
    fireHeld = moving = cpuEscaping = false;
    cpuBombTicks = 0;
    cpuStallTicks = 0;
    cpuLastDistance = 0;
    cpuRoundTicks = 0;
    cpuLivesSeen = cpuBlocksSeen = -1;
    cpuQuietTicks = cpuAloneTicks = 0;
    cpuHunting = false;
    damageDealt = 0;
    selfDamage = 0;
    aura.surface = auraSheet;
    warning.surface = warningSheet;
}

void Player::setKeys(int left, int right, int up, int down, int fire) {
    keys[KEY_LEFT] = left;
    keys[KEY_RIGHT] = right;
    keys[KEY_UP] = up;
    keys[KEY_DOWN] = down;
    keys[KEY_FIRE] = fire;
}

void Player::bombGone() { bombsOut -= 1; }

// Only lives really lost are credited: amount 3 against 2 lives gives a loss of 2. A null attacker
// takes lives with no one credited.
void Player::takeDamage(int amount, Player* attacker) {
    if (invulnerable || lives == 0) return;
    int loss = amount < lives ? amount : lives;
    // Without this a negative amount would add lives.
    if (loss < 0) loss = 0;
    lives -= loss;
    if (attacker == this)
        selfDamage += loss;
    else if (attacker)
        attacker->damageDealt += loss;
    invulnerable = true;
    hitTicks = 0;
}

bool Player::overlaps(int ox, int oy, int ow, int oh) {
    // Edges that merely touch do not count: at x = 0 the box covers 6 to 25, so a rectangle
    // starting at 25 overlaps and one starting at 26 does not.
    return x + HIT_BOX_DX < ox + ow && y + HIT_BOX_DY < oy + oh && ox <= x + HIT_BOX_DX + HIT_BOX_SIZE - 1 &&
           oy <= y + HIT_BOX_DY + HIT_BOX_SIZE - 1;
}

void Player::getPosition(int& px, int& py) {
    px = x;
    py = y;
}

void Player::setPosition(int px, int py) {
    // The target moves too, which smartCpuControl() notices as a mismatch with its plan and so
    // plans afresh.
    x = screenX = targetX = px;
    y = screenY = targetY = py;
}

// Call it after reset(), which clears isCpu.
void Player::becomeCpu() {
    isCpu = true;
    targetX = x;
    targetY = y;
}

void Player::readIntents(uint8_t bits) {
    inputLeft = (bits & INTENT_LEFT) != 0;
    inputRight = (bits & INTENT_RIGHT) != 0;
    inputUp = (bits & INTENT_UP) != 0;
    inputDown = (bits & INTENT_DOWN) != 0;
    inputFire = (bits & INTENT_FIRE) != 0;
}

bool Player::update() {
    const int x0 = x;
    const int y0 = y;
    if (lives == 0) {
        srcY = FIGURE_ROW_DEAD;
    } else {
        // The smart CPU only ever sets intents to true, so last tick's must be cleared or the
        // figure would keep walking.
        inputLeft = inputRight = inputUp = inputDown = inputFire = false;
        if (isCpu) {
            if (cpuLevelOf(*this) == CPU_LEVEL_SMART)
                smartCpuControl(*this);
            else
                cpuControl(*this);
        } else {
            targetX = x0;
            targetY = y0;
            const long slot = this - players;
            if (slot >= 0 && slot < PLAYER_COUNT_MAX) readIntents(inputFrame.intents[slot]);
        }
        move(x0, y0);
        // Set after move(), which therefore still sees the previous tick's value.
        moving = x != x0 || y != y0;
        runEffects();
        actOnFire();
    }
    animate(x0, y0);
    blink();
    return true;
}
