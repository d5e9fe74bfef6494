"""CPU players in the real window: four smart players on the shortest fuse and four classic
players on the top speed break blocks and take lives within the first half minute of a match.
The match is all CPU and its seed is fixed, so it plays the same at every run: it pauses itself
after 30 seconds of play (1500 ticks) and the test reads the board then."""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(__file__))
from harness import DEFAULT_CONFIG_INTS, MAIN_MENU_BOX, GameTestCase, main  # noqa: E402

PAUSE_BOX = (275, 227, 365, 253)   # "Pauza" in the middle of a paused match
TABLE = (0, 0, 640, 220)           # where the results table stands, above the pause's lines
LOW = (0, 320, 640, 480)           # the board below the pause's lines and the table
BLOCK = (212, 150, 86)             # the block tile's own colour (tile set 3)
BLOCK_PIXELS = 374                 # of it in one block
# The lives picture under a figure's feet for a hurt player and for one near the end (with 3
# lives: 2 and 1 left); no other picture of the game has these colours.
HURT_AURA = [(175, 151, 35), (250, 216, 50), (252, 230, 122), (171, 45, 36), (244, 64, 52), (248, 131, 123)]


def config(**values):
    names = {"fuseTicks": 22, "moveSpeed": 23, "lives": 24, "playerCount": 30, "cpuPlayerCount": 31,
             "cpuLevel": 35}
    v = list(DEFAULT_CONFIG_INTS)
    for name, value in values.items():
        v[names[name]] = value
    return struct.pack("<%di" % len(v), *v)


class CpuPlayTest(GameTestCase):
    def play(self, cfg, seed):
        """The match from "Graj": its first picture and the one paused after 30 seconds."""
        game = self.start(config=cfg, env={"VORTELING_SEED": str(seed), "VORTELING_PAUSE_AT": "1500"})
        game.wait_painted()
        game.key("space")
        game.wait_shot(lambda s: game.text_pixels(s, MAIN_MENU_BOX) > 300, what="the main menu")
        start = game.play_from_main_menu()
        # A generous deadline: the pause comes after 30 seconds on an idle machine.
        paused = game.wait_shot(lambda s: game.text_pixels(s, PAUSE_BOX) > 100, timeout=150,
                                what="the match paused after 30 seconds")
        return game, start, paused

    def blocks_broken(self, start, paused):
        return (start.count(BLOCK, LOW) - paused.count(BLOCK, LOW)) / BLOCK_PIXELS

    def test_smart_players_on_the_shortest_fuse(self):
        game, start, paused = self.play(config(playerCount=4, cpuPlayerCount=4, cpuLevel=1, fuseTicks=0,
                                               lives=3), 1)
        self.assertEqual(start.count_any(HURT_AURA), 0)
        self.assertGreaterEqual(self.blocks_broken(start, paused), 3)
        self.assertGreater(paused.count_any(HURT_AURA), 8, "no player with a life lost")

    def test_classic_players_on_the_top_speed(self):
        # With one life each the round is over within the half minute: the results table
        # ("Nacisnij F2!" and a line for each player) stands over the board.
        game, start, paused = self.play(config(playerCount=4, cpuPlayerCount=4, cpuLevel=0, moveSpeed=32,
                                               lives=1), 6)
        self.assertEqual(game.text_pixels(start, TABLE), 0)
        self.assertGreaterEqual(self.blocks_broken(start, paused), 3)
        self.assertGreater(game.text_pixels(paused, TABLE), 3000, "no results table")


if __name__ == "__main__":
    main()
