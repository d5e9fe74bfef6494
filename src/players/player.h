// One of the four figures on the board.
#pragma once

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
    Aura aura;
    Warning warning;
    int startX;
    int startY;
    int animTicks;
    int x;
    int y;
    int speed;
    int bombLimit;
    int bombsOut;
    int power;
    int fuse;
    int flameTicks;
    int lives;
    int hitTicks;
    int autofireTimer;
    int noBombsTimer;
    int ghostTimer;
    int keySwapTimer;
    int targetX;
    int targetY;
    int damageDealt;
    int selfDamage;
    int wins;
    int losses;
    int cpuBombTicks;
    int keys[5];
    bool inputLeft;
    bool inputRight;
    bool inputUp;
    bool inputDown;
    bool inputFire;
    bool isCpu;
    bool cpuEscaping;
    bool invulnerable;
    bool noBombs;
    bool autofire;
    bool ghost;
    bool keySwap;
    bool fireHeld;
    bool moving;

    Player(int startX, int startY);
    Player(const Player&) = delete;  // aura and warning point into this object
    Player& operator=(const Player&) = delete;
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

// True when the cell under pixel (px, py) stops a walker (blocks only when not a ghost).
bool stopsWalker(int px, int py, bool ghost);
