"""A match played with keys and a pad is kept in replays/: it shows under "Powtorki", plays back
with the same pictures at the same ticks (the match pauses itself at the listed ticks, and so
does its replay), seeks back and forth, passes --check, and a changed byte in its frames is
reported at the second it falls in. A game whose display is lost leaves its match whole."""

import os
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import (DEFAULT_CONFIG_INTS, MAIN_MENU_BOX, GameTestCase, check_replay,  # noqa: E402
                     kept_matches, label_box, main, read_replay, write_replay)
from test_pads import DPAD_DOWN, DPAD_LEFT, Pads  # noqa: E402

PAUSE_BOX = (275, 227, 365, 253)        # "Pauza" in the middle of a paused match
SHOWN_TICKS = (150, 400)
# Compared: the board above the pause picture of the live match and between it and the
# replay's line at the bottom.
COMPARED = ((0, 0, 640, 227), (0, 320, 640, 454))
WATCH_PAUSE_BOX = (226, 454, 316, 480)  # "Pauza" in the replay's line, after "00:03/00:08 "


def same_board(a, b):
    return all(a.differs(b, box) == 0 for box in COMPARED)


def two_players_config():
    config = list(DEFAULT_CONFIG_INTS)
    config[30:32] = [2, 0]   # two players, no CPU
    return struct.pack("<%di" % len(config), *config)


class ReplayTest(GameTestCase):
    def start_match(self, env=None):
        """Two players, the second on pad 2, in a match started from the menus."""
        pads = Pads(2)
        self.addCleanup(pads.close)
        game = self.start(config=two_players_config(), env=dict(pads.env, **(env or {})))
        pads.connect(game)
        game.wait_painted()
        game.key("space")
        game.wait_shot(lambda s: game.text_pixels(s, MAIN_MENU_BOX) > 300, what="the main menu")
        game.play_from_main_menu()
        return game, pads

    def test_a_match_is_kept_watched_alike_sought_and_checked(self):
        game, pads = self.start_match({"VORTELING_PAUSE_AT": ",".join(str(t) for t in SHOWN_TICKS)})

        # Player 1 walks with the arrows and player 2 with its pad until the match pauses itself
        # at each shown tick.
        live = []
        for tick, key, button in zip(SHOWN_TICKS, ("Down", "Right"), (DPAD_LEFT, DPAD_DOWN)):
            game.hold(key)
            pads.button(1, button, True)
            live.append(game.wait_shot(lambda s: game.text_pixels(s, PAUSE_BOX) > 100, timeout=20,
                                       what="the match paused after tick %d" % tick))
            game.release(key)
            pads.button(1, button, False)
            game.key("p")
            game.wait_shot(lambda s: game.text_pixels(s, PAUSE_BOX) == 0, what="the match on again")
        self.assertFalse(same_board(live[0], live[1]), "the match stood still")
        game.key("Escape")
        game.wait_shot(lambda s: game.text_pixels(s, MAIN_MENU_BOX) > 300 and game.cursor_on(s, 0),
                       what="the main menu")
        files = kept_matches(game.folder)
        self.assertEqual(len(files), 1, files)

        # "Powtorki", the fourth item: the match is its one row.
        game.key("Up", "Up")
        game.wait_shot(lambda s: game.cursor_on(s, 3), what="the cursor on Powtorki")
        game.key("Return")
        game.wait_shot(lambda s: game.text_pixels(s, label_box(1, 20)) > 100 and
                       game.text_pixels(s, label_box(2, 20)) == 0, what="one kept match listed")
        game.key("Down")
        game.wait_shot(lambda s: game.cursor_on(s, 1), what="the cursor on the kept match")
        game.key("Return")

        # Watched: the same pictures at the same ticks, each time it pauses itself (its line
        # at the bottom then says "Pauza" as the live match did in the middle of the board).
        pause_mask = game.text_mask(live[0], PAUSE_BOX)

        def paused_alike(shot):
            return lambda s: game.text_mask(s, WATCH_PAUSE_BOX) == pause_mask and same_board(s, shot)
        for tick, shot in zip(SHOWN_TICKS, live):
            game.wait_shot(paused_alike(shot), timeout=20, what="the replay paused as the match at %d" % tick)
            game.key("p")
        # Ten seconds back from the end lands before the first shown tick: it pauses there again,
        # alike; ten seconds on from there, still paused, the players stand where they walked later.
        game.key("Left")
        game.wait_shot(paused_alike(live[0]), timeout=20, what="the replay at %d again" % SHOWN_TICKS[0])
        game.key("Right")
        game.wait_shot(lambda s: not same_board(s, live[0]), what="the jump forward")
        game.key("Escape")
        game.wait_shot(lambda s: game.cursor_on(s, 1) and game.text_pixels(s, label_box(1, 20)) > 100,
                       what="the list again")
        game.key("Up", "Return")
        game.wait_shot(lambda s: game.cursor_on(s, 3), what="the main menu on Powtorki")
        game.key("Down", "Return")
        self.assertEqual(game.wait_exit(), 0)

        # Checked with no window: alike; a changed input frame is found where it falls.
        ok = check_replay(game.folder, files[0])
        self.assertEqual(ok.returncode, 0, ok.stdout + ok.stderr)
        self.assertEqual(ok.stdout.splitlines()[-1], "Zgodne")
        header, chunks = read_replay(files[0])
        frames = chunks[1][4]
        frames[5 * 10] = 1 if frames[5 * 10] != 1 else 2     # player 1 walks left (or right) at tick 60
        changed = os.path.join(game.folder, "changed.vrep")
        write_replay(changed, header, chunks)
        bad = check_replay(game.folder, changed)
        self.assertEqual(bad.returncode, 1, bad.stdout)
        self.assertEqual(bad.stdout.splitlines()[-1], "Niezgodne w takcie 99")
        # Opened from the command line: watched at once; Escape goes to the list of kept matches.
        direct = self.start(folder=game.folder, wrapper=("sh", "-c", 'exec "$1" --replay "$0"', files[0]))
        direct.wait_painted()
        direct.wait_shot(lambda s: direct.text_pixels(s, WATCH_PAUSE_BOX) > 50 and
                         direct.text_pixels(s, MAIN_MENU_BOX) == 0, what="the replay watched from the command line")
        direct.key("Escape")
        direct.wait_shot(lambda s: direct.cursor_on(s, 0) and direct.text_pixels(s, label_box(1, 20)) > 100,
                         what="the list after the replay")
        self.assertEqual(0, direct.close_until_exit())
        # Not a replay: one line, exit 2.
        with open(changed, "wb") as f:
            f.write(b"config")
        unreadable = check_replay(game.folder, changed)
        self.assertEqual((unreadable.returncode, len(unreadable.stdout.splitlines())), (2, 1), unreadable.stdout)

    def test_a_lost_display_leaves_the_match_kept_to_its_last_tick(self):
        game, pads = self.start_match()
        game.hold("Down")
        pads.button(1, DPAD_LEFT, True)
        time.sleep(1.3)
        game.xserver.stop()
        self.assertEqual(game.wait_exit(), 1)
        files = kept_matches(game.folder)
        self.assertEqual(len(files), 1, files)
        header, chunks = read_replay(files[0])
        # More than the one whole second there was: the ticks after it are kept too.
        self.assertGreaterEqual(sum(c[1] for c in chunks), 60)
        ok = check_replay(game.folder, files[0])
        self.assertEqual((ok.returncode, ok.stdout.splitlines()[-1]), (0, "Zgodne"), ok.stdout)


if __name__ == "__main__":
    main()
