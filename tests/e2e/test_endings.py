"""Every way a running game can end keeps its settings: losing the display (the X server killed,
the window killed), the signals of a closed terminal or a shutdown, and two games quitting in
one folder at the same moment."""

import os
import shutil
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import (CONFIG_SIZE, DEFAULT_CONFIG_INTS, OPTIONS_VALUE_X, GameTestCase, config_ints, label_box,  # noqa: E402
                     main, value_box, wait_until)

BOMB_POWER_ROW = 5     # "Sila bomb" on the options page
BOMB_POWER_FIELD = 21  # its place among the numbers of "config"


def raise_bomb_power(game):
    """Opens the options page and raises "Sila bomb" from 1 to 2, waiting until it shows."""
    game.wait_painted()
    game.key("space")
    game.wait_shot(lambda s: game.text_pixels(s, label_box(0, 4)) > 40, what="the main menu")
    game.key("Return")
    game.wait_shot(lambda s: all(game.text_pixels(s, label_box(row, 4)) > 40 for row in range(18)),
                   what="the options page")
    for _ in range(BOMB_POWER_ROW):
        game.key("Down")
    game.wait_shot(lambda s: game.cursor_on(s, BOMB_POWER_ROW), what="the cursor on Sila bomb")
    before = game.text_mask(game.screenshot(), value_box(OPTIONS_VALUE_X, BOMB_POWER_ROW))
    game.key("Right")
    game.wait_shot(lambda s: game.text_mask(s, value_box(OPTIONS_VALUE_X, BOMB_POWER_ROW)) != before,
                   what="Sila bomb at 2")


def expected_config():
    ints = list(DEFAULT_CONFIG_INTS)
    ints[BOMB_POWER_FIELD] = 2
    return ints


def game_pid(proc):
    """The game's own process id when it runs under a wrapper (the wrapper's only child)."""
    def child():
        try:
            with open("/proc/%d/task/%d/children" % (proc.pid, proc.pid)) as f:
                pids = f.read().split()
        except OSError:
            return None
        return int(pids[0]) if pids else None
    return wait_until(child, 10, what="the game under its wrapper")


class EndingTest(GameTestCase):
    def test_x_server_killed_under_the_game(self):
        game = self.start()
        raise_bomb_power(game)
        game.xserver.proc.kill()
        self.assertEqual(game.wait_exit(), 1, game.diagnose())
        self.assertEqual(config_ints(game.config_bytes()), expected_config())

    def test_window_killed_with_xkill(self):
        game = self.start()
        raise_bomb_power(game)
        subprocess.run(["xkill", "-display", game.xserver.name, "-id", game.window], check=True,
                       capture_output=True, timeout=30)
        self.assertEqual(game.wait_exit(), 1, game.diagnose())
        self.assertEqual(config_ints(game.config_bytes()), expected_config())

    def test_hangup_and_terminate_quit_normally(self):
        for sig in (signal.SIGHUP, signal.SIGTERM):
            with self.subTest(signal=sig.name):
                game = self.start()
                raise_bomb_power(game)
                game.proc.send_signal(sig)
                self.assertEqual(game.wait_exit(), 0, game.diagnose())
                self.assertEqual(config_ints(game.config_bytes()), expected_config())

    @unittest.skipUnless(shutil.which("strace") and subprocess.run(
        ["strace", "-o", "/dev/null", "true"], capture_output=True).returncode == 0,
        "strace cannot trace here")
    def test_two_games_quitting_in_one_folder(self):
        # Forced timing: the first game is held for 3 s just before it renames its new file
        # into place, the second is held for 6 s just before it writes its own (each save
        # makes a file of its own name, and only the save renames or writes at an offset).
        # The second is then killed before it has written. With one shared name the first
        # renamed the second's empty file into place.
        def hold(syscalls, us):
            return lambda folder: ["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + syscalls,
                                   "-e", "inject=%s:delay_enter=%d" % (syscalls, us)]
        first = self.start(wrapper=hold("rename,renameat,renameat2", 3000000))
        folder = first.folder
        second = self.start(folder=folder, wrapper=hold("pwrite64", 6000000))
        first.wait_painted()
        second.wait_painted()
        first_pid, second_pid = game_pid(first.proc), game_pid(second.proc)
        os.kill(first_pid, signal.SIGTERM)
        time.sleep(1.0)
        os.kill(second_pid, signal.SIGTERM)
        self.assertEqual(first.wait_exit(15), 0, first.diagnose())
        # The second game dies now, wherever its save has got to (a crash, a power cut).
        try:
            os.kill(second_pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        second.wait_exit(15)
        data = first.config_bytes()
        self.assertEqual(len(data), CONFIG_SIZE)
        self.assertEqual(config_ints(data), DEFAULT_CONFIG_INTS)
        # What the killed save leaves is its own new, empty file, never "config" itself;
        # a later start clears such files once they are old.
        leftovers = [n for n in os.listdir(folder) if n.startswith("config") and n != "config"]
        self.assertEqual(len(leftovers), 1, leftovers)
        for name in leftovers:
            self.assertRegex(name, r"^config\.[A-Za-z0-9]{6}$")


if __name__ == "__main__":
    main()
