"""Network play on loopback: machines (game processes) under one X server play one match in
lockstep over 127.0.0.1, directly or through a small UDP proxy that loses, delays and reorders
packets. Every wait polls with a deadline; every process and the proxy stop by themselves."""

import heapq
import os
import random
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import (DEFAULT_CONFIG_INTS, LOOPBACK_ONLY, MAIN_MENU_BOX, PLAYER_COLOURS, Game,  # noqa: E402
                     GameTestCase, Xserver, check_replay, kept_matches, label_box, main, read_replay,
                     wait_until)

GREEN = PLAYER_COLOURS[1]
WINDOW_W, WINDOW_H = 640, 480


def free_port():
    """A UDP port on 127.0.0.1 that nobody holds at this moment."""
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


# How a joiner behind the lossy proxy learns that the host quit: its goodbye, or, when the last
# packets stay lost for longer than the host waits for them, the silence of the line.
HOST_GONE = r"Gospodarz zakonczyl gre|Utracono polaczenie z gospodarzem"


# The network page's rows: its items, then what it shows below them.
PAGE_JOIN, PAGE_PORT, PAGE_PLAYERS, PAGE_PASSWORD, PAGE_PLAY = 2, 3, 4, 5, 6
PAGE_INFO_ROW = 8


def address_keys(text):
    """xdotool's names of the keys that type text."""
    names = {":": "colon", ".": "period", "-": "minus", "_": "underscore"}
    return [names.get(c, c) for c in text]


def row_box(row, chars=34):
    return (10, 10 + 26 * row, 10 + 18 * chars, 10 + 26 * (row + 1))


def config_bytes(**changes):
    """The default "config" with some numeric settings changed (by position after the keys)."""
    ints = list(DEFAULT_CONFIG_INTS)
    names = ["bombCount", "bombPower", "fuseTicks", "moveSpeed", "lives", "bonusChance", "autofireTicks",
             "ghostModeTicks", "noBombsTicks", "keySwapTicks", "playerCount", "cpuPlayerCount", "tileSet",
             "playerSet", "bonusSet", "cpuLevel"]
    for name, value in changes.items():
        ints[20 + names.index(name)] = value
    return struct.pack("<%di" % len(ints), *ints)


class SharedX:
    """An X server several machines share; stopped by the test, not by a machine."""

    def __init__(self):
        self.server = Xserver("1940x980x24")
        self.name = self.server.name

    def stop(self):
        pass


