"""The menus in the real window: waking from the attract mode, starting a match and coming back,
changing options and a key binding, and finding them in "config" after "Wyjscie"."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import (DEFAULT_CONFIG_INTS, KEYS_VALUE_X, MAIN_MENU_BOX, OPTIONS_VALUE_X,  # noqa: E402
                     PLAYER_COLOURS, GameTestCase, config_ints, label_box, main, value_box, wait_until)

RED = PLAYER_COLOURS[0]
OPTIONS_LABELS_BOX = (7, 140, 330, 452)  # rows 5 to 16, below the main menu's five


def shows_main_menu(game, shot):
    return game.text_pixels(shot, MAIN_MENU_BOX) > 300 and game.text_pixels(shot, OPTIONS_LABELS_BOX) == 0


def shows_options(game, shot):
    """The whole options page has reached the display (waking from the attract mode first sends
    only the logo's place, the full update follows a frame later)."""
    return all(game.text_pixels(shot, label_box(row, 4)) > 40 for row in range(18))


class MenuTest(GameTestCase):
    def quit_from_main_menu(self, game):
        """From the main menu with "Nowa gra" or "Opcje" selected: "Wyjscie", then Return."""
        if game.cursor_on(game.screenshot(), 0):
            game.key("Up")
        else:
            game.key("Down", "Down", "Down")
        game.wait_shot(lambda s: game.cursor_on(s, 4), what="the cursor on Wyjscie")
        game.key("Return")
        self.assertEqual(game.wait_exit(), 0)
        return config_ints(game.config_bytes())

    def test_first_key_wakes_menu_then_graj_plays_and_escape_returns(self):
        game = self.start()
        game.wait_painted()
        # Attract mode: the logo at the top-left, no menu text.
        game.wait_shot(lambda s: game.logo_pixels(s) > 2000 and game.text_pixels(s) == 0, what="the logo")
        # The first key only wakes the menu, even Return: the main menu with "Nowa gra" selected.
        game.key("Return")
        shot = game.wait_shot(lambda s: shows_main_menu(game, s) and game.logo_pixels(s) < 100,
                              what="the main menu")
        self.assertTrue(game.cursor_on(shot, 0))
        time.sleep(0.2)
        self.assertTrue(shows_main_menu(game, game.screenshot()), "Return in attract mode opened a page")
        # "Nowa gra" opens the options page; Up from "Powrot" wraps to "Graj".
        game.key("Return")
        game.wait_shot(lambda s: shows_options(game, s) and game.cursor_on(s, 0), what="the options page")
        game.key("Up")
        game.wait_shot(lambda s: game.cursor_on(s, 17), what="the cursor on Graj")
        game.key("Return")
        shot = game.wait_shot(lambda s: game.text_pixels(s) == 0 and s.bbox(RED, (0, 0, 96, 96)),
                              what="the match without the menu")
        x0, y0, x1, y1 = shot.bbox(RED)
        self.assertTrue(32 <= x0 and x1 < 64 and 32 <= y0 and y1 < 64, "player 1 at %s" % (shot.bbox(RED),))
        # Escape: back to the main menu, "Nowa gra" selected.
        game.key("Escape")
        game.wait_shot(lambda s: shows_main_menu(game, s) and game.cursor_on(s, 0), what="the main menu again")
        self.assertEqual(self.quit_from_main_menu(game), DEFAULT_CONFIG_INTS)

    def test_option_changes_show_and_are_saved_and_attract_mode_keeps_the_page(self):
        game = self.start()
        game.wait_painted()
        game.key("space")
        game.wait_shot(lambda s: shows_main_menu(game, s), what="the main menu")
        game.key("Return")
        game.wait_shot(lambda s: shows_options(game, s), what="the options page")

        def value(shot, row):
            return game.text_mask(shot, value_box(OPTIONS_VALUE_X, row))

        def wait_same(row, reference_row, what):
            return game.wait_shot(lambda s: value(s, row) and value(s, row) == value(s, reference_row), what=what)

        start = game.screenshot()
        one = value(start, 5)                     # "Sila bomb" reads 1
        self.assertEqual(value(start, 3), one)    # "Predkosc ruchu" reads 1 too
        self.assertNotEqual(value(start, 13), one)

        # Right on "Predkosc ruchu": 1 -> 2, drawn like "Kafelki"'s 2.
        game.key("Down", "Down", "Down")
        game.wait_shot(lambda s: game.cursor_on(s, 3), what="the cursor on Predkosc ruchu")
        game.key("Right")
        wait_same(3, 13, "Predkosc ruchu 2")
        # Shift+Right on "Ilosc bomb": 1 -> 11.
        game.key("Down")
        game.wait_shot(lambda s: game.cursor_on(s, 4), what="the cursor on Ilosc bomb")
        game.key_with("Shift_L", "Right")
        game.wait_shot(lambda s: value(s, 4) and value(s, 4) != one, what="Ilosc bomb changed")
        # "Ilosc zyc": Shift+Left 10 -> 1 (the lower bound), drawn like "Sila bomb"'s 1; then
        # Shift+Right 1 -> 11, drawn like "Ilosc bomb"'s 11.
        game.key("Down", "Down", "Down")
        game.wait_shot(lambda s: game.cursor_on(s, 7), what="the cursor on Ilosc zyc")
        game.key_with("Shift_R", "Left")
        wait_same(7, 5, "Ilosc zyc 1")
        game.key_with("Shift_L", "Right")
        shown = wait_same(7, 4, "Ilosc zyc 11")
        self.assertEqual(value(shown, 3), value(shown, 13))

        # Ten seconds without a key: the page gives way to the logo; a key brings it back as it was.
        idle_from = time.monotonic()
        game.wait_shot(lambda s: game.logo_pixels(s) > 2000 and game.text_pixels(s, OPTIONS_LABELS_BOX) == 0,
                       timeout=20, interval=0.2, what="the attract mode")
        self.assertGreater(time.monotonic() - idle_from, 8.0)
        game.key("space")
        back = game.wait_shot(lambda s: shows_options(game, s) and game.logo_pixels(s) < 100
                              and game.cursor_on(s, 7), what="the page again, Ilosc zyc selected")
        self.assertEqual(value(back, 7), value(back, 4))

        # "Powrot", then "Wyjscie": the file holds the new values.
        game.key(*["Up"] * 7)
        game.wait_shot(lambda s: game.cursor_on(s, 0), what="the cursor on Powrot")
        game.key("Return")
        game.wait_shot(lambda s: shows_main_menu(game, s), what="the main menu")
        expected = list(DEFAULT_CONFIG_INTS)
        expected[20] = 11   # bombCount
        expected[23] = 2    # moveSpeed
        expected[24] = 11   # lives
        self.assertEqual(self.quit_from_main_menu(game), expected)

    def test_binding_a_as_player_1_fire_shows_and_is_saved(self):
        game = self.start()
        start = self.open_keys_page(game)

        def value(shot, row):
            return game.text_mask(shot, value_box(KEYS_VALUE_X, row))

        # Player 2's Left key is A: its name, as the game draws it, is the reference.
        left_name = value(start, 3)
        game.key("Down", "Down")
        game.wait_shot(lambda s: game.cursor_on(s, 2), what="the cursor on Gracz")
        game.key("Right")
        a_name = value(game.wait_shot(lambda s: value(s, 3) and value(s, 3) != left_name,
                                      what="player 2's keys"), 3)
        game.key("Left")
        game.wait_shot(lambda s: value(s, 3) == left_name, what="player 1's keys again")

        game.key(*["Down"] * 5)
        before = game.wait_shot(lambda s: game.cursor_on(s, 7), what="the cursor on Strzal")
        self.assertNotEqual(value(before, 7), a_name)
        prompt = label_box(8, 18)
        self.assertEqual(game.text_pixels(before, prompt), 0)
        game.key("Return")
        game.wait_shot(lambda s: game.text_pixels(s, prompt) > 300, what="Nacisnij przycisk!")
        game.key("a")
        game.wait_shot(lambda s: value(s, 7) == a_name and game.text_pixels(s, prompt) == 0,
                       what="A shown as player 1's Fire")

        # Down from the last row wraps to "Powrot", which leads back to "Opcje".
        game.key("Down")
        game.wait_shot(lambda s: game.cursor_on(s, 0), what="the cursor on Powrot")
        game.key("Return")
        game.wait_shot(lambda s: shows_main_menu(game, s) and game.cursor_on(s, 1), what="the main menu")
        expected = list(DEFAULT_CONFIG_INTS)
        expected[4] = 97
        self.assertEqual(self.quit_from_main_menu(game), expected)

    def open_keys_page(self, game):
        game.wait_painted()
        game.key("space")
        game.wait_shot(lambda s: shows_main_menu(game, s), what="the main menu")
        game.key("Down")
        game.wait_shot(lambda s: game.cursor_on(s, 1), what="the cursor on Opcje")
        game.key("Return")
        return game.wait_shot(lambda s: game.text_pixels(s, label_box(7, 7)) > 100 and game.cursor_on(s, 0),
                              what="the keys page")

    def test_sound_switched_off_stays_off_in_the_next_run(self):
        game = self.start()
        on = game.text_mask(self.open_keys_page(game), value_box(KEYS_VALUE_X, 1))
        game.key("Down")
        game.wait_shot(lambda s: game.cursor_on(s, 1), what="the cursor on Audio")
        game.key("Return")
        off = game.text_mask(game.wait_shot(lambda s: game.text_mask(s, value_box(KEYS_VALUE_X, 1)) != on,
                                            what="Audio Off"), value_box(KEYS_VALUE_X, 1))
        game.key("Up")
        game.wait_shot(lambda s: game.cursor_on(s, 0), what="the cursor on Powrot")
        game.key("Return")
        game.wait_shot(lambda s: shows_main_menu(game, s) and game.cursor_on(s, 1), what="the main menu")
        saved = self.quit_from_main_menu(game)
        expected = list(DEFAULT_CONFIG_INTS)
        expected[36] = 0   # the sound switch, after the CPU level
        self.assertEqual(saved, expected)

        # The next run shows "Off" and plays no start fanfare (the disk driver records silence).
        again = self.start(config=game.config_bytes(), audio="disk")
        shot = self.open_keys_page(again)
        self.assertEqual(again.text_mask(shot, value_box(KEYS_VALUE_X, 1)), off)
        again.key("Return")
        again.wait_shot(lambda s: shows_main_menu(again, s) and again.cursor_on(s, 1), what="the main menu")
        again.key("Up", "Return")
        again.wait_shot(lambda s: again.text_pixels(s, label_box(16, 4)) > 40, what="the options page")
        again.key("Up")
        again.wait_shot(lambda s: again.cursor_on(s, 17), what="the cursor on Graj")
        start = again.audio_size()
        again.key("Return")
        again.wait_shot(lambda s: again.text_pixels(s) == 0 and s.bbox(RED, (0, 0, 96, 96)), what="the match")
        wait_until(lambda: again.audio_size() > start + 2 * 88200, 10, what="two seconds of sound output")
        self.assertLess(max(map(abs, again.audio_samples(start)), default=0), 300, "a sound with Audio off")
        self.assertEqual(again.close_until_exit(), 0)
        self.assertEqual(config_ints(again.config_bytes()), expected)


if __name__ == "__main__":
    main()
