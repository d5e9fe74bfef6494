"""End-to-end harness: the real game binary in a real X window.

Each Game starts its own Xvfb on a free display (Xvfb picks it with
-displayfd), copies the built game folder into a fresh temporary folder so
that every run starts without a "config" of its own, starts the binary there,
and drives it with real key presses through xdotool. Everything that waits
polls with a deadline.
"""

import os
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

from Xlib import X, display as xdisplay, error as xerror, protocol


# Every game a test starts looks for network games on this machine alone and reaches loopback
# addresses only: nothing it sends may leave the machine.
LOOPBACK_ONLY = {"VORTELING_DISCOVERY": "127.0.0.1", "VORTELING_NET_LOOPBACK_ONLY": "1"}


def wait_until(predicate, timeout=10.0, interval=0.05, what="condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(interval)


class Xserver:
    def __init__(self, screen="800x600x24", args=()):
        read_fd, write_fd = os.pipe()
        # What Xvfb says goes to a file of its own, shown when it fails to start.
        self.log = tempfile.TemporaryFile()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", screen, "-nolisten", "tcp", *args],
            pass_fds=(write_fd,), stdout=self.log, stderr=self.log)
        os.close(write_fd)
        number = b""
        deadline = time.monotonic() + 20
        try:
            while not number.endswith(b"\n"):
                if time.monotonic() > deadline:
                    raise AssertionError("Xvfb did not start within 20 s" + self.said())
                ready, _, _ = select.select([read_fd], [], [], 0.5)
                if not ready:
                    continue
                chunk = os.read(read_fd, 16)
                if not chunk:
                    try:
                        self.proc.wait(5)
                    except subprocess.TimeoutExpired:
                        pass
                    raise AssertionError("Xvfb exited at start (exit code %s)%s" % (self.proc.poll(), self.said()))
                number += chunk
        except AssertionError:
            self.stop()
            raise
        finally:
            os.close(read_fd)
        self.name = ":" + number.decode().strip()

    def said(self):
        """Xvfb's own words so far, for a failure message."""
        self.log.seek(0)
        text = self.log.read().decode("latin-1", "replace").strip()
        return ":\n" + text[-2000:] if text else " (it printed nothing)"

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()


