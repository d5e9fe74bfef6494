// One of the four figures on the board.
#pragma once

#include <cstdint>

#include "entities/aura.h"
#include "entities/object.h"

// Where the parts of a figure lie relative to its position (x, y), the
// top-left corner of its 32 x 40 picture.
constexpr int HIT_BOX_DX = 6;          // the 20 x 20 hit box: x + 6 .. x + 25,
constexpr int HIT_BOX_DY = 15;         //                      y + 15 .. y + 34
constexpr int HIT_BOX_SIZE = 20;
constexpr int FIGURE_CENTRE_DX = 15;   // the middle of the hit box, whose cell
constexpr int FIGURE_CENTRE_DY = 22;   // is the figure's cell
constexpr int FIGURE_FEET_DY = 25;     // where a laid bomb is placed
constexpr int FIGURE_STAND_DY = -7;    // y of a figure standing on row r is r * 32 - 7
// The wall test points: the corners of a 21 x 21 box one pixel larger than
// the hit box to the right and below.
constexpr int TEST_POINT_COUNT = 4;
constexpr int TEST_POINT_DX[TEST_POINT_COUNT] = {6, 6, 26, 26};
constexpr int TEST_POINT_DY[TEST_POINT_COUNT] = {15, 35, 15, 35};

// A figure's picture on its sheet (core/state.h: three strips of 128 pixels).
// srcY picks the row: the way it faces, or the dead figure.
enum FigureRow { FIGURE_ROW_UP = 0, FIGURE_ROW_RIGHT = 32, FIGURE_ROW_DOWN = 64,
                 FIGURE_ROW_LEFT = 96, FIGURE_ROW_DEAD = 128 };
// srcX walks the four 32-pixel frames of the strip of the round's look; the
// figure bobs one pixel up on frames 0 and 2.
constexpr int FIGURE_FRAME_W = 32;
constexpr int FIGURE_BOB_PERIOD = 2 * FIGURE_FRAME_W;
constexpr int FIGURE_WALK_TICKS = 10;  // ticks per walking frame

class Player : public Object {
public:
    Aura aura;          // the lives indicator at the figure's feet; reads `lives`
    Warning warning;    // the danger marker over the figure; reads `x` and `y`
    int startX;         // start position in pixels, fixed at construction
    int startY;
    int animTicks;      // ticks since the walking frame last advanced
    int x;              // logical position in pixels (the picture's top-left corner)
    int y;
    int speed;          // one-pixel steps per tick
    int bombLimit;      // bombs this player may have out at once
    int bombsOut;       // this player's bombs still in bombList
    int power;          // flame reach, in cells, of the bombs it lays
    int fuse;           // fuse, in ticks, of the bombs it lays
    int flameTicks;     // flame duration handed to its bombs and on to their flames
    int lives;          // lives left; 0 means out of the round
    int hitTicks;       // ticks since the last hit, while invulnerable
    int autofireTimer;  // ticks the autofire effect has been running
    int noBombsTimer;   // ticks the no-bombs effect has been running
    int ghostTimer;     // ticks the ghost effect has been running
    int keySwapTimer;   // ticks the key-swap effect has been running
    int targetX;        // walking target in pixels (a CPU player's next cell)
    int targetY;
    int damageDealt;    // lives its flames took from others this round
    int selfDamage;     // lives its own flames took from it this round
    int wins;           // rounds won, kept across rounds
    int losses;         // rounds lost, kept across rounds
    int cpuBombTicks;   // a CPU player's ticks towards its next unprompted bomb
    int cpuStallTicks;  // safe ticks of an escape that came no nearer its target
    int cpuLastDistance;  // distance to the target at the last decision, pixels
    int cpuRoundTicks;    // a classic CPU player's decisions in this round
    int cpuLivesSeen;     // a classic CPU player's watch on the round: all lives together
    int cpuBlocksSeen;    //   and the blocks on the board when it last saw them change (-1: not yet),
    int cpuQuietTicks;    //   and its decisions since then
    int cpuAloneTicks;    // its decisions in a row with no opponent left alive
    int keys[5];        // SDL key codes: Left, Right, Up, Down, Fire (KeyAction order)
    bool inputLeft;     // this tick's intents: from the keys or from the CPU
    bool inputRight;
    bool inputUp;
    bool inputDown;
    bool inputFire;
    bool isCpu;         // the CPU controls this player
    bool cpuEscaping;   // a CPU player walking a route out of danger
    bool cpuHunting;    // a classic CPU player that found its round stalled and goes for the others
    bool invulnerable;  // hit recently: blinking and immune to damage
    bool noBombs;       // effect: may not lay bombs
    bool autofire;      // effect: lays bombs by itself
    bool ghost;         // effect: walks through blocks
    bool keySwap;       // effect: Left/Right and Up/Down act reversed
    bool fireHeld;      // Fire was acted on and has not been released since
    bool moving;        // the position changed during the previous tick

