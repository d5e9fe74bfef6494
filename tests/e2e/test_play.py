"""A round played through in the real window: walking, a bomb with its flames and its sound, the
results table, F2 for the next round, back to the menu and out, with the chosen options saved."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import (DEFAULT_CONFIG_INTS, MAIN_MENU_BOX, OPTIONS_VALUE_X, PLAYER_COLOURS,  # noqa: E402
                     GameTestCase, config_ints, label_box, main, value_box, wait_until)

RED = PLAYER_COLOURS[0]
GREEN = PLAYER_COLOURS[1]
TABLE_BOX = (32, 32, 32 + 558, 32 + 78)


def centre(box):
    return (box[0] + box[2]) / 2.0, (box[1] + box[3]) / 2.0


class PlayTest(GameTestCase):
    def wake_menu(self, game):
        game.wait_painted()
        game.key("space")
        game.wait_shot(lambda s: game.text_pixels(s, MAIN_MENU_BOX) > 300, what="the main menu")

    def wait_value_like(self, game, row, reference_row, what):
        """Waits until option row shows the same text as reference_row."""
        def same(shot):
            mine = game.text_mask(shot, value_box(OPTIONS_VALUE_X, row))
            return mine and mine == game.text_mask(shot, value_box(OPTIONS_VALUE_X, reference_row))
        return game.wait_shot(same, what=what)

    def test_round_bomb_sound_table_next_round_and_quit(self):
        game = self.start(audio="disk")
        self.wake_menu(game)

        # "Nowa gra": two players, no CPU (player 2 stands still, so only player 1 acts and
        # nothing but the fanfare and player 1's bomb makes a sound), one life.
        game.key("Return")
        game.wait_shot(lambda s: game.text_pixels(s, label_box(16, 4)) > 100, what="the options page")
        game.key("Down", "Left", "Left")
        self.wait_value_like(game, 1, 13, "2 players (shown like Kafelki's 2)")
        game.key("Down", "Left", "Left")
        self.wait_value_like(game, 2, 14, "0 CPU players (shown like Gracze's 0)")
        game.key("Down", "Down", "Down", "Down", "Down")
        game.wait_shot(lambda s: game.cursor_on(s, 7), what="the cursor on Ilosc zyc")
        game.key_with("Shift_L", "Left")
        self.wait_value_like(game, 7, 3, "1 life (shown like Predkosc ruchu's 1)")
        game.key(*["Down"] * 10)
        game.wait_shot(lambda s: game.cursor_on(s, 17), what="the cursor on Graj")

        audio_start = game.audio_size()
        round_start = time.monotonic()
        game.key("Return")
        # Play: no menu text, player 1 in its corner cell.
        shot = game.wait_shot(lambda s: game.text_pixels(s) == 0 and s.bbox(RED, (0, 0, 96, 96)),
                              what="the match without menu")
        x0, y0 = centre(shot.bbox(RED))
        self.assertTrue(32 <= x0 < 64 and 32 <= y0 < 64, (x0, y0))

        # Walk up and right together: up to the top row (row 1 is clear from column 1 to 2),
        # then on to the right; the horizontal speed is one pixel per tick.
        game.hold("Up", "Right")
        try:
            samples = []
            def moving_right():
                s = game.screenshot()
                box = s.bbox(RED, (0, 0, 160, 96))
                if box:
                    samples.append((s.taken_at, centre(box)[0]))
                return len(samples) > 1 and samples[-1][1] - samples[0][1] >= 2
            wait_until(moving_right, 3, 0.01, "player 1 walking right")
            start_t, start_x = samples[-1]
            samples.clear()
            while time.monotonic() < start_t + 0.5:
                s = game.screenshot()
                box = s.bbox(RED, (0, 0, 160, 96))
                if box:
                    samples.append((s.taken_at, centre(box)[0]))
        finally:
            game.release("Up", "Right")
        # Up to 37 pixels are free before the block or wall beyond column 2; leave out samples
        # taken after it stopped there.
        running = [p for p in samples if p[1] - start_x < 33]
        self.assertTrue(running, samples)
        end_t, end_x = running[-1]
        self.assertGreater(end_t - start_t, 0.25, samples)
        speed = (end_x - start_x) / (end_t - start_t)
        self.assertTrue(30 <= speed <= 80, "player 1 walked %.1f px/s: %s" % (speed, samples))

        # The fanfare (under 1.5 s) is over before the bomb is laid.
        wait_until(lambda: time.monotonic() > round_start + 1.8, 3, what="the end of the fanfare")
        rate = (game.audio_size() - audio_start) / (time.monotonic() - round_start)
        self.assertGreater(rate, 50000, "disk audio bytes per second")
        player_box = game.screenshot().bbox(RED)
        px, py = centre(player_box)
        near = (int(px) - 112, int(py) - 112, int(px) + 112, int(py) + 112)
        flame_colours = game.palette("explosion.bmp")
        before = game.screenshot()
        self.assertEqual(before.count_any(flame_colours, near), 0)

        lay_size = game.audio_size()
        laid_at = time.monotonic()
        game.press("Control_R")
        flames = game.wait_shot(lambda s: s.count_any(flame_colours, near) > 200, timeout=4,
                                what="the flames of player 1's bomb")
        flame_size = game.audio_size()
        fuse = flames.taken_at - laid_at
        self.assertTrue(1.2 < fuse < 2.6, "flames %.2f s after the bomb was laid" % fuse)

        # With one life player 1 dies in its own flames; player 2 wins once they are gone.
        table = game.wait_shot(lambda s: game.text_pixels(s, TABLE_BOX) > 500, timeout=10,
                               what="the results table")

        # The sound: the fanfare at the start, silence while the fuse burns, the explosion when
        # the flames appear.
        def audio_window(at_bytes, from_s, to_s):
            a = int(at_bytes + from_s * rate) // 4 * 4
            b = int(at_bytes + to_s * rate) // 4 * 4
            return game.audio_samples(max(a, 0), b)
        wait_until(lambda: game.audio_size() > flame_size + rate, 5, what="more audio")
        fanfare = audio_window(audio_start, 0.0, 1.2)
        fuse_time = audio_window(lay_size, 0.2, fuse - 0.4)
        bang = audio_window(flame_size, -0.35, 0.6)
        self.assertGreater(max(map(abs, fanfare)), 2000, "the start fanfare")
        self.assertLess(max(map(abs, fuse_time), default=0), 300, "silence while the fuse burns")
        self.assertGreater(max(map(abs, bang)), 2000, "the explosion sound")

        # F2: the table goes, both players stand in their corners again.
        game.press("F2")
        shot = game.wait_shot(lambda s: game.text_pixels(s, TABLE_BOX) == 0 and s.bbox(RED), what="the next round")
        x1, y1 = centre(shot.bbox(RED))
        self.assertTrue(32 <= x1 < 64 and 32 <= y1 < 64, (x1, y1))
        self.assertTrue(shot.bbox(GREEN, (544, 0, 640, 96)), "player 2 in the top-right corner")

        # Escape: the main menu over the round, now a demonstration; "Wyjscie" quits.
        game.key("Escape")
        game.wait_shot(lambda s: game.text_pixels(s, MAIN_MENU_BOX) > 300 and game.cursor_on(s, 0),
                       what="the main menu")
        game.key("Up")
        game.wait_shot(lambda s: game.cursor_on(s, 4), what="the cursor on Wyjscie")
        game.key("Return")
        self.assertEqual(game.wait_exit(), 0)
        expected = list(DEFAULT_CONFIG_INTS)
        expected[24] = 1   # lives
        expected[30] = 2   # playerCount
        expected[31] = 0   # cpuPlayerCount
        self.assertEqual(config_ints(game.config_bytes()), expected)


if __name__ == "__main__":
    main()
