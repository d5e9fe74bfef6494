"""The window shows the same pixels whichever way the frames reach it: straight into the window's
own surface (the marked rectangles only) or through the display library's SDL_UpdateRects, which
shows every frame whole. Two games play the same all-CPU match from a fixed seed side by side,
the second with VORTELING_PRESENT_VIA_LIBRARY=1; the match pauses itself at given ticks and the
two windows must then be the same picture. The first game also goes to full screen and back
while paused (through the library there, straight again after), under a window manager."""

import os
import re
import struct
import sys
import time

import Xlib.error

sys.path.insert(0, os.path.dirname(__file__))
from harness import (DEFAULT_CONFIG_INTS, MAIN_MENU_BOX, WINDOW_MANAGER_FIRST, GameTestCase,  # noqa: E402
                     main, wait_until)

PAUSE_BOX = (275, 227, 365, 253)   # "Pauza" in the middle of a paused match
PAUSES = (250, 700, 1300)          # ticks of play
SEED = 11


def four_classic_players():
    v = list(DEFAULT_CONFIG_INTS)
    v[30], v[31], v[24] = 4, 4, 2     # players, CPU players, lives
    return struct.pack("<%di" % len(v), *v)


def frames_shown(game):
    """(straight to the window, through the display library) from the pass statistics."""
    with open(game.stderr_path, "rb") as f:
        text = f.read().decode("latin-1")
    m = re.search(r"frames shown: straight to the window (\d+), through the display library (\d+)", text)
    if not m:
        raise AssertionError("no frame counts in the game's output: " + text[-400:])
    return int(m.group(1)), int(m.group(2))


class PresentTest(GameTestCase):
    def start_match(self, **kw):
        env = {"VORTELING_SEED": str(SEED), "VORTELING_PAUSE_AT": ",".join(map(str, PAUSES)),
               "VORTELING_PASS_STATS": "1"}
        env.update(kw.pop("env", {}))
        game = self.start(config=four_classic_players(), env=env, **kw)
        game.wait_painted(60)
        return game

    def still(self, game, what):
        """The paused match's picture once nothing moves in it any more."""
        shot = game.wait_shot(lambda s: game.text_pixels(s, PAUSE_BOX) > 100, timeout=120, what=what)
        return game.wait_shot(lambda s: s.rgb == shot.rgb or None, what=what + ", still")

    def shot_like(self, game, expected):
        """A screenshot equal to expected, or None; one taken while the window manager
        reframes the window fails and is taken again."""
        try:
            shot = game.screenshot()
        except Xlib.error.XError:
            return None
        return shot if shot.rgb == expected.rgb else None

    def test_straight_to_the_window_shows_what_the_library_shows(self):
        straight = self.start_match(screen="1024x768x24", wrapper=WINDOW_MANAGER_FIRST)
        library = self.start_match(env={"VORTELING_PRESENT_VIA_LIBRARY": "1"})
        # A window manager has taken the window when it is framed; give it that moment.
        wait_until(lambda: straight.geometry() == (640, 480), 10, 0.1, "the 640 x 480 window")
        time.sleep(1.0)
        for game in (straight, library):
            game.key("space")
            game.wait_shot(lambda s: game.text_pixels(s, MAIN_MENU_BOX) > 300, what="the main menu")
            game.play_from_main_menu()
        for i, tick in enumerate(PAUSES):
            expected = self.still(library, "the library's window at tick %d" % tick)
            shot = self.still(straight, "the window at tick %d" % tick)
            self.assertEqual((shot.width, shot.height), (640, 480))
            self.assertTrue(shot.rgb == expected.rgb, "the windows differ at tick %d" % tick)
            if i == 0:
                # Full screen and back: the window comes back whole, as the library shows it.
                for keys, size in (("F11", (1024, 768)), ("F11", (640, 480))):
                    straight.key(keys)
                    wait_until(lambda: straight.geometry() == size, 10, 0.1, "a %d x %d window" % size)
                back = wait_until(lambda: self.shot_like(straight, expected), 10, 0.1,
                                  "the whole picture back in the window")
                straight.keep_shot(back, "back from full screen")
            if i + 1 < len(PAUSES):
                for game in (straight, library):
                    game.key("p")
                    game.wait_shot(lambda s: game.text_pixels(s, PAUSE_BOX) == 0, what="the match going on")
        for game in (straight, library):
            self.assertEqual(game.close_until_exit(), 0)
        direct, through = frames_shown(straight)
        self.assertGreater(direct, 500)
        self.assertGreater(through, 0, "no frame went through the library in full screen")
        self.assertEqual(frames_shown(library)[0], 0)
        self.assertGreater(frames_shown(library)[1], 500)


if __name__ == "__main__":
    main()