    Player(int startX, int startY);
    Player(const Player&) = default;  // a plain copy, companions included
    Player& operator=(const Player&) = default;
    ~Player();

    bool update() override;
    bool overlaps(int ox, int oy, int ow, int oh) override;  // the 20 x 20 hit box
    void getPosition(int& px, int& py) override;
    void setPosition(int px, int py) override;

    void reset(SDL_Surface* sheet);
    void setKeys(int left, int right, int up, int down, int fire);
    void bombGone();
    void takeDamage(int amount, Player* attacker);

    // Phases of update(), each usable on its own by the tests.
    void readIntents(uint8_t bits);  // a human's intents from its input frame bits
    void move(int x0, int y0); // pixel steps with collision
    void runEffects();         // effect timers
    void actOnFire();          // bomb laying
    void animate(int x0, int y0);  // screen position, walking frame, look
    void blink();              // invulnerability blink

    // Makes this player a CPU player standing at its own target.
    void becomeCpu();
};

// The fields of a figure that steer play, walked by the state hash: all but
// the drawing's companions (aura, danger sign), which a frame sets, and the
// key codes, which each machine takes from its own bindings.
inline constexpr int Player::* PLAYER_INT_FIELDS[] = {
    &Player::startX,        &Player::startY,       &Player::animTicks,     &Player::x,
    &Player::y,             &Player::speed,        &Player::bombLimit,     &Player::bombsOut,
    &Player::power,         &Player::fuse,         &Player::flameTicks,    &Player::lives,
    &Player::hitTicks,      &Player::autofireTimer, &Player::noBombsTimer, &Player::ghostTimer,
    &Player::keySwapTimer,  &Player::targetX,      &Player::targetY,       &Player::damageDealt,
    &Player::selfDamage,    &Player::wins,         &Player::losses,        &Player::cpuBombTicks,
    &Player::cpuStallTicks, &Player::cpuLastDistance, &Player::cpuRoundTicks, &Player::cpuLivesSeen,
    &Player::cpuBlocksSeen, &Player::cpuQuietTicks, &Player::cpuAloneTicks, &Player::srcX,
    &Player::srcY,
};
inline constexpr bool Player::* PLAYER_FLAG_FIELDS[] = {
    &Player::inputLeft, &Player::inputRight,  &Player::inputUp,      &Player::inputDown, &Player::inputFire,
    &Player::isCpu,     &Player::cpuEscaping, &Player::invulnerable, &Player::noBombs,   &Player::autofire,
    &Player::ghost,     &Player::keySwap,     &Player::fireHeld,     &Player::moving,    &Player::visible,
    &Player::cpuHunting,
};

// True when none of p's test points lies on a block or a wall.
bool clearOfBlocks(const Player& p);

// True when the cell under pixel (px, py) stops a walker (blocks only when not a ghost).
bool stopsWalker(int px, int py, bool ghost);
