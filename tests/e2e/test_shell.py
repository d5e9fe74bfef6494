"""Start-up, quitting and start-up failures of the real game."""

import os
import stat
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import CONFIG_SIZE, GameTestCase, DEFAULT_CONFIG_INTS, config_ints, main, wait_until  # noqa: E402


def count_of(folder, pattern):
    """How many files of a numbered series the folder holds."""
    n = 0
    while os.path.exists(os.path.join(folder, pattern % n)):
        n += 1
    return n


def write_bmp(path, width, height):
    """A 24-bit bitmap of one colour."""
    stride = (width * 3 + 3) & ~3
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", 54 + stride * height, 0, 0, 54))
        f.write(struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, stride * height,
                            2835, 2835, 0, 0))
        f.write((b"\x40\x80\xc0" * width + b"\0" * (stride - width * 3)) * height)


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
        self.assertEqual(len(game.config_bytes()), CONFIG_SIZE)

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

    def test_fifos_in_place_of_files_count_as_missing(self):
        # Opening a FIFO waits for a writer that never comes; the game must not hang on one.
        def fifos(folder):
            os.remove(os.path.join(folder, "gfx/icon.bmp"))
            next_bomb_sound = "sfx/bomb%d.wav" % count_of(folder, "sfx/bomb%d.wav")
            for rel in ("config", "gfx/icon.bmp", "gfx/platform3.bmp", next_bomb_sound):
                os.mkfifo(os.path.join(folder, rel))
        game = self.start(prepare=fifos)
        game.wait_painted()
        self.assertIn("Can't open gfx/platform3.bmp\n", game.stdout())
        game.key("alt+F4")
        self.assertEqual(game.wait_exit(), 0)
        # Nor is a FIFO under the settings' name written into or replaced.
        self.assertTrue(stat.S_ISFIFO(os.lstat(game.config_path).st_mode))

        # A FIFO in place of a required picture ends the start-up.
        game = self.start(prepare=lambda folder: (os.remove(os.path.join(folder, "gfx/font.bmp")),
                                                  os.mkfifo(os.path.join(folder, "gfx/font.bmp"))))
        self.assertEqual(game.wait_exit(), 1)
        self.assertIn("Can't open gfx/font.bmp\n", game.stdout())

    def test_oversized_icon_is_left_out(self):
        # The display server refuses a window icon this large; the game starts without it.
        def big_icon(folder):
            write_bmp(os.path.join(folder, "gfx/icon.bmp"), 2048, 2048)
        game = self.start(prepare=big_icon)
        game.wait_painted()
        game.key("alt+F4")
        self.assertEqual(game.wait_exit(), 0)

    def test_a_sound_declaring_more_than_the_file_holds_starts_under_a_memory_limit(self):
        # A 144-byte WAV whose header declares a 4 GiB data chunk, under an address-space
        # limit of 1 GiB (the game needs well under 200 MB): it loads what is there.
        def broken_sound(folder):
            samples = bytes(128 + (40 if i % 2 else -40) for i in range(100))
            wav = (b"RIFF" + struct.pack("<I", 0xFFFFFFF0) + b"WAVE" +
                   b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, 22050, 22050, 1, 8) +
                   b"data" + struct.pack("<I", 0xFFFFFFF0) + samples)
            self.assertEqual(len(wav), 144)
            with open(os.path.join(folder, "sfx", "bonus0.wav"), "wb") as f:
                f.write(wav)
        game = self.start(prepare=broken_sound,
                          wrapper=["sh", "-c", 'ulimit -v 1048576 && exec "$@"', "sh"])
        game.wait_painted()
        game.key("alt+F4")
        self.assertEqual(game.wait_exit(), 0, game.diagnose())

    def test_a_killed_saves_leftover_goes_at_start(self):
        # What a save killed half-way leaves behind: its own new file, an hour old. One
        # written just now (another game saving this moment) and files of other names stay.
        def leftovers(folder):
            for name, age in (("config.Xy12Zq", 3600), ("config.Ab34Cd", 0), ("config.old", 3600),
                              ("notes.Xy12Zq", 3600)):
                path = os.path.join(folder, name)
                with open(path, "wb") as f:
                    f.write(b"\0" * 20)
                t = time.time() - age
                os.utime(path, (t, t))
        game = self.start(prepare=leftovers)
        game.wait_painted()
        names = set(os.listdir(game.folder))
        self.assertNotIn("config.Xy12Zq", names)
        self.assertTrue({"config.Ab34Cd", "config.old", "notes.Xy12Zq"} <= names, names)
        game.key("alt+F4")
        self.assertEqual(game.wait_exit(), 0)

    def test_help_version_and_a_wrong_command_line(self):
        """None of these opens a window: without a display they end at once."""
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        game = os.path.join(self.game_dir, "vorteling")
        def run(*args):
            return subprocess.run([game, *args], cwd=self.game_dir, env=env, capture_output=True,
                                  text=True, timeout=30)
        help_ = run("--help")
        self.assertEqual(help_.returncode, 0, help_.stderr)
        for part in ("Usage: vorteling", "--host [PORT]", "--join ADDRESS[:PORT]", "--players N",
                     "--start-when N", "--password WORD", "--replay FILE", "--check", "--version", "F2", "Alt+Return", "config"):
            self.assertIn(part, help_.stdout)
        version = run("--version")
        self.assertEqual((version.returncode, version.stdout), (0, "vorteling 1.0.0\n"))
        for args in (["--players", "2"], ["--password", "word"], ["--start-when", "2"],
                     ["--join", "127.0.0.1", "--start-when", "2"], ["--host", "--join", "127.0.0.1"],
                     ["--frobnicate"], ["--players"], ["extra"], ["--check"],
                     ["--replay", "x", "--host"]):
            with self.subTest(args=args):
                wrong = run(*args)
                self.assertEqual(wrong.returncode, 1)
                self.assertEqual(wrong.stdout, "")
                lines = wrong.stderr.splitlines()
                self.assertEqual(len(lines), 2, wrong.stderr)
                self.assertTrue(lines[1].startswith("Usage: vorteling "), wrong.stderr)

    def test_an_x_server_that_fails_to_start_says_why(self):
        # The test harness shows Xvfb's own message (here about an option it does not know).
        from harness import Xserver
        with self.assertRaises(AssertionError) as failed:
            Xserver(args=("-no-such-option-of-xvfb",))
        self.assertIn("Xvfb exited at start", str(failed.exception))
        self.assertIn("no-such-option-of-xvfb", str(failed.exception))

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
