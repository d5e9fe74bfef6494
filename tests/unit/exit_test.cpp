// Ending the process in the middle of a match: the display library calls
// exit() when its display connection is lost, with bombs and bonuses still in
// their lists. The globals are then destroyed in the runtime's order, players
// before the lists; nothing may touch what is already gone.
#include "test_env.h"

#include <cstdlib>

#include "entities/bomb.h"
#include "entities/bonus.h"
#include "players/player.h"

// The child process of the test ends without freeing the asset tables the
// test set-up made (the tables' own lists go with the static destruction),
// so the leak checker of a sanitizer build is told to pass over that one
// ending. The hook is asked once, at exit; everywhere else it says no.
static bool childEnding = false;
extern "C" int __lsan_is_turned_off() { return childEnding; }

namespace {

class ExitTest : public GameTest {
protected:
    static void exitMidMatch() {
        emptyBoard();
        roundActive = true;
        for (int i = 0; i < PLAYER_COUNT_MAX; ++i) {
            players[i].reset(playerSheets[i]);
            for (int k = 0; k < 3; ++k) {
                bombList.push_back(Bomb(&players[i], 32 * (2 + 4 * i), 32 * (2 + 2 * k), 2, 1000, 10));
                players[i].bombsOut += 1;
            }
        }
        // One has gone off and holds its flames.
        bombList.front().ticks = bombList.front().fuse;
        bombList.front().update();
        bonusList.push_back(Bonus(64, 384));
        childEnding = true;
        std::exit(3);
    }
};

TEST_F(ExitTest, ExitWithBombsInTheListEndsCleanly) {
    EXPECT_EXIT(exitMidMatch(), testing::ExitedWithCode(3), "^$");
}

}  // namespace
