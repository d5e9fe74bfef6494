"""Gamepads, pause and full screen in the real window. The pads are virtual: a small library
preloaded into the game attaches them in the display library before the game looks for pads, and
this test moves them through a named pipe, so the game reads them exactly as it reads real ones."""

import errno
import os
import struct
import sys
import tempfile
import time

import Xlib.error

sys.path.insert(0, os.path.dirname(__file__))
from harness import (DEFAULT_CONFIG_INTS, MAIN_MENU_BOX, PLAYER_COLOURS, WINDOW_MANAGER_FIRST,  # noqa: E402
                     GameTestCase, config_ints, label_box, main, wait_until)

RED, GREEN = PLAYER_COLOURS[0], PLAYER_COLOURS[1]
BUTTON_A, BUTTON_B, BUTTON_X, BUTTON_BACK, BUTTON_START = 0, 1, 2, 4, 6
DPAD_UP, DPAD_DOWN, DPAD_LEFT, DPAD_RIGHT = 11, 12, 13, 14
PAUSE_BOX = (275, 227, 365, 253)   # "Pauza" in the middle of the board
HINTS_BOX = (100, 263, 540, 315)   # the keys under it: "P: dalej  Esc: menu", "Alt+Enter: pelny ekran"
TABLE_BOX = (32, 32, 32 + 558, 32 + 78)  # the results table
OPTIONS_LABELS_BOX = (7, 140, 330, 452)  # rows 5 to 16, below the main menu's five items


def config_with(**fields):
    ints = list(DEFAULT_CONFIG_INTS)
    names = {"cpuPlayerCount": 31, "playerCount": 30, "lives": 24}
    for name, value in fields.items():
        ints[names[name]] = value
    return struct.pack("<%di" % len(ints), *ints)


class Pads:
    """The test's end of the pipe to the preloaded virtual pads."""

    def __init__(self, count):
        self.folder = tempfile.mkdtemp(prefix="vorteling-vpad-")
        self.fifo = os.path.join(self.folder, "pads")
        os.mkfifo(self.fifo)
        self.fd = None
        self.env = {"LD_PRELOAD": os.path.join(os.path.dirname(GameTestCase.game_dir), "testlib", "libvpad.so"),
                    "VORTELING_VPADS": str(count), "VORTELING_VPAD_FIFO": self.fifo,
                    # SDL 2 drops pad input of a window without focus; the window manager
                    # of a player's desk gives it, an Xvfb without one may not.
                    "SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS": "1"}

    def connect(self, game):
        def opened():
            if game.proc.poll() is not None:
                raise AssertionError("game exited: " + game.diagnose())
            try:
                self.fd = os.open(self.fifo, os.O_WRONLY | os.O_NONBLOCK)
                return True
            except OSError as e:
                if e.errno != errno.ENXIO:
                    raise
                return False
        wait_until(opened, 30, 0.05, "the game to open its pads")

    def send(self, *lines):
        os.write(self.fd, "".join(line + "\n" for line in lines).encode())

    def button(self, pad, button, down):
        self.send("button %d %d %d" % (pad, button, 1 if down else 0))

    def tap(self, pad, button, seconds=0.15):
        """Presses a button for a few frames: the game reads the pads once a frame."""
        self.button(pad, button, True)
        time.sleep(seconds)
        self.button(pad, button, False)
        time.sleep(0.1)

    def axis(self, pad, axis, value):
        self.send("axis %d %d %d" % (pad, axis, value))

    def close(self):
        if self.fd is not None:
            os.close(self.fd)
        try:
            os.remove(self.fifo)
            os.rmdir(self.folder)
        except OSError:
            pass


def bbox_of(shot, colours):
    return shot.bbox(colours)


