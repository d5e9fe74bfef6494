"""The installed game: `cmake --install` into a temporary prefix, then the launcher
bin/vorteling started the way a user starts it, each user with a HOME of their own."""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import CONFIG_SIZE, DEFAULT_CONFIG_INTS, Command, game_dir_from_argv, wait_until  # noqa: E402

BUILD_DIR = None

# Variables of the test's own environment that would change what the launcher does.
CLEAN_ENV = {"XDG_DATA_HOME": None, "XDG_CONFIG_HOME": None, "VORTELING_NO_SCALING": None,
             "SDL12COMPAT_WINDOW_SCALING": None, "SDL12COMPAT_SCALE_METHOD": None}


class InstallTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Spaces in every path the launcher handles: the prefix and the users' homes.
        cls.root = tempfile.mkdtemp(prefix="vorteling install ")
        cls.prefix = os.path.join(cls.root, "pre fix")
        install(cls.prefix)
        cls.launcher = os.path.join(cls.prefix, "bin", "vorteling")
        cls.data = os.path.join(cls.prefix, "share", "vorteling")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def new_home(self, name):
        home = os.path.join(self.root, name)
        os.makedirs(home)
        return home

    def launch(self, home, screen="800x600x24", **env):
        run = Command([self.launcher], env=dict(CLEAN_ENV, HOME=home, **env), screen=screen)
        self.addCleanup(run.stop)
        return run

    def play_and_quit(self, run):
        run.wait_painted()
        run.key("alt+F4")
        self.assertEqual(run.wait_exit(), 0, run.stdout())

    def test_installed_tree(self):
        for rel in ("libexec/vorteling/vorteling", "share/vorteling/gfx/font.bmp", "share/vorteling/sfx/start.wav",
                    "share/applications/vorteling.desktop", "share/icons/hicolor/64x64/apps/vorteling.png",
                    "share/man/man6/vorteling.6.gz", "share/metainfo/org.vorteling.vorteling.metainfo.xml",
                    "share/doc/vorteling/copyright"):
            self.assertTrue(os.path.isfile(os.path.join(self.prefix, rel)), rel)
        self.assertTrue(os.access(self.launcher, os.X_OK))
        # The package's own launcher place and changelog stay out of an install by hand.
        for rel in ("games", "share/doc/vorteling/changelog.gz"):
            self.assertFalse(os.path.exists(os.path.join(self.prefix, rel)), rel)

    def test_each_user_gets_a_folder_of_their_own(self):
        # (home, XDG_DATA_HOME, XDG_CONFIG_HOME, the folder the game runs in and the one the
        # settings must land in, relative to the home)
        cases = [("user one", None, None, ".local/share/vorteling/user", ".config/vorteling"),
                 ("user two", "", "", ".local/share/vorteling/user", ".config/vorteling"),
                 ("user three", "data home", "conf home", "data home/vorteling/user", "conf home/vorteling"),
                 ("user four", None, "relative/is/ignored", ".local/share/vorteling/user", ".config/vorteling")]
        configs = []
        for name, xdg, xdg_config, rel, config_rel in cases:
            with self.subTest(user=name):
                home = self.new_home(name)
                env = {}
                for var, value in (("XDG_DATA_HOME", xdg), ("XDG_CONFIG_HOME", xdg_config)):
                    if value is not None:
                        env[var] = os.path.join(home, value) if value and "relative" not in value else value
                run = self.launch(home, **env)
                run.find_window()
                self.assertEqual(run.geometry(), (640, 480))
                self.play_and_quit(run)
                folder = os.path.join(home, rel)
                config = os.path.join(folder, "config")
                settings = os.path.join(home, config_rel, "config")
                self.assertEqual(os.readlink(config), settings)
                self.assertFalse(os.path.islink(settings))
                self.assertEqual(os.path.getsize(settings), CONFIG_SIZE)
                font = os.path.join(folder, "gfx", "font.bmp")
                self.assertTrue(os.path.islink(font))
                self.assertEqual(os.path.realpath(font), os.path.realpath(os.path.join(self.data, "gfx", "font.bmp")))
                configs.append(os.path.realpath(config))
        self.assertEqual(len(set(configs)), len(cases))

    def test_users_own_files_stay_and_stale_links_are_renewed(self):
        home = self.new_home("user with sheets")
        folder = os.path.join(home, ".local", "share", "vorteling", "user")
        gfx = os.path.join(folder, "gfx")
        os.makedirs(gfx)
        # An extra tile set of the user's, a real file replacing an installed sheet,
        # a link left behind by an older installation and one pointing elsewhere.
        with open(os.path.join(self.data, "gfx", "platform0.bmp"), "rb") as f:
            sheet = f.read()
        for name in ("platform3.bmp", "platform1.bmp"):
            with open(os.path.join(gfx, name), "wb") as f:
                f.write(sheet)
        os.symlink("/gone/share/vorteling/gfx/logo.bmp", os.path.join(gfx, "logo.bmp"))
        os.symlink("/gone/share/vorteling/gfx/platform9.bmp", os.path.join(gfx, "platform9.bmp"))
        os.symlink(os.path.join(self.data, "gfx", "bomb0.bmp"), os.path.join(gfx, "bomb1.bmp"))
        # The user's own link to a sheet on a drive that is not mounted now: it stays, while
        # platform9's link, which the launcher made for an installation since removed, goes.
        os.symlink("/media/usb/vorteling/gfx/platform7.bmp", os.path.join(gfx, "platform7.bmp"))
        with open(os.path.join(folder, ".installed-links"), "w") as f:
            f.write("gfx/platform9.bmp /gone/share/vorteling/gfx/platform9.bmp\n")

        run = self.launch(home)
        self.play_and_quit(run)
        out = run.stdout()
        # The numbered series went on to the user's sheet.
        self.assertNotIn("Can't open gfx/platform3.bmp", out)
        self.assertIn("Can't open gfx/platform4.bmp", out)
        for name in ("platform3.bmp", "platform1.bmp"):
            path = os.path.join(gfx, name)
            self.assertFalse(os.path.islink(path), name)
            with open(path, "rb") as f:
                self.assertEqual(f.read(), sheet, name)
        for name in ("logo.bmp", "bomb1.bmp"):
            self.assertEqual(os.readlink(os.path.join(gfx, name)),
                             os.path.join(os.path.realpath(self.data), "gfx", name), name)
        self.assertFalse(os.path.lexists(os.path.join(gfx, "platform9.bmp")))
        self.assertEqual(os.readlink(os.path.join(gfx, "platform7.bmp")), "/media/usb/vorteling/gfx/platform7.bmp")
        self.assertEqual(os.path.getsize(os.path.join(folder, "config")), CONFIG_SIZE)
        # Only the launcher's own links are listed for the next start.
        with open(os.path.join(folder, ".installed-links")) as f:
            listed = f.read().splitlines()
        self.assertIn("gfx/font.bmp %s" % os.path.join(os.path.realpath(self.data), "gfx", "font.bmp"), listed)
        self.assertFalse([line for line in listed if "platform7" in line or "platform9" in line], listed)

    def test_install_under_the_users_own_local_prefix(self):
        # The installed data lands in ~/.local/share/vorteling, the parent of the user's
        # folder: both must keep their own files, over a run and a second install. The
        # settings and links an older version kept in ~/.local/share/vorteling give way.
        home = self.new_home("user installing to local")
        local = os.path.join(home, ".local")
        data = os.path.join(local, "share", "vorteling")
        os.makedirs(os.path.join(data, "gfx"))
        config = custom_config()
        with open(os.path.join(data, "config"), "wb") as f:
            f.write(config)
        for name in ("font.bmp", "logo.bmp"):  # links into another installed tree
            os.symlink(os.path.join(self.data, "gfx", name), os.path.join(data, "gfx", name))
        install(local)
        launcher = os.path.join(local, "bin", "vorteling")
        for round_ in range(2):
            with self.subTest(round=round_):
                run = Command([launcher], env=dict(CLEAN_ENV, HOME=home))
                self.addCleanup(run.stop)
                self.play_and_quit(run)
                folder = os.path.join(data, "user")
                with open(os.path.join(folder, "config"), "rb") as f:
                    self.assertEqual(f.read(), config)
                self.assertFalse(os.path.exists(os.path.join(data, "config")))
                for name in ("font.bmp", "logo.bmp", "bomb0.bmp"):
                    installed = os.path.join(data, "gfx", name)
                    self.assertFalse(os.path.islink(installed), name)
                    with open(installed, "rb") as f, open(os.path.join(self.data, "gfx", name), "rb") as g:
                        self.assertEqual(f.read(), g.read(), name)
                self.assertEqual(os.readlink(os.path.join(folder, "gfx", "font.bmp")),
                                 os.path.join(os.path.realpath(data), "gfx", "font.bmp"))
                self.assertEqual(sorted(os.listdir(data)), ["gfx", "sfx", "user"])
                install(local)  # an update over the played tree

    def test_folder_of_an_older_version_moves(self):
        # What an older launcher left in ~/.local/share/vorteling: links to the installed
        # files, the settings and a tile set of the user's own.
        home = self.new_home("user of an older version")
        old = os.path.join(home, ".local", "share", "vorteling")
        for sub, name in (("gfx", "font.bmp"), ("gfx", "logo.bmp"), ("sfx", "start.wav")):
            os.makedirs(os.path.join(old, sub), exist_ok=True)
            os.symlink(os.path.join(self.data, sub, name), os.path.join(old, sub, name))
        shutil.copyfile(os.path.join(self.data, "gfx", "platform0.bmp"), os.path.join(old, "gfx", "platform3.bmp"))
        config = custom_config()
        with open(os.path.join(old, "config"), "wb") as f:
            f.write(config)
        run = self.launch(home)
        self.play_and_quit(run)
        self.assertNotIn("Can't open gfx/platform3.bmp", run.stdout())
        self.assertEqual(os.listdir(old), ["user"])
        folder = os.path.join(old, "user")
        with open(os.path.join(folder, "config"), "rb") as f:
            self.assertEqual(f.read(), config)
        self.assertFalse(os.path.islink(os.path.join(folder, "gfx", "platform3.bmp")))
        self.assertTrue(os.path.islink(os.path.join(folder, "gfx", "font.bmp")))

    def test_settings_move_to_their_own_folder_once(self):
        # A "config" of the per-user folder (as the last version kept it) moves to
        # ~/.config/vorteling once, and is read from there; the folder's one is a link.
        home = self.new_home("user with settings in the folder")
        folder = os.path.join(home, ".local", "share", "vorteling", "user")
        os.makedirs(folder)
        config = custom_config()
        with open(os.path.join(folder, "config"), "wb") as f:
            f.write(config)
        settings = os.path.join(home, ".config", "vorteling", "config")
        for round_ in range(2):
            with self.subTest(round=round_):
                self.play_and_quit(self.launch(home))
                self.assertEqual(os.readlink(os.path.join(folder, "config")), settings)
                with open(settings, "rb") as f:
                    self.assertEqual(f.read(), config)
                self.assertEqual(sorted(os.listdir(os.path.dirname(settings))), ["config"])

    def test_an_old_config_that_is_a_link_moves_as_a_link(self):
        # The user keeps the settings with their other files and linked them in (a relative
        # link from the oldest layout, an absolute one from the last): the game reads and
        # writes the file the link names, from its new place.
        for layout in ("oldest", "last"):
            with self.subTest(layout=layout):
                home = self.new_home("user with a linked config, %s layout" % layout)
                mine = os.path.join(home, "dotfiles", "vorteling.cfg")
                os.makedirs(os.path.dirname(mine))
                config = custom_config()
                with open(mine, "wb") as f:
                    f.write(config)
                if layout == "oldest":
                    old = os.path.join(home, ".local", "share", "vorteling")
                    os.makedirs(old)
                    os.symlink(os.path.join("..", "..", "..", "dotfiles", "vorteling.cfg"), os.path.join(old, "config"))
                else:
                    old = os.path.join(home, ".local", "share", "vorteling", "user")
                    os.makedirs(old)
                    os.symlink(mine, os.path.join(old, "config"))
                run = self.launch(home)
                run.wait_painted()
                run.key("alt+F4")
                self.assertEqual(run.wait_exit(), 0, run.stdout())
                settings = os.path.join(home, ".config", "vorteling", "config")
                self.assertEqual(os.path.realpath(settings), os.path.realpath(mine))
                self.assertEqual(os.path.realpath(os.path.join(home, ".local/share/vorteling/user/config")),
                                 os.path.realpath(mine))
                with open(mine, "rb") as f:
                    self.assertEqual(f.read(), config)  # read at start, written back through the link

    def test_two_launchers_at_once_on_an_old_layout(self):
        # Both set up the same folder at the same moment: one waits for the other, none fails.
        for attempt in range(3):
            with self.subTest(attempt=attempt):
                home = self.new_home("user starting twice %d" % attempt)
                old = os.path.join(home, ".local", "share", "vorteling")
                for sub, name in (("gfx", "font.bmp"), ("gfx", "logo.bmp"), ("sfx", "start.wav")):
                    os.makedirs(os.path.join(old, sub), exist_ok=True)
                    os.symlink(os.path.join(self.data, sub, name), os.path.join(old, sub, name))
                for n in range(3, 8):
                    shutil.copyfile(os.path.join(self.data, "gfx", "platform0.bmp"),
                                    os.path.join(old, "gfx", "platform%d.bmp" % n))
                config = custom_config()
                with open(os.path.join(old, "config"), "wb") as f:
                    f.write(config)
                runs = [self.launch(home), self.launch(home)]
                for run in runs:
                    run.wait_painted()
                for run in runs:
                    run.key("alt+F4")
                    self.assertEqual(run.wait_exit(), 0, run.stdout())
                    self.assertNotIn("vorteling:", run.stdout())
                    self.assertNotIn("Can't open gfx/platform7.bmp", run.stdout())
                with open(os.path.join(home, ".config", "vorteling", "config"), "rb") as f:
                    self.assertEqual(f.read(), config)
                self.assertEqual(os.listdir(old), ["user"])

    def test_arguments_reach_the_game(self):
        # On a big screen the launcher works out the scale first; the arguments must still
        # reach the game, which answers an unknown one with a line and exit code 1.
        home = self.new_home("user with arguments")
        run = Command([self.launcher, "--players", "9"], env=dict(CLEAN_ENV, HOME=home),
                      screen="1920x1080x24")
        self.addCleanup(run.stop)
        self.assertEqual(run.wait_exit(), 1, run.stdout())
        self.assertIn("--players wymaga liczby od 0 do 4", run.stdout())

    def test_window_scaling(self):
        # (extra environment, window size) on a 1920 x 1080 screen.
        cases = [({}, (1280, 960)),
                 ({"SDL12COMPAT_WINDOW_SCALING": "1"}, (640, 480)),
                 ({"VORTELING_NO_SCALING": "1"}, (640, 480))]
        home = self.new_home("user on a big screen")
        for env, size in cases:
            with self.subTest(env=env):
                run = self.launch(home, screen="1920x1080x24", **env)
                run.find_window()
                wait_until(lambda: run.geometry() == size, 5, what="a window of %dx%d" % size)
                shot = run.wait_painted()
                self.assertEqual((shot.width, shot.height), size)
                if size[0] > 640:
                    self.assertTrue(sharp(shot, size[0] // 640), "the window is not scaled nearest-neighbour")
                run.stop()


def install(prefix):
    result = subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", prefix],
                            capture_output=True, text=True, timeout=60)
    if result.returncode != 0:
        raise AssertionError("install into %s failed:\n%s%s" % (prefix, result.stdout, result.stderr))


def custom_config():
    """Settings unlike the defaults (player 2 moves left with B), as the game writes them."""
    values = list(DEFAULT_CONFIG_INTS)
    values[5] = ord("b")
    return struct.pack("<%di" % len(values), *values)


def sharp(shot, k):
    """Whether every k x k block of the screenshot holds one colour (a nearest-neighbour scale)."""
    stride = shot.width * 3
    for y in range(0, shot.height, k):
        row = shot.rgb[y * stride:(y + 1) * stride]
        for j in range(1, k):
            if shot.rgb[(y + j) * stride:(y + j + 1) * stride] != row:
                return False
        pixels = [row[i:i + 3] for i in range(0, stride, 3)]
        if any(pixels[x + i] != pixels[x] for x in range(0, shot.width, k) for i in range(1, k)):
            return False
    return True


if __name__ == "__main__":
    BUILD_DIR = os.path.dirname(game_dir_from_argv())
    unittest.main(verbosity=2)