class Machine(Game):
    """One game process with its own folder and arguments, in a shared X server."""

    def __init__(self, game_dir, xserver, args, place=0, remove=(), env=None, config=None, files=None):
        self.xserver = xserver
        self.folder = tempfile.mkdtemp(prefix="vorteling-net-")
        for name in ("vorteling", "gfx", "sfx"):
            src, dst = os.path.join(game_dir, name), os.path.join(self.folder, name)
            (shutil.copytree if os.path.isdir(src) else shutil.copy2)(src, dst)
        for rel in remove:
            os.remove(os.path.join(self.folder, rel))
        if config is not None:
            with open(self.config_path, "wb") as f:
                f.write(config)
        for name, data in (files or {}).items():
            with open(os.path.join(self.folder, name), "wb") as f:
                f.write(data)
        self.env = dict(os.environ, DISPLAY=xserver.name, SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="x11",
                        **LOOPBACK_ONLY)
        # Side by side (and a second row for machines 3 and 4), so that no window hides another.
        self.env["SDL_VIDEO_WINDOW_POS"] = "%d,%d" % ((place % 3) * (WINDOW_W + 10), (place // 3) * (WINDOW_H + 10))
        self.env.update(env or {})
        self.stdout_path = os.path.join(self.folder, "stdout.txt")
        self._stdout = open(self.stdout_path, "wb")
        self.stderr_path = os.path.join(self.folder, "stderr.txt")
        self._stderr = open(self.stderr_path, "wb")
        self.proc = subprocess.Popen([os.path.join(self.folder, "vorteling"), *args], cwd=self.folder,
                                     env=self.env, stdout=self._stdout, stderr=self._stderr)
        self.window = None
        self.place = place

    def find_window(self, timeout=30):
        def search():
            if self.proc.poll() is not None:
                raise AssertionError("machine exited with %s before its window appeared\n%s"
                                     % (self.proc.returncode, self.stdout()))
            ids = self.xdo("search", "--all", "--pid", str(self.proc.pid), "--name", "^Vorteling$",
                           check=False).stdout.split()
            return ids[0] if ids else None
        self.window = wait_until(search, timeout, what="the window of machine %d" % self.place)
        self.xdo("windowfocus", "--sync", self.window, check=False)
        return self.window

    def key(self, *keys, delay=30):
        # Two windows share the keyboard: the focus is moved, and waited for, before each batch.
        self.xdo("windowfocus", "--sync", self.window, check=False)
        self.xdo("key", "--delay", str(delay), *keys)

    def wake_menu(self):
        """Wakes the menu from its attract mode, pressing a key again should one get lost."""
        def awake():
            self.key("space")
            try:
                return self.wait_shot(lambda s: self.text_pixels(s, MAIN_MENU_BOX) > 300, timeout=2,
                                      what="the main menu")
            except AssertionError:
                return None
        wait_until(awake, 20, 0.1, "the main menu of machine %d" % self.place)

    def wait_output(self, pattern, timeout=20):
        def seen():
            m = re.search(pattern, self.stdout())
            if m:
                return m
            if self.proc.poll() is not None:
                raise AssertionError("machine %d exited waiting for %r:\n%s" % (self.place, pattern, self.stdout()))
            return None
        try:
            return wait_until(seen, timeout, 0.1, pattern)
        except AssertionError as e:
            raise AssertionError("%s\nmachine %d said:\n%s" % (e, self.place, self.stdout()))

    def round_ends(self):
        return re.findall(r"Koniec rundy w takcie (\d+), stan ([0-9a-f]+)", self.stdout())

    def kill(self):
        self.proc.kill()
        self.proc.wait(10)


class LossyProxy(threading.Thread):
    """UDP between 127.0.0.1:listen and the host's 127.0.0.1:target, each packet lost with
    probability `loss`, the others delayed by delay +- jitter ms each (so that they also
    overtake each other). Every client gets an upstream socket of its own. Stops at stop()
    or after `lifetime` seconds."""

    def __init__(self, target_port, loss=0.05, delay=0.050, jitter=0.020, lifetime=240, seed=7):
        super().__init__(daemon=True)
        self.target = ("127.0.0.1", target_port)
        self.loss, self.delay, self.jitter = loss, delay, jitter
        self.front = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.front.bind(("127.0.0.1", 0))
        self.port = self.front.getsockname()[1]
        self.upstream = {}   # client address -> socket towards the host
        self.clients = {}    # upstream socket -> client address
        self.queue = []      # (due, order, socket, data, address)
        self.order = 0
        self.random = random.Random(seed)
        self.deadline = time.monotonic() + lifetime
        self.running = True
        self.packets = self.lost = 0
        self.holding = False  # hold(): what goes towards the host waits until let go
        self.held = []
        self.lock = threading.Lock()

    def hold(self, on):
        with self.lock:
            self.holding = on
            held, self.held = self.held, []
        for args in held:
            self.schedule(*args)

    def schedule(self, sock, data, address):
        with self.lock:
            if self.holding and address == self.target:
                self.held.append((sock, data, address))
                return
        self.packets += 1
        if self.random.random() < self.loss:
            self.lost += 1
            return
        due = time.monotonic() + self.delay + self.random.uniform(-self.jitter, self.jitter)
        self.order += 1
        heapq.heappush(self.queue, (due, self.order, sock, data, address))

    def run(self):
        while self.running and time.monotonic() < self.deadline:
            now = time.monotonic()
            while self.queue and self.queue[0][0] <= now:
                _, _, sock, data, address = heapq.heappop(self.queue)
                try:
                    sock.sendto(data, address)
                except OSError:
                    pass
            wait = 0.005 if not self.queue else max(0.0, min(0.005, self.queue[0][0] - now))
            readable, _, _ = select.select([self.front, *self.clients], [], [], wait)
            for sock in readable:
                try:
                    data, address = sock.recvfrom(65536)
                except OSError:
                    continue
                if sock is self.front:
                    up = self.upstream.get(address)
                    if up is None:
                        up = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
                        up.bind(("127.0.0.1", 0))
                        self.upstream[address] = up
                        self.clients[up] = address
                    self.schedule(up, data, self.target)
                else:
                    self.schedule(self.front, data, self.clients[sock])
        for sock in [self.front, *self.clients]:
            sock.close()

    def stop(self):
        self.running = False
        self.join(5)


class NetTest(GameTestCase):
    def setUp(self):
        self.x = SharedX()
        self.addCleanup(self.x.server.stop)

    def machine(self, args, place, **kw):
        m = Machine(self.game_dir, self.x, [str(a) for a in args], place, **kw)
        self.addCleanup(m.stop)
        return m

    def proxy(self, port, **kw):
        p = LossyProxy(port, **kw)
        p.start()
        self.addCleanup(p.stop)
        return p

    def assert_same_rounds(self, machines, at_least):
        """Every machine ended the same rounds at the same ticks with the same state."""
        def enough():
            return all(len(m.round_ends()) >= at_least for m in machines)
        try:
            wait_until(enough, 150, 0.5, "%d round ends on every machine" % at_least)
        except AssertionError:
            raise AssertionError("\n".join("machine %d: %s" % (m.place, m.stdout()[-800:]) for m in machines))
        first = machines[0].round_ends()[:at_least]
        for m in machines[1:]:
            self.assertEqual(first, m.round_ends()[:at_least], "machine %d" % m.place)
        for m in machines:
            self.assertNotIn("Rozsynchronizowanie", m.stdout())

    def test_joiner_moves_its_player_on_both_screens_and_pause_shows_the_same_picture(self):
        port = free_port()
        host = self.machine(["--host", port, "--start-when", 2], 0, config=config_bytes(cpuPlayerCount=2))
        host.wait_output("Gra zalozona na porcie %d" % port)
        joiner = self.machine(["--join", "127.0.0.1:%d" % port], 1)
        for m in (host, joiner):
            # Loopback: no delay of a machine's own intents, or a little when the round trips
            # of a busy machine jitter.
            m.wait_output(r"Start gry: 2 komputery, 4 graczy, opoznienie [0-2] taktow")
            m.find_window()
        # The joiner's player is the green one, top right; it walks on the joiner's arrow keys
        # (whichever way the board lets it) and moves on both screens.
        # Below the wall row, where the joiner's own-figure mark stands over green for a while.
        start_box = (560, 32, 620, 80)
        starts = [m.wait_shot(lambda s: s.bbox(GREEN, start_box), what="green at its start").bbox(GREEN, start_box)
                  for m in (host, joiner)]
        self.assertEqual(starts[0], starts[1])

        def moved(m):
            return lambda s: s.bbox(GREEN, (384, 32, 640, 200)) not in (starts[0], None)
        deadline = time.monotonic() + 20
        for key in ["Left", "Down", "Left", "Down"] * 3:
            joiner.press(key, 0.4)
            if moved(joiner)(joiner.screenshot()) or time.monotonic() > deadline:
                break
        for m in (host, joiner):
            m.wait_shot(moved(m), timeout=10, what="green walking on machine %d" % m.place)
        # Pause from the joiner: both machines stop at the same tick and show the same picture.
        joiner.key("p")
        shots = {}

        pause_box = (250, 220, 390, 260)

        def identical():
            shots["host"], shots["joiner"] = host.screenshot(), joiner.screenshot()
            return (shots["host"].rgb == shots["joiner"].rgb
                    and host.text_pixels(shots["host"], pause_box) > 100)
        try:
            wait_until(identical, 20, 0.2, "both paused windows pixel-identical")
        finally:
            if shots:
                host.keep_shot(shots["host"], "paused host")
                joiner.keep_shot(shots["joiner"], "paused joiner")
        time.sleep(1.0)
        self.assertEqual(shots["host"].rgb, joiner.screenshot().rgb, "the pause holds")
        # Pause again from the host: both play on, in step.
        host.key("p")
        wait_until(lambda: host.screenshot().rgb != shots["host"].rgb, 10, 0.2, "the match going on")
        for m in (host, joiner):
            self.assertNotIn("Rozsynchronizowanie", m.stdout())
        # Escape on the joiner leaves the match: its player goes to the CPU on the host, which
        # plays on; the joiner is back in its menu.
        joiner.key("Escape")
        host.wait_output(r"Komputer 2 opuscil gre: jego graczy prowadzi CPU od taktu \d+")
        joiner.wait_shot(lambda s: joiner.text_pixels(s, MAIN_MENU_BOX) > 300, what="the joiner's menu")
        self.assertEqual(0, host.close_until_exit())
        self.assertEqual(0, joiner.close_until_exit())
        # The match had two CPU players by the host's settings; the joiner keeps its own three.
        self.assertEqual(struct.pack("<%di" % len(DEFAULT_CONFIG_INTS), *DEFAULT_CONFIG_INTS), joiner.config_bytes())

    def test_the_network_page_joins_by_a_typed_address_and_starts_the_match(self):
        port = free_port()
        host = self.machine(["--host", port], 0)
        host.wait_output("Gra zalozona na porcie %d" % port)
        joiner = self.machine([], 1)
        for m in (host, joiner):
            m.wait_painted()
            m.wake_menu()
            # "Gra sieciowa", the third item.
            m.key("Down", "Down")
            m.wait_shot(lambda s: m.cursor_on(s, 2), what="the cursor on Gra sieciowa")
            m.key("Return")
        # The joiner: "Dolacz", a host name with every character a name can have and a port,
        # which reaches the session whole (and is refused there: the tests reach numbers on
        # loopback only); then the address typed with a wrong digit taken back, Return.
        joiner.key("Down", "Down")
        joiner.wait_shot(lambda s: joiner.cursor_on(s, 2), what="the cursor on Dolacz")
        joiner.key("Return")
        name = "My-host_2.lan:9"
        joiner.key(*address_keys(name), "Return", delay=40)
        joiner.wait_output(re.escape("Zly adres: " + name))
        joiner.key("Return", *["BackSpace"] * len(name))
        address = "127.0.0.1:%d" % port
        keys = address_keys(address)
        joiner.key(*keys[:3], "9", "BackSpace", *keys[3:], delay=40)
        joiner.key("Return")
        host.wait_output(r"Dolaczyl komputer 2 \(127\.0\.0\.1\)")
        joiner.wait_output("Dolaczono do gry, czekam na start")
        # The host's page now offers "Graj", its last item.
        host.key("Up")
        host.wait_shot(lambda s: host.cursor_on(s, PAGE_PLAY), what="the cursor on Graj")
        host.key("Return")
        for m in (host, joiner):
            m.wait_output(r"Start gry: 2 komputery")
            m.wait_shot(lambda s: m.text_pixels(s, MAIN_MENU_BOX) == 0, what="the match without the menu")
        self.assertEqual(0, host.close_until_exit())
        joiner.wait_output("Gospodarz zakonczyl gre")
        self.assertEqual(0, joiner.close_until_exit())

    def open_network_page(self, m):
        m.wait_painted()
        m.wake_menu()
        m.key("Down", "Down")
        m.wait_shot(lambda s: m.cursor_on(s, 2), what="the cursor on Gra sieciowa")
        m.key("Return")
        m.wait_shot(lambda s: m.text_pixels(s, label_box(PAGE_PASSWORD, 5)) > 100, what="the network page")

    def wake_page(self, m):
        def awake():
            m.key("shift")
            try:
                return m.wait_shot(lambda s: m.text_pixels(s, label_box(PAGE_PASSWORD, 5)) > 100, timeout=2,
                                   what="the network page awake")
            except AssertionError:
                return None
        wait_until(awake, 20, 0.1, "the network page of machine %d" % m.place)

    def set_page_fields(self, m, port, password, players=None):
        """Types the port and the password into the network page's fields (the cursor on its
        first item), sets the players at this keyboard, and comes back to the first item."""
        m.key("Down", "Down", "Down")
        m.wait_shot(lambda s: m.cursor_on(s, PAGE_PORT), what="the cursor on Port")
        m.key("Return", *["BackSpace"] * 5, *str(port), "Return", delay=40)
        if players is not None:
            m.key("Down")
            m.wait_shot(lambda s: m.cursor_on(s, PAGE_PLAYERS), what="the cursor on Gracze")
            m.key(*["Left"] * 4, *["Right"] * players, delay=60)
            m.key("Down")
        else:
            m.key("Down", "Down")
        m.wait_shot(lambda s: m.cursor_on(s, PAGE_PASSWORD), what="the cursor on Haslo")
        m.key("Return", *password, "Return", delay=40)
        m.key("Up", "Up", "Up", "Up", "Up")
        m.wait_shot(lambda s: m.cursor_on(s, 0), what="the cursor on Powrot")

    def test_the_network_page_lists_the_game_hosted_with_its_fields_and_return_joins_it(self):
        port = free_port()
        joiner = self.machine([], 1)
        host = self.machine([], 0)
        # The joiner looks first, on the host's port, with the host's password.
        self.open_network_page(joiner)
        self.set_page_fields(joiner, port, "tajne")
        joiner.key("Down", "Down")
        joiner.wait_shot(lambda s: joiner.cursor_on(s, PAGE_JOIN), what="the cursor on Dolacz")
        joiner.key("Return")
        # The host opens its game from the page: that port, two players here, a password.
        self.open_network_page(host)
        self.set_page_fields(host, port, "tajne", players=2)
        host.key("Down")
        host.wait_shot(lambda s: host.cursor_on(s, 1), what="the cursor on Zaloz gre")
        host.key("Return")
        host.wait_output("Gra zalozona na porcie %d" % port)
        # The joiner's list, refreshed while its page is open, shows the game (Shift, which
        # types nothing, wakes the page should it have gone to the logo meanwhile).
        joiner.wait_output(r"Gra w sieci: .+ \(127\.0\.0\.1:%d\), graczy 2, wolne 2, z haslem" % port)
        self.wake_page(joiner)
        joiner.wait_shot(lambda s: joiner.text_pixels(s, row_box(PAGE_INFO_ROW + 2)) > 300,
                         what="the network page with a discovered game")
        joiner.key("Down")
        joiner.wait_shot(lambda s: joiner.cursor_on(s, PAGE_INFO_ROW + 2), what="the game chosen")
        joiner.key("Return")
        host.wait_output(r"Dolaczyl komputer 2 \(127\.0\.0\.1\)")
        joiner.wait_output("Dolaczono do gry, czekam na start")
        self.wake_page(host)
        host.key("Up", "Up")
        host.wait_shot(lambda s: host.cursor_on(s, PAGE_PLAY), what="the cursor on Graj")
        host.key("Return")
        for m in (host, joiner):
            m.wait_output(r"Start gry: 2 komputery, 4 graczy")
        self.assertEqual(0, host.close_until_exit())
        joiner.wait_output("Gospodarz zakonczyl gre")
        self.assertEqual(0, joiner.close_until_exit())

    def test_each_machine_marks_its_own_figures_at_each_round_start(self):
        port = free_port()
        config = config_bytes(playerCount=2, cpuPlayerCount=0, lives=1)
        host = self.machine(["--host", port, "--start-when", 2], 0, config=config)
        host.wait_output("Gra zalozona")
        joiner = self.machine(["--join", "127.0.0.1:%d" % port], 1, config=config)
        for m in (host, joiner):
            m.wait_output(r"Start gry: 2 komputery, 2 graczy")
            m.find_window()
        # Above the start of red (the host's player) and of green (the joiner's).
        above = [(32, 6, 64, 32), (576, 6, 608, 32)]

        def marks(m, shot):
            return [shot.count(PLAYER_COLOURS[i][0], above[i]) > 40 for i in (0, 1)]

        def own_mark(m, index):
            return lambda s: marks(m, s) == [index == 0, index == 1]
        for index, m in enumerate((host, joiner)):
            shot = m.wait_shot(own_mark(m, index), what="the own-figure mark on machine %d" % m.place)
            # The message of the start, on two lines above the bottom edge, within the window.
            self.assertGreater(m.text_pixels(shot, (10, 422, 630, 448)), 200)
            self.assertGreater(m.text_pixels(shot, (10, 448, 630, 474)), 200)
            self.assertEqual(0, m.text_pixels(shot, (630, 400, 640, 480)))
        for m in (host, joiner):
            m.wait_shot(lambda s: marks(m, s) == [False, False], what="the marks gone on machine %d" % m.place)
        # Red lays a bomb where it stands and is blown up; F2 starts the next round on both,
        # and each machine marks its own figure again.
        host.press("Control_R", 0.2)
        host.wait_output(r"Koniec rundy w takcie \d+", timeout=20)
        joiner.wait_output(r"Koniec rundy w takcie \d+", timeout=20)
        host.press("F2", 0.3)
        for index, m in enumerate((host, joiner)):
            m.wait_shot(own_mark(m, index), what="the mark of the next round on machine %d" % m.place)
        self.assertEqual(0, host.close_until_exit())
        self.assertEqual(0, joiner.close_until_exit())

    def test_the_joiners_own_figure_moves_before_the_host_has_its_key_and_both_screens_agree(self):
        port = free_port()
        config = config_bytes(playerCount=2, cpuPlayerCount=0)
        host = self.machine(["--host", port, "--start-when", 2], 0, config=config)
        host.wait_output("Gra zalozona")
        # 100 ms each way, steady, nothing lost.
        proxy = self.proxy(port, loss=0.0, delay=0.100, jitter=0.0)
        joiner = self.machine(["--join", "127.0.0.1:%d" % proxy.port], 1, config=config)
        for m in (host, joiner):
            m.wait_output(r"Start gry: 2 komputery, 2 graczy, opoznienie 0 taktow", timeout=30)
            m.find_window()
        start_box = (560, 32, 620, 80)
        starts = [m.wait_shot(lambda s: s.bbox(GREEN, start_box), what="green at its start").bbox(GREEN, start_box)
                  for m in (host, joiner)]
        self.assertEqual(starts[0], starts[1])

        def moved(shot):
            return shot.bbox(GREEN, (384, 32, 640, 200)) not in (starts[0], None)
        # The relay holds what goes to the host while the joiner holds a key: the joiner's
        # figure walks on its own screen while the host cannot have the key yet. (Held for
        # long, the match would wait: a direction the board blocks is let go and the next tried.)
        walked = None
        for key in ("Left", "Down", "Left", "Down"):
            proxy.hold(True)
            try:
                joiner.hold(key)
                try:
                    walked = joiner.wait_shot(moved, timeout=0.4, what="green walking on the joiner")
                except AssertionError:
                    walked = None
                joiner.release(key)
                if walked:
                    self.assertFalse(moved(host.screenshot()), "the host cannot have seen the key")
            finally:
                proxy.hold(False)
            if walked:
                break
            time.sleep(0.5)
        self.assertIsNotNone(walked, "green walking on the joiner")
        joiner.keep_shot(walked, "joiner ahead of the host")
        host.wait_shot(moved, timeout=10, what="green walking on the host")
        # Input stops: once the corrections are in, both windows show the same picture (the
        # own-figure marks and the start message gone by then).
        shots = {}

        def identical():
            shots["host"], shots["joiner"] = host.screenshot(), joiner.screenshot()
            return shots["host"].rgb == shots["joiner"].rgb and moved(shots["host"])
        try:
            wait_until(identical, 20, 0.2, "both windows pixel-identical")
        finally:
            if shots:
                host.keep_shot(shots["host"], "host at rest")
                joiner.keep_shot(shots["joiner"], "joiner at rest")
        for m in (host, joiner):
            self.assertNotIn("Rozsynchronizowanie", m.stdout())
        self.assertEqual(0, host.close_until_exit())
        joiner.wait_output(HOST_GONE, timeout=10)

    def test_two_machines_through_a_lossy_proxy_play_whole_rounds_in_sync(self):
        port = free_port()
        host = self.machine(["--host", port, "--start-when", 2, "--players", 0], 0,
                            config=config_bytes(lives=1, fuseTicks=40))
        host.wait_output("Gra zalozona")
        proxy = self.proxy(port)
        joiner = self.machine(["--join", "127.0.0.1:%d" % proxy.port, "--players", 0], 1)
        for m in (host, joiner):
            m.wait_output(r"Start gry: 2 komputery", timeout=30)
            m.find_window()
        # The delay of each machine's own intents starts from the spread of the lobby's round
        # trips: a tick for every 60 ms, at most two.
        delay = int(host.wait_output(r"opoznienie (\d+) taktow").group(1))
        spread = int(host.wait_output(r"Pomiar RTT: \d+ ms \(rozrzut (\d+) ms\)").group(1))
        self.assertEqual(min(2, spread // 60), delay, host.stdout())
        # F2 from either machine starts the next round on both.
        stop_at = time.monotonic() + 150
        rounds = 0
        while rounds < 3 and time.monotonic() < stop_at:
            (host if rounds % 2 else joiner).press("F2", 0.3)
            time.sleep(0.5)
            rounds = min(len(host.round_ends()), len(joiner.round_ends()))
        self.assert_same_rounds([host, joiner], 3)
        self.assertGreater(proxy.lost, 0)
        host.close_until_exit()
        joiner.wait_output(HOST_GONE, timeout=10)
        for m in (host, joiner):
            m.wait_output(r"Siec: wyslano \d+ B/s")
            sys.stderr.write("machine %d: %s\n" % (m.place, re.search(r"Siec:.*", m.stdout()).group(0)))

    def test_four_machines_under_faults_stay_in_sync(self):
        port = free_port()
        host = self.machine(["--host", port, "--start-when", 4, "--players", 0], 0,
                            config=config_bytes(lives=1, fuseTicks=40))
        host.wait_output("Gra zalozona")
        proxy = self.proxy(port, seed=11)
        joiners = [self.machine(["--join", "127.0.0.1:%d" % (proxy.port if i != 2 else port), "--players",
                                 1 if i == 1 else 0], i) for i in (1, 2, 3)]
        machines = [host, *joiners]
        for m in machines:
            m.wait_output(r"Start gry: 4 komputery", timeout=40)
            m.find_window()
        stop_at = time.monotonic() + 150
        while min(len(m.round_ends()) for m in machines) < 2 and time.monotonic() < stop_at:
            machines[int(time.monotonic()) % 4].press("F2", 0.3)
            time.sleep(0.5)
        self.assert_same_rounds(machines, 2)
        self.assertEqual(0, host.close_until_exit())
        for m in joiners:
            m.wait_output(HOST_GONE, timeout=10)

    def test_a_killed_joiner_goes_to_the_cpu_and_a_killed_host_returns_the_joiner_to_the_menu(self):
        port = free_port()
        host = self.machine(["--host", port, "--start-when", 3], 0, config=config_bytes(cpuPlayerCount=0))
        host.wait_output("Gra zalozona")
        # One after the other, so that the first is machine 2 and plays green.
        first = self.machine(["--join", "127.0.0.1:%d" % port], 1)
        host.wait_output(r"Dolaczyl komputer 2")
        second = self.machine(["--join", "127.0.0.1:%d" % port], 2)
        for m in (host, first, second):
            m.wait_output(r"Start gry: 3 komputery", timeout=30)
            m.find_window()
        first.kill()
        handover = host.wait_output(r"Komputer 2 nie odpowiada: jego graczy prowadzi CPU od taktu (\d+)", timeout=15)
        # The green player, the killed machine's, walks on as a CPU player on both machines left.
        for m in (host, second):
            m.wait_shot(lambda s: not s.bbox(GREEN, (560, 20, 620, 80)), timeout=30,
                        what="green leaving its corner under the CPU on machine %d" % m.place)
        time.sleep(1.5)  # a hash check or two after the handover
        for m in (host, second):
            self.assertNotIn("Rozsynchronizowanie", m.stdout())
        self.assertTrue(handover)
        host.kill()
        second.wait_output("Utracono polaczenie z gospodarzem", timeout=15)
        second.wait_shot(lambda s: second.text_pixels(s, MAIN_MENU_BOX) > 300, timeout=10, what="the main menu")
        self.assertEqual(0, second.close_until_exit())
        # Both machines kept the match with the same data, the handover to the CPU in it; the
        # killed host's file ends at its last whole second, and each checks out alike.
        kept = [[c[:4] + [bytes(c[4])] for c in read_replay(kept_matches(m.folder)[-1])[1] if c[1] == 50]
                for m in (host, second)]
        common = min(len(chunks) for chunks in kept)
        self.assertGreaterEqual(common, 2)
        self.assertEqual(kept[0][:common], kept[1][:common])
        self.assertTrue(any(b & 0xf0 for c in kept[0] for b in c[4][4::5]), "the handover in the host's frames")
        for m in (host, second):
            checked = check_replay(m.folder, kept_matches(m.folder)[-1])
            self.assertEqual((checked.returncode, checked.stdout.splitlines()[-1]), (0, "Zgodne"), checked.stdout)

    def test_a_joiner_out_of_step_with_the_host_leaves_and_the_host_plays_on(self):
        port = free_port()
        host = self.machine(["--host", port, "--start-when", 2], 0)
        host.wait_output("Gra zalozona")
        joiner = self.machine(["--join", "127.0.0.1:%d" % port], 1, env={"VORTELING_NET_DESYNC_AT": "120"})
        host.wait_output(r"Rozsynchronizowanie komputera 2 w takcie 149", timeout=30)
        host.wait_output(r"Komputer 2 ma inny stan gry: jego graczy prowadzi CPU od taktu \d+")
        joiner.wait_output(r"Rozsynchronizowanie w takcie 149")
        joiner.wait_output(r"Rozsynchronizowanie: stan gry inny niz u gospodarza")
        for m in (host, joiner):
            m.find_window()
            m.wait_shot(lambda s: m.text_pixels(s, (0, 440, 640, 480)) > 300, timeout=10,
                        what="the message on machine %d" % m.place)
        # The joiner is back in its menu; the host's match goes on.
        joiner.wait_shot(lambda s: joiner.text_pixels(s, MAIN_MENU_BOX) > 300, what="the joiner's menu")
        first = host.screenshot()
        wait_until(lambda: host.screenshot().rgb != first.rgb, 10, 0.2, "the host's match going on")
        self.assertEqual(0, host.text_pixels(host.screenshot(), MAIN_MENU_BOX))
        self.assertEqual(0, host.close_until_exit())
        self.assertEqual(0, joiner.close_until_exit())

    def test_busy_port_unreachable_host_and_refused_join_each_say_so(self):
        port = free_port()
        host = self.machine(["--host", port], 0)
        host.wait_output("Gra zalozona na porcie %d" % port)
        host.find_window()
        busy = self.machine(["--host", port], 1)
        busy.wait_output("Port %d jest zajety" % port)
        other = self.machine(["--join", "127.0.0.1:%d" % free_port()], 2)
        other.wait_output(r"Nie mozna polaczyc z 127\.0\.0\.1:\d+", timeout=15)
        odd = self.machine(["--join", "127.0.0.1:%d" % port], 3, remove=("gfx/platform2.bmp",))
        odd.wait_output("Odmowa: inne pliki gry niz u gospodarza", timeout=15)
        host.wait_output("Odmowa dla 127.0.0.1: inne pliki gry niz u gospodarza")
        for m in (busy, other, odd):
            m.find_window()
            m.wait_shot(lambda s: m.text_pixels(s, (0, 440, 640, 480)) > 200, timeout=10,
                        what="the message on machine %d" % m.place)
        for m in (host, busy, other, odd):
            self.assertEqual(0, m.close_until_exit())

    def test_a_password_keeps_out_machines_without_it(self):
        port = free_port()
        host = self.machine(["--host", port, "--password", "tajne"], 0)
        host.wait_output("Gra zalozona na porcie %d \\(z haslem\\)" % port)
        wrong = self.machine(["--join", "127.0.0.1:%d" % port, "--password", "jawne"], 1)
        wrong.wait_output("Odmowa: zle haslo", timeout=15)
        host.wait_output("Odmowa dla 127.0.0.1: zle haslo")
        right = self.machine(["--join", "127.0.0.1:%d" % port, "--password", "tajne"], 2)
        right.wait_output("Dolaczono do gry, czekam na start", timeout=15)
        host.wait_output(r"Dolaczyl komputer 2")
        for m in (host, wrong, right):
            self.assertNotIn("tajne", m.stdout())
            m.find_window()
            self.assertEqual(0, m.close_until_exit())

    def test_strangers_cannot_stall_or_freeze_a_match(self):
        """A flood of broken datagrams, half-open connects and a joined machine that brings no
        intents: the mute machine goes to the CPU and the match runs on at full speed."""
        port = free_port()
        host = self.machine(["--host", port, "--start-when", 3], 0, config=config_bytes(cpuPlayerCount=1))
        host.wait_output("Gra zalozona")
        probe = os.path.join(self.game_dir, "netprobe")
        attackers = [subprocess.Popen([probe, mode, str(port), "40", str(rate)], cwd=self.game_dir,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                     for mode, rate in (("junk", 50), ("halfopen", 4), ("silent", 4))]
        for a in attackers:
            self.addCleanup(a.wait, 60)
            self.addCleanup(a.kill)
        joiner = self.machine(["--join", "127.0.0.1:%d" % port], 1)
        host.wait_output(r"Dolaczyl komputer 2", timeout=20)
        mute = subprocess.Popen([probe, "mute", str(port), "40"], cwd=self.game_dir, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True)
        self.addCleanup(mute.wait, 60)
        self.addCleanup(mute.kill)
        for m in (host, joiner):
            m.wait_output(r"Start gry: 3 komputery", timeout=30)
            m.find_window()
        host.wait_output(r"Komputer 3 wstrzymuje gre: nie przysyla ruchow", timeout=15)
        handover = int(host.wait_output(r"Komputer 3 nie przysyla ruchow: jego graczy prowadzi CPU od taktu (\d+)",
                                        timeout=15).group(1))
        handed_at = time.monotonic()
        joiner.wait_output(r"Komputer 3 nie przysyla ruchow: jego graczy prowadzi CPU od taktu \d+", timeout=15)
        self.assertIn("rozlaczono", mute.communicate(timeout=60)[0])
        # Ten more seconds under the flood: the two honest machines play on, in step.
        time.sleep(10)
        seconds = time.monotonic() - handed_at
        self.assertEqual(0, host.close_until_exit())
        joiner.wait_output("Gospodarz zakonczyl gre", timeout=10)
        ticks = int(re.search(r"(\d+) taktow w \d+ ms", host.stdout()).group(1))
        sys.stderr.write("under attack: %d ticks in %.1f s after the handover\n" % (ticks - handover, seconds))
        self.assertGreater((ticks - handover) / seconds, 40)
        for m in (host, joiner):
            self.assertNotIn("Rozsynchronizowanie", m.stdout())


if __name__ == "__main__":
    main()
