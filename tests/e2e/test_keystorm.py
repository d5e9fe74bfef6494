"""A minute of random keys in the real window, from a fixed seed: the game keeps running or quits
cleanly (a random Return on "Wyjscie" is a clean quit), and every "config" it leaves behind is
148 bytes of values in range. After a quit the storm goes on in a new run that reads that file."""

import glob
import os
import random
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import CONFIG_SIZE, GameTestCase, config_ints, main, wait_until  # noqa: E402

SEED = 20240611
STORM_SECONDS = 60

# (key, weight): menu keys, the players' default keys, and a few keys nobody uses.
KEYS = [
    ("Return", 3), ("Escape", 3), ("F2", 3), ("Up", 8), ("Down", 8), ("Left", 8), ("Right", 8),
    ("shift+Left", 2), ("shift+Right", 2), ("Shift_L", 1), ("Shift_R", 1), ("space", 2),
    ("Control_R", 3), ("a", 1), ("d", 1), ("w", 1), ("s", 1), ("f", 2),
    ("j", 1), ("l", 1), ("i", 1), ("k", 1), ("h", 2),
    ("KP_4", 1), ("KP_6", 1), ("KP_8", 1), ("KP_5", 1), ("KP_0", 2),
    ("x", 1), ("Tab", 1), ("BackSpace", 1), ("F1", 1),
]
# Keys worth holding for a while: the game reads the players' keys and F2 from its key state.
HELD = ["Left", "Right", "Up", "Down", "Control_R", "a", "d", "w", "s", "f", "F2"]


class KeyStormTest(GameTestCase):
    def set_count(self, pattern):
        return len(glob.glob(os.path.join(self.game_dir, "gfx", pattern)))

    def check_config(self, data):
        self.assertEqual(len(data), CONFIG_SIZE)
        v = config_ints(data)
        for code in v[0:20]:
            self.assertTrue(0 < code < 323, "key code %d in %s" % (code, v))
        bomb_count, bomb_power, fuse, speed, lives, chance = v[20:26]
        self.assertGreaterEqual(bomb_count, 1, v)
        self.assertGreaterEqual(bomb_power, 1, v)
        self.assertGreaterEqual(fuse, 0, v)
        self.assertGreaterEqual(speed, 1, v)
        self.assertGreaterEqual(lives, 1, v)
        self.assertTrue(0 <= chance <= 100, v)
        for ticks in v[26:30]:
            self.assertGreaterEqual(ticks, 0, v)
        players, cpus, tile_set, player_set, bonus_set = v[30:35]
        self.assertTrue(2 <= players <= 4, v)
        self.assertTrue(0 <= cpus <= players, v)
        self.assertTrue(0 <= tile_set < self.set_count("platform*.bmp"), v)
        self.assertTrue(0 <= player_set < self.set_count("player*.bmp"), v)
        self.assertTrue(0 <= bonus_set < self.set_count("bonus*.bmp"), v)
        self.assertIn(v[35], (0, 1), v)  # the CPU level

    def test_random_keys_for_a_minute(self):
        rng = random.Random(SEED)
        names = [k for k, _ in KEYS]
        weights = [w for _, w in KEYS]
        end = time.monotonic() + STORM_SECONDS
        config = None
        runs = clean_quits = keys_sent = 0
        while True:
            game = self.start(config=config)
            runs += 1
            game.wait_painted()
            while game.proc.poll() is None and time.monotonic() < end:
                if rng.random() < 0.1:
                    game.press(rng.choice(HELD), rng.uniform(0.05, 0.4))
                    keys_sent += 1
                else:
                    batch = rng.choices(names, weights, k=20)
                    game.key(*batch, delay=rng.choice((8, 15, 30)))
                    keys_sent += len(batch)
            if game.proc.poll() is None:
                break
            # A random Return on "Wyjscie": a clean quit; carry on from the file it wrote.
            self.assertEqual(game.wait_exit(), 0, "the game stopped during the storm")
            config = game.config_bytes()
            self.check_config(config)
            clean_quits += 1
            game.stop()
            if time.monotonic() >= end:
                break
        print("key storm: %d keys, %d runs, %d quits by the menu" % (keys_sent, runs, clean_quits))

        if game.proc.poll() is None:
            # Still alive and still drawing: Escape leads to the menus, where the demonstration
            # match goes on behind them.
            game.key("Escape")
            first = game.screenshot()
            wait_until(lambda: game.screenshot().differs(first) > 0, 10, 0.1, "the game to draw on")
            game.key("alt+F4")
            try:
                code = game.wait_exit(5)
            except AssertionError:
                code = game.close_until_exit()
            self.assertEqual(code, 0)
            self.check_config(game.config_bytes())


if __name__ == "__main__":
    main()
