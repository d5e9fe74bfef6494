"""A match played with keys is kept in replays/: it shows under "Powtorki", plays back with the
same pictures at the same ticks (the match pauses itself at the listed ticks, and so does its
replay), seeks back and forth, passes --check, and a changed byte in its frames is reported at
the second it falls in."""

import glob
import os
import struct
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.dirname(__file__))
from harness import DEFAULT_CONFIG_INTS, MAIN_MENU_BOX, GameTestCase, label_box, main  # noqa: E402

PAUSE_BOX = (275, 227, 365, 253)        # "Pauza" in the middle of a paused match
SHOWN_TICKS = (150, 400)
# Compared: the board above the pause picture of the live match and between it and the
# replay's line at the bottom.
COMPARED = ((0, 0, 640, 227), (0, 320, 640, 454))
WATCH_LINE_BOX = (0, 454, 640, 480)


def same_board(a, b):
    return all(a.differs(b, box) == 0 for box in COMPARED)


def read_replay(path):
    """The header's bytes and the chunks as [first tick, count, end hash, round ends, frames]."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"VORTREP\x1a"
    at = 10
    at += 1 + data[at]                  # the game's version
    at += 8 + 8 + 4                     # start time, seed, slots
    for _ in range(2):                  # settings, facts
        (n,) = struct.unpack_from("<H", data, at)
        at += 2 + 4 * n
    at += 4                             # the header's checksum
    header, chunks = data[:at], []
    while at < len(data):
        tag, first, count, ends, size, end_hash = struct.unpack_from("<BIBBHQ", data, at)
        at += 17
        round_ends = data[at:at + 9 * ends]
        at += 9 * ends
        chunks.append([first, count, end_hash, round_ends, bytearray(zlib.decompress(data[at:at + size]))])
        at += size
    return header, chunks


def write_replay(path, header, chunks):
    out = bytearray(header)
    for first, count, end_hash, round_ends, frames in chunks:
        packed = zlib.compress(bytes(frames), 9)
        out += struct.pack("<BIBBHQ", ord("C"), first, count, len(round_ends) // 9, len(packed), end_hash)
        out += round_ends + packed
    with open(path, "wb") as f:
        f.write(bytes(out))


class ReplayTest(GameTestCase):
    def check(self, game, path):
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        return subprocess.run([os.path.join(game.folder, "vorteling"), "--replay", path, "--check"],
                              cwd=game.folder, env=env, capture_output=True, text=True, timeout=120)

    def test_a_match_is_kept_watched_alike_sought_and_checked(self):
        config = list(DEFAULT_CONFIG_INTS)
        config[30:32] = [2, 1]   # two players, the second a CPU player
        game = self.start(config=struct.pack("<%di" % len(config), *config),
                          env={"VORTELING_PAUSE_AT": ",".join(str(t) for t in SHOWN_TICKS)})
        game.wait_painted()
        game.key("space")
        game.wait_shot(lambda s: game.text_pixels(s, MAIN_MENU_BOX) > 300, what="the main menu")
        game.play_from_main_menu()

        # Player 1 walks about with the arrows until the match pauses itself at each shown tick.
        live = []
        for tick, keys in zip(SHOWN_TICKS, (("Down",), ("Right",))):
            game.hold(*keys)
            live.append(game.wait_shot(lambda s: game.text_pixels(s, PAUSE_BOX) > 100, timeout=20,
                                       what="the match paused after tick %d" % tick))
            game.release(*keys)
            game.key("p")
            game.wait_shot(lambda s: game.text_pixels(s, PAUSE_BOX) == 0, what="the match on again")
        self.assertFalse(same_board(live[0], live[1]), "the match stood still")
        game.key("Escape")
        game.wait_shot(lambda s: game.text_pixels(s, MAIN_MENU_BOX) > 300 and game.cursor_on(s, 0),
                       what="the main menu")
        files = glob.glob(os.path.join(game.folder, "replays", "*.vrep"))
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

        # Watched: the same pictures at the same ticks, each time it pauses itself.
        for tick, shot in zip(SHOWN_TICKS, live):
            game.wait_shot(lambda s: same_board(s, shot), timeout=20, what="the replay as the match at %d" % tick)
            self.assertGreater(game.text_pixels(game.screenshot(), WATCH_LINE_BOX), 100, "the line at the bottom")
            game.key("p")
        # Ten seconds back lands before the first shown tick: it pauses there again, alike.
        game.key("Left")
        game.wait_shot(lambda s: same_board(s, live[0]), timeout=20, what="the replay at %d again" % SHOWN_TICKS[0])
        # Forward again past the second one, and faster: the picture moves on from it.
        game.key("p", "Right", "Up", "Up")
        game.wait_shot(lambda s: not same_board(s, live[1]) and not same_board(s, live[0]), what="the jump forward")
        game.key("Escape")
        game.wait_shot(lambda s: game.cursor_on(s, 1) and game.text_pixels(s, label_box(1, 20)) > 100,
                       what="the list again")
        game.key("Up", "Return")
        game.wait_shot(lambda s: game.cursor_on(s, 3), what="the main menu on Powtorki")
        game.key("Down", "Return")
        self.assertEqual(game.wait_exit(), 0)

        # Checked with no window: alike; a changed input frame is found where it falls.
        ok = self.check(game, files[0])
        self.assertEqual(ok.returncode, 0, ok.stdout + ok.stderr)
        self.assertEqual(ok.stdout.splitlines()[-1], "Zgodne")
        header, chunks = read_replay(files[0])
        frames = chunks[1][4]
        frames[5 * 10] = 1 if frames[5 * 10] != 1 else 2     # player 1 walks left (or right) at tick 60
        changed = os.path.join(game.folder, "changed.vrep")
        write_replay(changed, header, chunks)
        bad = self.check(game, changed)
        self.assertEqual(bad.returncode, 1, bad.stdout)
        self.assertEqual(bad.stdout.splitlines()[-1], "Niezgodne w takcie 99")
        # Not a replay: one line, exit 2.
        with open(changed, "wb") as f:
            f.write(b"config")
        unreadable = self.check(game, changed)
        self.assertEqual((unreadable.returncode, len(unreadable.stdout.splitlines())), (2, 1), unreadable.stdout)


if __name__ == "__main__":
    main()
