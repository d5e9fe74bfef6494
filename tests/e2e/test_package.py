"""The Debian package: built with CPack from the build folder, looked into with dpkg-deb and
checked with lintian; then played from its unpacked tree beside an install under ~/.local."""

import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

sys.path.insert(0, os.path.dirname(__file__))
from harness import CONFIG_SIZE, Command, game_dir_from_argv  # noqa: E402

BUILD_DIR = None

# Variables of the test's own environment that would change what the launcher does.
CLEAN_ENV = {"XDG_DATA_HOME": None, "XDG_CONFIG_HOME": None, "VORTELING_NO_SCALING": None,
             "SDL12COMPAT_WINDOW_SCALING": None, "SDL12COMPAT_SCALE_METHOD": None}

FILES = ["./usr/games/vorteling", "./usr/libexec/vorteling/vorteling",
         "./usr/share/vorteling/gfx/font.bmp", "./usr/share/vorteling/gfx/platform0.bmp",
         "./usr/share/vorteling/sfx/start.wav", "./usr/share/applications/vorteling.desktop",
         "./usr/share/man/man6/vorteling.6.gz", "./usr/share/metainfo/org.vorteling.vorteling.metainfo.xml",
         "./usr/share/doc/vorteling/copyright", "./usr/share/doc/vorteling/changelog.gz"]
PROGRAMS = ["./usr/games/vorteling", "./usr/libexec/vorteling/vorteling"]
ICON_SIZES = [16, 32, 48, 64, 128, 256]


def run(*argv, **kw):
    return subprocess.run(argv, check=True, capture_output=True, text=True, timeout=120, **kw).stdout


