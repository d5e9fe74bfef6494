"""The CPU level on the options page: "Poziom CPU" switched to "sprytny" in the real window is
written to "config" after the 140 bytes of the other settings, and the next run shows it again."""

import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from harness import (CONFIG_SIZE, DEFAULT_CONFIG_INTS, MAIN_MENU_BOX, OPTIONS_VALUE_X,  # noqa: E402
                     GameTestCase, config_ints, label_box, main, value_box)

LEVEL_ROW = 16  # "Poziom CPU", just above "Graj"


class CpuLevelTest(GameTestCase):
    def open_options(self, game):
        game.wait_painted()
        game.key("space")
        game.wait_shot(lambda s: game.text_pixels(s, MAIN_MENU_BOX) > 300, what="the main menu")
        game.key("Return")
        game.wait_shot(lambda s: all(game.text_pixels(s, label_box(row, 4)) > 40 for row in range(18)),
                       what="the options page")
        # Up from "Powrot" wraps to "Graj"; once more is "Poziom CPU".
        game.key("Up", "Up")
        game.wait_shot(lambda s: game.cursor_on(s, LEVEL_ROW), what="the cursor on Poziom CPU")

    def level_text(self, game, shot):
        return game.text_mask(shot, value_box(OPTIONS_VALUE_X, LEVEL_ROW, 12))

    def width(self, mask):
        return max(x for x, _, _ in mask) - min(x for x, _, _ in mask) + 1 if mask else 0

    def test_sprytny_survives_a_restart(self):
        game = self.start()
        self.open_options(game)
        classic = self.level_text(game, game.screenshot())
        self.assertTrue(classic, "no value beside Poziom CPU")
        game.key("Right")
        shot = game.wait_shot(lambda s: self.level_text(game, s) and self.level_text(game, s) != classic,
                              what="the value changed")
        smart = self.level_text(game, shot)
        # "sprytny" is two letters shorter than "klasyczny".
        self.assertGreater(self.width(classic), self.width(smart) + 20)
        game.key("alt+F4")
        self.assertEqual(game.wait_exit(), 0)
        saved = game.config_bytes()
        self.assertEqual(len(saved), CONFIG_SIZE)
        expected = list(DEFAULT_CONFIG_INTS)
        expected[35] = 1
        self.assertEqual(config_ints(saved), expected)
        # An older reader takes the first 140 bytes: they are the classic layout unchanged.
        self.assertEqual(config_ints(saved[:140]), DEFAULT_CONFIG_INTS[:35])

        game = self.start(config=saved)
        self.open_options(game)
        game.wait_shot(lambda s: self.level_text(game, s) == smart, what="sprytny after the restart")
        game.key("alt+F4")
        self.assertEqual(game.wait_exit(), 0)
        self.assertEqual(config_ints(game.config_bytes())[35], 1)


if __name__ == "__main__":
    main()