class Game:
    """One run of the game in its own X server and its own copy of the game folder."""

    def __init__(self, game_dir, remove=(), audio="dummy", config=None, prepare=None, folder=None,
                 wrapper=(), env=None, screen="800x600x24"):
        """prepare(folder) runs before the start; folder= runs a second game in the folder of
        another (nothing is copied); wrapper is a command line put in front of the game's, or a
        function of the folder that gives one; env adds variables; screen sizes the X server."""
        self.xserver = Xserver(screen)
        self.shared_folder = folder is not None
        self.folder = folder or tempfile.mkdtemp(prefix="vorteling-e2e-")
        for name in () if self.shared_folder else ("vorteling", "gfx", "sfx"):
            src = os.path.join(game_dir, name)
            dst = os.path.join(self.folder, name)
            if os.path.isdir(src):
                shutil.copytree(src, dst)
            else:
                shutil.copy2(src, dst)
        for rel in remove:
            os.remove(os.path.join(self.folder, rel))
        if config is not None:
            with open(self.config_path, "wb") as f:
                f.write(config)
        if prepare:
            prepare(self.folder)
        if callable(wrapper):
            wrapper = wrapper(self.folder)
        # The X11 driver by name: were the connection to fail, the display library would
        # otherwise fall back to an invisible off-screen driver and the game would run unseen.
        self.env = dict(os.environ, DISPLAY=self.xserver.name, SDL_AUDIODRIVER=audio,
                        SDL_VIDEODRIVER="x11", **LOOPBACK_ONLY)
        self.audio_file = os.path.join(self.folder, "audio.raw")
        if audio == "disk":
            self.env["SDL_DISKAUDIOFILE"] = self.audio_file
            self.env["SDL_DISKAUDIODELAY"] = "10"
        self.env.update(env or {})
        suffix = "-2" if self.shared_folder else ""
        self.stdout_path = os.path.join(self.folder, "stdout%s.txt" % suffix)
        self._stdout = open(self.stdout_path, "wb")
        self.stderr_path = os.path.join(self.folder, "stderr%s.txt" % suffix)
        self._stderr = open(self.stderr_path, "wb")
        self.proc = subprocess.Popen([*wrapper, os.path.join(self.folder, "vorteling")], cwd=self.folder,
                                     env=self.env, stdout=self._stdout, stderr=self._stderr)
        self.window = None
        self._x = None

    @property
    def config_path(self):
        return os.path.join(self.folder, "config")

    # ----- X helpers -----
    def xdo(self, *args, check=True):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True,
                              check=check, timeout=30)

    def find_window(self, timeout=30):
        def search():
            if self.proc.poll() is not None:
                raise AssertionError("game exited with %s before its window appeared" % self.proc.returncode)
            r = self.xdo("search", "--name", "^Vorteling$", check=False)
            ids = r.stdout.split()
            return ids[0] if ids else None
        try:
            self.window = wait_until(search, timeout, what="the Vorteling window")
        except AssertionError:
            raise AssertionError("timed out waiting for the Vorteling window\n" + self.diagnose())
        self.xdo("windowfocus", "--sync", self.window, check=False)
        return self.window

    def diagnose(self):
        """What the game process and the X server show, for a failure message."""
        lines = ["game pid %d, running: %s" % (self.proc.pid, self.proc.poll() is None)]
        task_dir = "/proc/%d/task" % self.proc.pid
        try:
            for tid in sorted(os.listdir(task_dir)):
                with open(os.path.join(task_dir, tid, "stat")) as f:
                    fields = f.read().split(") ", 1)[1].split()
                with open(os.path.join(task_dir, tid, "wchan")) as f:
                    wchan = f.read().strip()
                lines.append("  thread %s state %s wchan %s" % (tid, fields[0], wchan))
        except OSError as e:
            lines.append("  no thread list: %s" % e)
        names = self.xdo("search", "--name", ".", check=False).stdout.split()
        lines.append("X windows with a name: %d" % len(names))
        lines.append("stdout: " + self.stdout()[-300:])
        if hasattr(self, "_stderr"):
            self._stderr.flush()
            with open(self.stderr_path, "rb") as f:
                lines.append("stderr: " + f.read().decode("latin-1")[-600:])
        return "\n".join(lines)

    def geometry(self):
        out = self.xdo("getwindowgeometry", "--shell", self.window).stdout
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values["WIDTH"]), int(values["HEIGHT"])

    def key(self, *keys, delay=30):
        self.xdo("windowfocus", self.window, check=False)
        self.xdo("key", "--delay", str(delay), *keys)

    def key_down(self, key):
        self.xdo("windowfocus", self.window, check=False)
        self.xdo("keydown", key)

    def key_up(self, key):
        self.xdo("keyup", key)

    def hold(self, *keys):
        """Presses keys and keeps them down until release()."""
        self.xdo("windowfocus", self.window, check=False)
        self.xdo("keydown", *keys)

    def release(self, *keys):
        self.xdo("keyup", *keys)

    def press(self, key, seconds=0.1):
        """Holds a key for a moment: for keys the game reads from its key state during its ticks
        (the players' keys, F2), which a quick tap can miss between two frames."""
        self.hold(key)
        time.sleep(seconds)
        self.release(key)

    def key_with(self, modifier, key, pause=0.08):
        """Taps key while modifier is held, with pauses so that the game sees the modifier in
        its key state in the frame that handles the key."""
        self.hold(modifier)
        time.sleep(pause)
        self.key(key)
        time.sleep(pause)
        self.release(modifier)

    def close_window(self):
        """Asks the window to close the way a window manager would (WM_DELETE_WINDOW)."""
        d = xdisplay.Display(self.xserver.name)
        win = d.create_resource_object("window", int(self.window))
        wm_protocols = d.intern_atom("WM_PROTOCOLS")
        wm_delete = d.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=win, client_type=wm_protocols,
                                             data=(32, [wm_delete, X.CurrentTime, 0, 0, 0]))
        win.send_event(event, event_mask=X.NoEventMask)
        d.flush()
        d.close()

    def close_until_exit(self, timeout=15):
        """Closes the window and waits for the exit code. A close request sent
        while the window is still settling can be lost in the display layer,
        as a person's first click can be; it is asked again every second."""
        def closed():
            if self.proc.poll() is None:
                try:
                    self.close_window()
                except (xerror.ConnectionClosedError, xerror.DisplayError):
                    # The game let go of the display and is still on its way
                    # out: the X server, its last client gone, is resetting and
                    # turns new connections away for that moment.
                    pass
            return self.proc.poll() is not None or None
        wait_until(closed, timeout, 1.0, "the game to quit on closing its window")
        return self.wait_exit()

    def screenshot(self, path=None):
        """The window's pixels as (width, height, bytes rgb). Optionally saved as PNG."""
        d = xdisplay.Display(self.xserver.name)
        win = d.create_resource_object("window", int(self.window))
        g = win.get_geometry()
        img = win.get_image(0, 0, g.width, g.height, X.ZPixmap, 0xFFFFFFFF)
        taken_at = time.monotonic()
        d.close()
        raw = img.data
        if isinstance(raw, str):
            raw = raw.encode("latin-1")
        rgb = bytearray(g.width * g.height * 3)
        # 32-bit ZPixmap, little-endian BGRX
        rgb[0::3] = raw[2::4]
        rgb[1::3] = raw[1::4]
        rgb[2::3] = raw[0::4]
        shot = Screenshot(g.width, g.height, bytes(rgb))
        shot.taken_at = taken_at
        if path:
            shot.save_png(path)
        return shot

    # ----- process helpers -----
    def wait_exit(self, timeout=15):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("game did not exit")

    def stdout(self):
        self._stdout.flush()
        with open(self.stdout_path, "rb") as f:
            return f.read().decode("latin-1")

    def config_bytes(self):
        with open(self.config_path, "rb") as f:
            return f.read()

    def wait_shot(self, predicate, timeout=10.0, what="the screen", interval=0.03):
        """Takes screenshots until predicate(shot) holds; returns that screenshot."""
        def probe():
            if self.proc.poll() is not None:
                raise AssertionError("game exited with %s while waiting for %s" % (self.proc.returncode, what))
            try:
                shot = self.screenshot()
            except xerror.XError:
                return None  # a window manager reframing the window in that moment
            return shot if predicate(shot) else None
        shot = wait_until(probe, timeout, interval, what)
        self.keep_shot(shot, what)
        return shot

    def keep_shot(self, shot, what):
        """With VORTELING_E2E_SHOTS set to a folder, saves the screenshots the test waited for."""
        folder = os.environ.get("VORTELING_E2E_SHOTS")
        if folder:
            os.makedirs(folder, exist_ok=True)
            self._shots = getattr(self, "_shots", 0) + 1
            name = "".join(c if c.isalnum() else "_" for c in what)[:40]
            shot.save_png(os.path.join(folder, "%s-%s-%02d-%s.png" % (
                os.path.basename(sys.argv[0]).split(".")[0], os.path.basename(self.folder), self._shots, name)))

    def audio_size(self):
        """Bytes the disk audio driver has written so far (audio="disk")."""
        try:
            return os.path.getsize(self.audio_file)
        except OSError:
            return 0

    def audio_samples(self, start=0, end=None):
        """Signed 16-bit little-endian samples of the disk audio file between two byte offsets."""
        import array
        with open(self.audio_file, "rb") as f:
            f.seek(start)
            data = f.read() if end is None else f.read(max(0, end - start))
        data = data[:len(data) // 2 * 2]
        samples = array.array("h")
        samples.frombytes(data)
        if sys.byteorder != "little":
            samples.byteswap()
        return samples

    @property
    def text_colours(self):
        """The bitmap font's own colours (outline and fill), as drawn on screen."""
        if not hasattr(self, "_text_colours"):
            colours = [c for c in self.palette("font.bmp", 6) if c not in ((255, 255, 255), (0, 0, 0))]
            self._text_colours = colours[:3]
        return self._text_colours

    def text_pixels(self, shot, box=None):
        return shot.count_any(self.text_colours, box)

    def text_mask(self, shot, box):
        return shot.mask(self.text_colours, box)

    def wait_painted(self, timeout=30):
        """Finds the window and waits until the game has painted it."""
        self.find_window(timeout)
        return self.wait_shot(lambda s: len(set(s.rgb[::997])) > 8, timeout, "a painted window")

    def cursor_on(self, shot, index):
        """Whether the menu's selection bar marks row index."""
        return shot.count_any(self.palette("select.bmp"), cursor_box(index)) > 30

    def play_from_main_menu(self):
        """From the main menu on "Nowa gra": the options page, "Graj" and the match, with player 1
        (red) in its corner."""
        self.key("Return")
        self.wait_shot(lambda s: self.text_pixels(s, label_box(16, 4)) > 40, what="the options page")
        self.key("Up")
        self.wait_shot(lambda s: self.cursor_on(s, 17), what="the cursor on Graj")
        self.key("Return")
        return self.wait_shot(lambda s: self.text_pixels(s) == 0 and s.bbox(PLAYER_COLOURS[0], (0, 0, 96, 96)),
                              what="the match")

    def logo_pixels(self, shot):
        return shot.count_any(self.palette("logo.bmp", 2), (0, 0, 288, 64))

    def palette(self, name, count=3):
        """The most used colours of one of this run's bitmaps (gfx/<name>)."""
        return bmp_palette(os.path.join(self.folder, "gfx", name), count)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self._stdout.close()
        if hasattr(self, "_stderr"):
            self._stderr.close()
        self.xserver.stop()
        if os.environ.get("VORTELING_KEEP_E2E"):
            print("kept", self.folder)
        elif not getattr(self, "shared_folder", False):
            shutil.rmtree(self.folder, ignore_errors=True)


class Command(Game):
    """Any command that opens the game's window (the installed launcher, say), in its own X
    server of the given screen size, driven like a Game. env adds variables to the test's
    own (a value of None removes one); standard output goes to a temporary folder."""

    def __init__(self, argv, env=None, cwd=None, screen="800x600x24", audio="dummy"):
        self.xserver = Xserver(screen)
        self.folder = tempfile.mkdtemp(prefix="vorteling-e2e-")
        # The X11 driver by name: were the connection to fail, the display library would
        # otherwise fall back to an invisible off-screen driver and the game would run unseen.
        self.env = dict(os.environ, DISPLAY=self.xserver.name, SDL_AUDIODRIVER=audio,
                        SDL_VIDEODRIVER="x11", **LOOPBACK_ONLY)
        for name, value in (env or {}).items():
            if value is None:
                self.env.pop(name, None)
            else:
                self.env[name] = value
        self.stdout_path = os.path.join(self.folder, "stdout.txt")
        self._stdout = open(self.stdout_path, "wb")
        self.proc = subprocess.Popen(argv, cwd=cwd or self.folder, env=self.env,
                                     stdout=self._stdout, stderr=subprocess.STDOUT)
        self.window = None
        self._x = None


class Screenshot:
    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def find(self, colour, box=None):
        """All (x, y) with exactly this colour, inside box = (x0, y0, x1, y1)."""
        x0, y0, x1, y1 = box or (0, 0, self.width, self.height)
        hits = []
        for y in range(y0, y1):
            row = (y * self.width) * 3
            for x in range(x0, x1):
                i = row + x * 3
                if self.rgb[i] == colour[0] and self.rgb[i + 1] == colour[1] and self.rgb[i + 2] == colour[2]:
                    hits.append((x, y))
        return hits

    def count(self, colour, box=None):
        return len(self.find(colour, box))

    def positions(self, colours, box=None):
        """All (x, y) whose colour is one of colours, inside box; fast when they are few."""
        x0, y0, x1, y1 = box or (0, 0, self.width, self.height)
        x0, y0 = max(0, x0), max(0, y0)
        x1, y1 = min(self.width, x1), min(self.height, y1)
        patterns = [bytes(c) for c in colours]
        hits = []
        rgb = self.rgb
        for y in range(y0, y1):
            start = (y * self.width + x0) * 3
            end = (y * self.width + x1) * 3
            for pattern in patterns:
                i = rgb.find(pattern, start, end)
                while i != -1:
                    if (i - start) % 3 == 0:
                        hits.append(((i - start) // 3 + x0, y))
                        i = rgb.find(pattern, i + 3, end)
                    else:
                        i = rgb.find(pattern, i + 1, end)
        return hits

    def count_any(self, colours, box=None):
        return len(self.positions(colours, box))

    def bbox(self, colours, box=None):
        """(x0, y0, x1, y1) around the pixels of these colours (inclusive), or None."""
        hits = self.positions(colours, box)
        if not hits:
            return None
        xs = [p[0] for p in hits]
        ys = [p[1] for p in hits]
        return min(xs), min(ys), max(xs), max(ys)

    def mask(self, colours, box):
        """Where each of colours lies inside box, relative to the box's corner: compares two
        renderings of the same text or sprite drawn over different backgrounds."""
        found = set()
        for index, colour in enumerate(colours):
            found.update((x - box[0], y - box[1], index) for x, y in self.positions([colour], box))
        return frozenset(found)

    def differs(self, other, box=None):
        x0, y0, x1, y1 = box or (0, 0, self.width, self.height)
        changed = 0
        for y in range(y0, y1):
            a = self.rgb[(y * self.width + x0) * 3:(y * self.width + x1) * 3]
            b = other.rgb[(y * self.width + x0) * 3:(y * self.width + x1) * 3]
            if a != b:
                changed += sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3])
        return changed

    def save_png(self, path):
        import struct
        import zlib
        rows = b"".join(b"\x00" + self.rgb[y * self.width * 3:(y + 1) * self.width * 3]
                        for y in range(self.height))
        def chunk(tag, data):
            return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
        png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(png)


# The 35 values of the original 140 bytes, then the CPU level (0 "klasyczny", 1 "sprytny") and
# the sound switch (1 on, 0 off).
CONFIG_SIZE = 148
DEFAULT_CONFIG_INTS = [276, 275, 273, 274, 305, 97, 100, 119, 115, 102, 106, 108, 105, 107, 104,
                       260, 262, 264, 261, 256, 1, 1, 80, 1, 10, 100, 400, 150, 500, 200, 4, 3, 2, 0, 0, 0, 1]


def bmp_palette(path, count=3):
    """The most used colours of a 24- or 32-bit Windows bitmap, magenta (the colour key) left out."""
    import collections
    import struct
    with open(path, "rb") as f:
        data = f.read()
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    bpp = struct.unpack_from("<H", data, 28)[0]
    if bpp not in (24, 32):
        raise AssertionError("%s: %d bits per pixel" % (path, bpp))
    step = bpp // 8
    stride = (width * step + 3) & ~3
    counts = collections.Counter()
    for y in range(abs(height)):
        row = offset + y * stride
        for x in range(width):
            i = row + x * step
            counts[(data[i + 2], data[i + 1], data[i])] += 1
    counts.pop((255, 0, 255), None)
    return [colour for colour, _ in counts.most_common(count)]


# Menu layout: label i of a page and its value line share the row at y = 10 + 26 i.
ROW_HEIGHT = 26
OPTIONS_VALUE_X = 334
KEYS_VALUE_X = 190


MAIN_MENU_BOX = (7, 10, 236, 140)  # the five items of the main menu


def label_box(index, chars=17):
    return (10, 10 + ROW_HEIGHT * index, 10 + 18 * chars, 10 + ROW_HEIGHT * (index + 1))


def value_box(x, index, chars=10):
    return (x, 10 + ROW_HEIGHT * index, x + 18 * chars, 10 + ROW_HEIGHT * (index + 1))


def cursor_box(index):
    """Where the selection bar of row index starts (its first character cell)."""
    return (7, 10 + ROW_HEIGHT * index, 25, 10 + ROW_HEIGHT * (index + 1))


# The recoloured body shades of players 1 to 4, light to dark.
PLAYER_COLOURS = [
    [(255, 0, 0), (235, 0, 0), (215, 0, 0)],
    [(0, 255, 0), (0, 235, 0), (0, 215, 0)],
    [(0, 0, 255), (0, 0, 235), (0, 0, 215)],
    [(250, 250, 0), (230, 230, 0), (210, 210, 0)],
]


def config_ints(data):
    import struct
    return list(struct.unpack("<%di" % (len(data) // 4), data))


def game_dir_from_argv():
    if len(sys.argv) > 1 and os.path.isdir(sys.argv[1]):
        folder = sys.argv.pop(1)
    else:
        folder = os.environ.get("VORTELING_GAME_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build", "game"))
    return os.path.abspath(folder)


# Starts openbox on the test's display, waits (at most 10 s) until it has taken the screen, then
# runs the game in its place.
WINDOW_MANAGER_FIRST = [
    "sh", "-c",
    'openbox --sm-disable >/dev/null 2>&1 & i=0; '
    'while [ $i -lt 100 ] && ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do '
    'sleep 0.1; i=$((i + 1)); done; exec "$@"',
    "sh"]


class GameTestCase(unittest.TestCase):
    game_dir = None

    def start(self, **kw):
        game = Game(self.game_dir, **kw)
        self.addCleanup(game.stop)
        return game



# ----- kept matches (replays/) -----
def kept_matches(folder):
    """The kept matches of a game's folder, oldest first."""
    path = os.path.join(folder, "replays")
    return sorted(os.path.join(path, n) for n in os.listdir(path) if n.endswith(".vrep")) if os.path.isdir(path) else []


def read_replay(path):
    """A kept match as (header bytes, chunks); a chunk is [first tick, ticks, hash after them, the
    round ends' bytes, the frames, 5 bytes a tick]. A chunk cut short at the end is left out."""
    import zlib
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"VORTREP\x1a", path
    at = 10
    at += 1 + data[at]                  # the game's version
    at += 8 + 8 + 4                     # start time, generator, slots
    for _ in range(2):                  # settings, facts
        (n,) = struct.unpack_from("<H", data, at)
        at += 2 + 4 * n
    at += 4                             # the header's checksum
    header, chunks = data[:at], []
    while at + 17 <= len(data):
        tag, first, count, ends, size, end_hash = struct.unpack_from("<BIBBHQ", data, at)
        if at + 17 + 9 * ends + size > len(data):
            break
        at += 17
        round_ends = data[at:at + 9 * ends]
        at += 9 * ends
        chunks.append([first, count, end_hash, round_ends, bytearray(zlib.decompress(data[at:at + size]))])
        at += size
    return header, chunks


def write_replay(path, header, chunks):
    import zlib
    out = bytearray(header)
    for first, count, end_hash, round_ends, frames in chunks:
        packed = zlib.compress(bytes(frames), 9)
        out += struct.pack("<BIBBHQ", ord("C"), first, count, len(round_ends) // 9, len(packed), end_hash)
        out += round_ends + packed
    with open(path, "wb") as f:
        f.write(bytes(out))


def check_replay(game_dir, path):
    """vorteling --replay PATH --check, with no display."""
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    return subprocess.run([os.path.join(game_dir, "vorteling"), "--replay", path, "--check"],
                          cwd=game_dir, env=env, capture_output=True, text=True, timeout=120)


def main():
    GameTestCase.game_dir = game_dir_from_argv()
    unittest.main(verbosity=2)
