"""Start-up, quitting and start-up failures of the real game."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
from harness import GameTestCase, DEFAULT_CONFIG_INTS, config_ints, main, wait_until  # noqa: E402


class ShellTest(GameTestCase):
    def test_window_and_alt_f4(self):
        game = self.start()
        game.find_window()
        self.assertEqual(game.geometry(), (640, 480))
        # The demonstration match paints the window.
        wait_until(lambda: len(set(game.screenshot().rgb[::997])) > 8, what="a painted window")
        game.key("alt+F4")
        self.assertEqual(game.wait_exit(), 0)
        self.assertEqual(config_ints(game.config_bytes()), DEFAULT_CONFIG_INTS)

    def test_closing_the_window_quits(self):
        game = self.start()
        game.find_window()
        self.assertEqual(game.close_until_exit(), 0)
        self.assertEqual(len(game.config_bytes()), 140)

    def test_missing_font_fails_after_trying_the_other_menu_images(self):
        game = self.start(remove=["gfx/font.bmp", "gfx/select.bmp"])
        self.assertEqual(game.wait_exit(), 1)
        out = game.stdout()
        self.assertIn("Can't open gfx/font.bmp\n", out)
        self.assertIn("Can't open gfx/select.bmp\n", out)
        self.assertFalse(os.path.exists(game.config_path))

    def test_missing_icon_still_starts(self):
        game = self.start(remove=["gfx/icon.bmp"])
        game.find_window()
        game.key("alt+F4")
        self.assertEqual(game.wait_exit(), 0)

    def test_no_display_is_a_failed_start(self):
        # Without a display the library would fall back to drawing nowhere; the game must
        # not run unseen but end its start-up with exit code 1.
        env = dict(os.environ, SDL_AUDIODRIVER="dummy")
        env.pop("DISPLAY", None)
        env.pop("SDL_VIDEODRIVER", None)
        env.pop("WAYLAND_DISPLAY", None)
        proc = subprocess.run([os.path.join(self.game_dir, "vorteling")], cwd=self.game_dir, env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
        self.assertEqual(proc.returncode, 1)


if __name__ == "__main__":
    main()