@unittest.skipIf(shutil.which("dpkg-deb") is None, "dpkg-deb is not installed")
class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out = tempfile.mkdtemp(prefix="vorteling-package-")
        run("cpack", "-G", "DEB", "-B", cls.out, cwd=BUILD_DIR)
        debs = [name for name in os.listdir(cls.out) if name.endswith(".deb")]
        if len(debs) != 1:
            raise AssertionError("expected one package, found %s" % debs)
        cls.deb = os.path.join(cls.out, debs[0])
        cls.root = os.path.join(cls.out, "root")
        run("dpkg-deb", "-x", cls.deb, cls.root)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.out, ignore_errors=True)

    def field(self, name):
        return run("dpkg-deb", "-f", self.deb, name).strip()

    def test_control_fields(self):
        self.assertTrue(os.path.basename(self.deb).startswith("vorteling_1.0.0_"), self.deb)
        for name, value in [("Package", "vorteling"), ("Version", "1.0.0"), ("Section", "games"),
                            ("Maintainer", "Vorteling developers <developers@vorteling.org>")]:
            self.assertEqual(self.field(name), value, name)
        self.assertTrue(self.field("Description"))
        depends = [d.strip() for d in self.field("Depends").split(",")]
        self.assertTrue(any(re.match(r"libsdl1\.2", d) for d in depends), depends)
        self.assertTrue(any(d.startswith("libc6") for d in depends), depends)
        self.assertIn("x11-utils", self.field("Recommends"))

    def test_installs_beside_either_sdl_library(self):
        # dpkg itself, on a database of its own: a system with the classic SDL 1.2 or with the
        # compatibility library takes the package as it is (apt would otherwise remove the
        # one it has for the other); one with neither does not.
        fake = {"libsdl1.2debian": ("1.2.15+dfsg2-8", None),
                "libsdl1.2-compat-shim": ("1.2.60-1", "libsdl1.2debian (= 1.2.15-1)")}
        others = set()
        for clause in self.field("Depends").split(","):
            names = [re.match(r"\s*([^\s(]+)", alt).group(1) for alt in clause.split("|")]
            if not any(n in fake for n in names):
                others.add(names[0])
        for have, ok in ((["libsdl1.2debian"], True), (["libsdl1.2-compat-shim"], True), ([], False)):
            with self.subTest(installed=have):
                db = tempfile.mkdtemp(prefix="dpkg-", dir=self.out)
                admin, root = os.path.join(db, "admin"), os.path.join(db, "root")
                for d in (os.path.join(admin, "info"), os.path.join(admin, "updates"), root):
                    os.makedirs(d)
                open(os.path.join(admin, "available"), "w").close()
                entries = []
                for name in sorted(others) + have:
                    # Every other dependency at a version above any real one (an epoch
                    # beats the epochs of real versions such as zlib1g's 1:1.2.13).
                    version, provides = fake.get(name, ("99:99", None))
                    entry = ("Package: %s\nStatus: install ok installed\nPriority: optional\nSection: libs\n"
                             "Maintainer: test <test@localhost>\nArchitecture: %s\nVersion: %s\n"
                             % (name, self.field("Architecture"), version))
                    if provides:
                        entry += "Provides: %s\n" % provides
                    entries.append(entry + "Description: stand-in\n stand-in\n")
                    open(os.path.join(admin, "info", name + ".list"), "w").close()
                with open(os.path.join(admin, "status"), "w") as f:
                    f.write("\n".join(entries))
                result = subprocess.run(["dpkg", "--root=" + root, "--admindir=" + admin, "--force-not-root",
                                         "--force-script-chrootless", "--log=/dev/null", "-i", self.deb],
                                        capture_output=True, text=True, timeout=120)
                self.assertEqual(result.returncode == 0, ok, result.stdout + result.stderr)

    def test_the_licence_is_the_gpl_3_or_later_everywhere(self):
        with open(os.path.join(self.root, "usr/share/doc/vorteling/copyright")) as f:
            copyright_ = f.read()
        self.assertNotIn("All rights reserved", copyright_)
        # DEP-5: the files' paragraph names the licence, a stand-alone paragraph holds its text.
        self.assertEqual(re.findall(r"^License: (.*)$", copyright_, re.M), ["GPL-3+", "GPL-3+"])
        self.assertIn("/usr/share/common-licenses/GPL-3", copyright_)
        with open(os.path.join(self.root, "usr/share/metainfo/org.vorteling.vorteling.metainfo.xml")) as f:
            self.assertIn("<project_license>GPL-3.0-or-later</project_license>", f.read())
        source = os.path.join(os.path.dirname(__file__), "..", "..")
        with open(os.path.join(source, "LICENSE"), "rb") as f:
            licence = f.read()
        self.assertIn(b"GNU GENERAL PUBLIC LICENSE\n                       Version 3, 29 June 2007", licence)
        if os.path.exists("/usr/share/common-licenses/GPL-3"):
            with open("/usr/share/common-licenses/GPL-3", "rb") as f:
                self.assertEqual(licence, f.read())
        with open(os.path.join(source, "README.md")) as f:
            self.assertIn("GNU\nGeneral Public License as published by the Free Software Foundation, either version 3", f.read())

    def test_texts_name_gamepads_and_the_network(self):
        summaries = [self.field("Description").splitlines()[0]]
        with open(os.path.join(self.root, "usr/share/applications/vorteling.desktop")) as f:
            entry = f.read()
        summaries.append(re.search(r"^Comment=(.*)$", entry, re.M).group(1))
        with open(os.path.join(self.root, "usr/share/metainfo/org.vorteling.vorteling.metainfo.xml")) as f:
            metainfo = f.read()
        summaries.append(re.search(r"<summary>(.*)</summary>", metainfo).group(1))
        for text in summaries + [self.field("Description")]:
            self.assertNotIn("one keyboard", text)
        for control in ("keyboard", "gamepad"):
            self.assertIn("<control>%s</control>" % control, metainfo)
        self.assertIn("<content_rating type=\"oars-1.1\">", metainfo)
        for word in ("gamepad", "network"):
            self.assertIn("<keyword>%s</keyword>" % word, metainfo)
            self.assertIn(word, entry.split("Keywords=")[1])

    def test_file_list(self):
        listing = {}
        for line in run("dpkg-deb", "-c", self.deb).splitlines():
            parts = line.split(None, 5)
            listing[parts[5]] = parts[0]
        files = FILES + ["./usr/share/icons/hicolor/%dx%d/apps/vorteling.png" % (s, s) for s in ICON_SIZES]
        for path in files:
            self.assertIn(path, listing)
        for path in PROGRAMS:
            self.assertEqual(listing[path], "-rwxr-xr-x", path)
        # The launcher and the game are the only programs: no test or tool binaries, and
        # no second launcher in /usr/bin.
        programs = sorted(p for p, mode in listing.items() if mode[0] == "-" and "x" in mode)
        self.assertEqual(programs, PROGRAMS)
        self.assertNotIn("./usr/bin/", listing)

    @unittest.skipIf(shutil.which("lintian") is None, "lintian is not installed")
    def test_lintian_finds_no_errors(self):
        # Errors fail the test; anything less is shown in the test's output.
        result = subprocess.run(["lintian", "--fail-on", "error", "--display-info", self.deb],
                                capture_output=True, text=True, timeout=300)
        hints = [line for line in result.stdout.splitlines() if re.match(r"[EWIPX]: ", line)]
        for line in hints:
            print(line, file=sys.stderr)
        self.assertEqual([line for line in hints if line.startswith("E: ")], [])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    @unittest.skipIf(shutil.which("appstreamcli") is None, "appstreamcli is not installed")
    def test_metainfo_validates(self):
        path = os.path.join(self.root, "usr/share/metainfo/org.vorteling.vorteling.metainfo.xml")
        result = subprocess.run(["appstreamcli", "validate", "--no-net", "--pedantic", path],
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotIn("pedantic:", result.stdout)
        with open(path) as f:
            self.assertIn("<launchable type=\"desktop-id\">vorteling.desktop</launchable>", f.read())

    @unittest.skipIf(shutil.which("man") is None, "man is not installed")
    def test_man_page_renders_without_warnings(self):
        path = os.path.join(self.root, "usr/share/man/man6/vorteling.6.gz")
        with open(path, "rb") as f:
            header = f.read(10)
        self.assertEqual(header[3:8], bytes(5), "the gzip header keeps a name or a time")  # gzip -n
        result = subprocess.run(["man", "--warnings", "-l", "-Tutf8", path], capture_output=True,
                                env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8"), timeout=60)
        text = re.sub(".\b", "", result.stdout.decode("utf-8", "replace"))  # no bold or underline
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr.decode(), "")
        for words in ("vorteling", "right Ctrl", "keypad 0", "config", "XDG_DATA_HOME", "Alt+F4"):
            self.assertIn(words, text)

    def test_desktop_entry_validates(self):
        path = os.path.join(self.root, "usr/share/applications/vorteling.desktop")
        result = subprocess.run(["desktop-file-validate", path], capture_output=True, text=True, timeout=30)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout + result.stderr, "")
        with open(path) as f:
            entry = f.read()
        for line in ("Exec=vorteling", "Icon=vorteling", "Type=Application"):
            self.assertIn(line + "\n", entry)

    def test_icons_are_rgba_pngs_with_a_transparent_background(self):
        for size in ICON_SIZES:
            with self.subTest(size=size):
                path = os.path.join(self.root, "usr/share/icons/hicolor/%dx%d/apps/vorteling.png" % (size, size))
                width, height, kind, pixels = read_png(path)
                self.assertEqual((width, height, kind), (size, size, 6))
                alpha = [pixels[y][x * 4 + 3] for y in range(height) for x in range(width)]
                self.assertEqual(alpha[0], 0)  # a corner lies outside the bomb
                self.assertGreater(alpha.count(255), size * size // 4)
                self.assertEqual(set(alpha), {0, 255})

    def test_launcher_finds_the_game_from_its_own_place(self):
        launcher = os.path.join(self.root, "usr/games/vorteling")
        run("sh", "-n", launcher)
        with open(launcher) as f:
            text = f.read()
        self.assertNotIn("@", text.replace("$@", ""))
        self.assertIn("../libexec/vorteling", text)
        self.assertIn("../share/vorteling", text)

    def test_package_and_local_install_side_by_side(self):
        # One user with the package (played from its unpacked tree) and an install of their
        # own under ~/.local: both start, share the user's settings, and neither one's files
        # are changed by the other's runs.
        home = os.path.join(self.out, "home")
        local = os.path.join(home, ".local")
        os.makedirs(home)
        run("cmake", "--install", BUILD_DIR, "--prefix", local)
        launchers = {"package": os.path.join(self.root, "usr/games/vorteling"),
                     "local": os.path.join(local, "bin/vorteling")}
        data = {"package": os.path.join(self.root, "usr/share/vorteling"),
                "local": os.path.join(local, "share/vorteling")}
        folder = os.path.join(local, "share/vorteling/user")
        for which in ("local", "package", "local"):
            with self.subTest(launcher=which):
                game = Command([launchers[which]], env=dict(CLEAN_ENV, HOME=home))
                self.addCleanup(game.stop)
                game.wait_painted()
                game.key("alt+F4")
                self.assertEqual(game.wait_exit(), 0, game.stdout())
                self.assertEqual(os.path.getsize(os.path.join(folder, "config")), CONFIG_SIZE)
                self.assertEqual(os.path.realpath(os.path.join(folder, "gfx/font.bmp")),
                                 os.path.join(os.path.realpath(data[which]), "gfx/font.bmp"))
                for tree in data.values():
                    self.assertFalse(os.path.islink(os.path.join(tree, "gfx/font.bmp")))
                    self.assertEqual(sorted(os.listdir(os.path.join(tree, "sfx"))),
                                     sorted(os.listdir(os.path.join(BUILD_DIR, "game/sfx"))))


def read_png(path):
    """(width, height, colour type, rows of bytes) of a PNG with 8-bit channels and no filters,
    checking every chunk's CRC on the way."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise AssertionError("%s: not a PNG" % path)
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, = struct.unpack_from(">I", data, pos)
        tag, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        crc, = struct.unpack_from(">I", data, pos + 8 + length)
        if zlib.crc32(tag + body) != crc:
            raise AssertionError("%s: bad CRC in %s" % (path, tag))
        if tag == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif tag == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, kind = header[:4]
    raw = zlib.decompress(idat)  # checks the Adler-32 too
    channels = {2: 3, 6: 4}[kind]
    stride = 1 + width * channels
    if depth != 8 or len(raw) != height * stride:
        raise AssertionError("%s: unexpected layout" % path)
    rows = []
    for y in range(height):
        line = raw[y * stride:(y + 1) * stride]
        if line[0] != 0:
            raise AssertionError("%s: filtered row" % path)
        rows.append(line[1:])
    return width, height, kind, rows


if __name__ == "__main__":
    BUILD_DIR = os.path.dirname(game_dir_from_argv())
    unittest.main(verbosity=2)