class PadTest(GameTestCase):
    def start_with_pads(self, count, **kw):
        pads = Pads(count)
        self.addCleanup(pads.close)
        env = dict(kw.pop("env", {}))
        env.update(pads.env)
        game = self.start(env=env, **kw)
        pads.connect(game)
        game.wait_painted()
        return game, pads

    def shows_main_menu(self, game, shot):
        return game.text_pixels(shot, MAIN_MENU_BOX) > 300 and game.text_pixels(shot, OPTIONS_LABELS_BOX) == 0

    def start_match_with_pad(self, game, pads):
        """Player 1's pad works the menus: A wakes them, A opens "Nowa gra", Up wraps to
        "Graj", A starts the match."""
        pads.tap(0, BUTTON_A)
        game.wait_shot(lambda s: self.shows_main_menu(game, s) and game.cursor_on(s, 0), what="the main menu")
        pads.tap(0, BUTTON_A)
        game.wait_shot(lambda s: game.text_pixels(s, label_box(16, 4)) > 40 and game.cursor_on(s, 0),
                       what="the options page")
        pads.tap(0, DPAD_UP)
        game.wait_shot(lambda s: game.cursor_on(s, 17), what="the cursor on Graj")
        pads.tap(0, BUTTON_A)
        return game.wait_shot(lambda s: game.text_pixels(s) == 0 and s.bbox(RED, (0, 0, 96, 96)),
                              what="the match without the menu")

    def test_pads_and_keys_play_together_and_a_pad_comes_and_goes(self):
        # Two human players and no CPU player (nobody lays bombs, so no figure blinks out of
        # sight): player 1 on the keyboard and on pad 1, player 2 on pad 2.
        game, pads = self.start_with_pads(2, config=config_with(playerCount=2, cpuPlayerCount=0))
        self.start_match_with_pad(game, pads)
        green0 = game.wait_shot(lambda s: s.bbox(GREEN), what="player 2").bbox(GREEN)

        # Pad 2's stick pushed down walks player 2 down from the top-right corner (the cells
        # below the start corners are always free).
        pads.axis(1, 1, 30000)
        game.wait_shot(lambda s: s.bbox(GREEN) and s.bbox(GREEN)[1] > green0[1] + 10, what="player 2 walking down")
        # Meanwhile player 1: down by pad 1's d-pad, which adds to the keys.
        red0 = game.wait_shot(lambda s: s.bbox(RED), what="player 1").bbox(RED)
        pads.button(0, DPAD_DOWN, True)
        game.wait_shot(lambda s: s.bbox(RED) and s.bbox(RED)[1] > red0[1] + 10, what="player 1 walking down")
        pads.button(0, DPAD_DOWN, False)

        # Pad 2 pulled out while its stick is held: player 2 stops, the game runs on.
        pads.send("detach 1")
        def standing(colours):
            def probe(shot):
                box = shot.bbox(colours)
                previous, self._last = getattr(self, "_last", None), box
                return box is not None and box == previous
            return probe
        self._last = None
        game.wait_shot(standing(GREEN), timeout=10, interval=0.5, what="player 2 standing still")
        still = game.screenshot().bbox(GREEN)
        time.sleep(1.0)
        self.assertEqual(game.screenshot().bbox(GREEN), still, "player 2 moved without a pad")
        self.assertIsNone(game.proc.poll())

        # Player 1's keys still work beside its pad: Up brings it back.
        red1 = game.wait_shot(lambda s: s.bbox(RED), what="player 1").bbox(RED)
        game.hold("Up")
        game.wait_shot(lambda s: s.bbox(RED) and s.bbox(RED)[1] < red1[1] - 5, what="player 1 walking up")
        game.release("Up")

        # A pad plugged in becomes pad 2 again and works within two seconds.
        pads.send("attach")
        time.sleep(0.2)
        plugged = time.monotonic()
        def walking_up(shot):
            pads.axis(2, 1, -30000)   # the new pad's stick, held (sent again until it counts)
            box = shot.bbox(GREEN)
            return box is not None and box[1] < still[1] - 6
        game.wait_shot(walking_up, timeout=10, interval=0.1, what="player 2 walking up on the new pad")
        # Found within 2 s (the next look at the count of pads), plus the frames to walk 6 pixels
        # and a margin for a loaded machine.
        self.assertLess(time.monotonic() - plugged, 4.0)
        self.assertEqual(game.close_until_exit(), 0)

    def test_a_pad_alone_goes_back_starts_and_plays_round_after_round(self):
        # Two human players, no CPU player, one life each: player 1's own bomb ends a round.
        game, pads = self.start_with_pads(1, config=config_with(playerCount=2, cpuPlayerCount=0, lives=1))
        pads.tap(0, BUTTON_A)
        game.wait_shot(lambda s: self.shows_main_menu(game, s) and game.cursor_on(s, 0), what="the main menu")
        pads.tap(0, BUTTON_A)
        game.wait_shot(lambda s: game.text_pixels(s, label_box(16, 4)) > 40, what="the options page")
        # B goes back from the options page, as "Powrot" does, with "Nowa gra" selected.
        pads.tap(0, BUTTON_B)
        game.wait_shot(lambda s: self.shows_main_menu(game, s) and game.cursor_on(s, 0),
                       what="the main menu after B")
        pads.tap(0, BUTTON_A)
        game.wait_shot(lambda s: game.text_pixels(s, label_box(16, 4)) > 40, what="the options page again")
        pads.tap(0, DPAD_UP)
        game.wait_shot(lambda s: game.cursor_on(s, 17), what="the cursor on Graj")

        # A on "Graj", held on into the match: it started the match and lays no bomb (which
        # would burst within two seconds, in player 1's corner, and end the round).
        flames = game.palette("explosion.bmp")
        corner = (0, 0, 160, 160)
        pads.button(0, BUTTON_A, True)
        game.wait_shot(lambda s: game.text_pixels(s) == 0 and s.bbox(RED, (0, 0, 96, 96)), what="the match")
        time.sleep(0.5)
        pads.button(0, BUTTON_A, False)
        quiet_until = time.monotonic() + 2.5
        while time.monotonic() < quiet_until:
            shot = game.screenshot()
            self.assertEqual(shot.count_any(flames, corner), 0, "a bomb from the press that started the match")
            time.sleep(0.1)

        for button, name in ((BUTTON_A, "A"), (BUTTON_START, "Start")):
            with self.subTest(next_round=name):
                pads.tap(0, BUTTON_A)  # a new press: a bomb, and player 1 dies in its flames
                game.wait_shot(lambda s: s.count_any(flames, corner) > 200, timeout=5, what="the flames")
                game.wait_shot(lambda s: game.text_pixels(s, TABLE_BOX) > 500, timeout=10,
                               what="the results table")
                pads.tap(0, button)
                shot = game.wait_shot(lambda s: game.text_pixels(s) == 0 and s.bbox(RED, (0, 0, 96, 96))
                                      and s.bbox(GREEN, (544, 0, 640, 96)), what="the next round after " + name)
                self.assertEqual(shot.count_any(flames), 0)
        self.assertFalse(self.shows_main_menu(game, game.screenshot()))
        self.assertEqual(game.close_until_exit(), 0)

    def test_a_bound_pad_button_is_saved_and_works_after_a_restart(self):
        game, pads = self.start_with_pads(1)
        game.key("space")
        game.wait_shot(lambda s: self.shows_main_menu(game, s), what="the main menu")
        game.key("Down")
        game.wait_shot(lambda s: game.cursor_on(s, 1), what="the cursor on Opcje")
        game.key("Return")
        game.wait_shot(lambda s: game.text_pixels(s, label_box(7, 7)) > 100 and game.cursor_on(s, 0),
                       what="the keys page")
        game.key("Up", "Up")
        game.wait_shot(lambda s: game.cursor_on(s, 6), what="the cursor on Dol")
        game.key("Return")
        prompt_box = (10, 218, 10 + 18 * 18, 244)
        game.wait_shot(lambda s: game.text_pixels(s, prompt_box) > 50, what="the prompt")
        pads.tap(0, BUTTON_X)
        game.wait_shot(lambda s: game.text_pixels(s, prompt_box) == 0, what="the prompt gone")
        self.assertEqual(game.close_until_exit(), 0)
        saved = config_ints(game.config_bytes())
        expected = list(DEFAULT_CONFIG_INTS)
        expected[3] = 0x10000 | 2   # player 1's Down: pad 1, button X
        self.assertEqual(saved, expected)

        # The next run reads it: player 1 walks down on pad 1's X (and the saved file stays the same).
        # Two human players and no CPU player this time: nobody else picks up a bonus that
        # swaps the figures' places while player 1 walks.
        expected[30:32] = [2, 0]
        again, pads2 = self.start_with_pads(1, config=struct.pack("<%di" % len(expected), *expected))
        again.key("space")
        again.wait_shot(lambda s: self.shows_main_menu(again, s), what="the main menu")
        again.key("Return")
        again.wait_shot(lambda s: again.text_pixels(s, label_box(16, 4)) > 40, what="the options page")
        again.key("Up")
        again.wait_shot(lambda s: again.cursor_on(s, 17), what="the cursor on Graj")
        again.key("Return")
        start = again.wait_shot(lambda s: again.text_pixels(s) == 0 and s.bbox(RED, (0, 0, 96, 96)),
                                what="the match")
        # The first frames of a round may still be settling on a busy machine: take the
        # figure's place once two shots a few passes apart agree.
        deadline = time.time() + 10
        place = start.bbox(RED)[:2]
        while time.time() < deadline:
            time.sleep(0.15)
            now = again.screenshot().bbox(RED)[:2]
            if now == place:
                break
            place = now
        x0, y0 = place
        # The pad's other defaults stay: its d-pad still walks player 1 right and back left,
        # only its down (now X's action) does nothing.
        pads2.button(0, DPAD_DOWN, True)
        time.sleep(0.6)
        self.assertEqual(again.screenshot().bbox(RED)[:2], (x0, y0), "the d-pad's down walked player 1")
        pads2.button(0, DPAD_DOWN, False)
        # Up and right together: up into the top row (whose next cell is always free), then right.
        pads2.button(0, DPAD_UP, True)
        pads2.button(0, DPAD_RIGHT, True)
        right = again.wait_shot(lambda s: s.bbox(RED) and s.bbox(RED)[0] > x0 + 10, what="player 1 walking right")
        pads2.button(0, DPAD_RIGHT, False)
        pads2.button(0, DPAD_LEFT, True)
        again.wait_shot(lambda s: s.bbox(RED) and s.bbox(RED)[0] < right.bbox(RED)[0] - 8,
                        what="player 1 walking left")
        # On until the wall stops it in its corner again, where the cell below is free.
        self._last = None
        def standing(shot):
            box = shot.bbox(RED)
            previous, self._last = self._last, box
            return box is not None and box == previous
        again.wait_shot(standing, interval=0.3, what="player 1 stopped by the wall")
        pads2.button(0, DPAD_LEFT, False)
        pads2.button(0, DPAD_UP, False)
        pads2.button(0, BUTTON_X, True)
        again.wait_shot(lambda s: s.bbox(RED) and s.bbox(RED)[1] > y0 + 10, what="player 1 walking down on X")
        pads2.button(0, BUTTON_X, False)
        self.assertEqual(again.close_until_exit(), 0)
        self.assertEqual(config_ints(again.config_bytes()), expected)

    def test_pause_freezes_the_match_and_resumes_it(self):
        game, pads = self.start_with_pads(1)
        # Three CPU players keep the board moving while the match runs.
        game.key("space")
        game.wait_shot(lambda s: self.shows_main_menu(game, s), what="the main menu")
        game.play_from_main_menu()
        time.sleep(1.0)

        for pause, resume in (("key", "key"), ("pad", "pad"), ("p", "p")):
            with self.subTest(pause=pause):
                self.toggle(game, pads, pause)
                first = game.wait_shot(lambda s: game.text_pixels(s, PAUSE_BOX) > 100
                                       and game.text_pixels(s, HINTS_BOX) > 1000, what="Pauza and the keys")
                time.sleep(0.2)
                first = game.screenshot()
                time.sleep(1.0)
                second = game.screenshot()
                self.assertEqual(first.differs(second), 0, "the paused match moved")
                self.toggle(game, pads, resume)
                game.wait_shot(lambda s: game.text_pixels(s, PAUSE_BOX) == 0 and game.text_pixels(s, HINTS_BOX) == 0,
                               what="Pauza and the keys gone")
                game.wait_shot(lambda s: s.differs(second) > 0, what="the match moving again")
        # Escape while paused leaves for the menu as ever.
        self.toggle(game, pads, "key")
        game.wait_shot(lambda s: game.text_pixels(s, PAUSE_BOX) > 100, what="Pauza")
        game.key("Escape")
        game.wait_shot(lambda s: self.shows_main_menu(game, s) and game.text_pixels(s, PAUSE_BOX) == 0,
                       what="the main menu")
        self.assertEqual(game.close_until_exit(), 0)

    def toggle(self, game, pads, how):
        if how == "pad":
            pads.tap(0, BUTTON_BACK)
        elif how == "p":
            game.key("p")
        else:
            game.key("Pause")

    def test_alt_return_fills_the_screen_and_returns(self):
        self.full_screen_and_back({}, (640, 480))

    def test_full_screen_returns_to_the_launchers_scaled_window(self):
        # The launcher scales the window through the display library's own setting.
        self.full_screen_and_back({"SDL12COMPAT_WINDOW_SCALING": "1.5", "SDL12COMPAT_SCALE_METHOD": "nearest"},
                                  (960, 720))

    def full_screen_and_back(self, env, window):
        # The window manager runs before the game opens its window, as on a desktop: one that
        # takes over a window already shown can leave it unpainted for good under load.
        game = self.start(screen="1024x768x24", env=env, wrapper=WINDOW_MANAGER_FIRST)

        def shot_showing(predicate):
            """A screenshot for which predicate holds, or None; the window manager reframes the
            window as it takes it, and a screenshot in that moment fails and is taken again."""
            try:
                shot = game.screenshot()
            except Xlib.error.XError:
                return None
            return shot if predicate(shot) else None

        game.find_window()
        wait_until(lambda: shot_showing(lambda s: len(set(s.rgb[::997])) > 8), 30, 0.1, "a painted window")
        wait_until(lambda: game.geometry() == window, 10, 0.1, "the %d x %d window" % window)
        # A window manager has taken the window when it is framed; give it that moment.
        time.sleep(1.0)
        for keys, expected in (("alt+Return", (1024, 768)), ("alt+Return", window),
                               ("F11", (1024, 768)), ("F11", window)):
            game.key(keys)
            wait_until(lambda: game.geometry() == expected, 10, 0.1, "a %d x %d window" % expected)
            # The whole picture is sent again at the new size: the board fills the window.
            shot = wait_until(lambda: shot_showing(lambda s: (s.width, s.height) == expected
                                                   and s.bbox(RED) is not None
                                                   and s.pixel(expected[0] - 2, expected[1] - 2) != (0, 0, 0)),
                              10, 0.1, "the game drawn at %d x %d" % expected)
            game.keep_shot(shot, "%s at %dx%d" % ((keys,) + expected))
        # Presses quicker than the window manager: each waits for the last switch, and the
        # window ends in the mode of the last press and stays there.
        for presses, expected in ((3, (1024, 768)), (2, (1024, 768)), (1, window)):
            game.key(*["F11"] * presses, delay=40)
            wait_until(lambda: game.geometry() == expected, 10, 0.1, "a %d x %d window" % expected)
            time.sleep(1.5)
            self.assertEqual(game.geometry(), expected, "after %d quick presses" % presses)
        self.assertEqual(game.close_until_exit(), 0)

if __name__ == "__main__":
    main()
