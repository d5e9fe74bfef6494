"""Watching a network match on loopback: a machine with no players comes into a running match,
shows it as it runs, ends its rounds at the same ticks with the same state as the host and, once
the match is paused, shows the host's very picture. Every wait polls with a deadline."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import MAIN_MENU_BOX, GameTestCase, main, wait_until  # noqa: E402
from test_net import Machine, SharedX, config_bytes, free_port  # noqa: E402


class SpectateTest(GameTestCase):
    def setUp(self):
        self.x = SharedX()
        self.addCleanup(self.x.server.stop)

    def machine(self, args, place, **kw):
        m = Machine(self.game_dir, self.x, [str(a) for a in args], place, **kw)
        self.addCleanup(m.stop)
        return m

    def test_a_spectator_joining_mid_match_ends_the_same_rounds_and_shows_the_same_paused_picture(self):
        port = free_port()
        # Four classic CPU players with one life, three bombs and long flames each: the rounds are short.
        host = self.machine(["--host", port, "--start-when", 1, "--players", 0], 0,
                            config=config_bytes(cpuPlayerCount=4, lives=1, bombCount=3, bombPower=5))
        host.wait_output(r"Start gry: 1 komputery, 4 graczy")
        host.find_window()
        # Mid-match: the host's picture has moved on before the spectator comes.
        first = host.wait_shot(lambda s: True, what="the host's match")
        host.wait_shot(lambda s: s.rgb != first.rgb, what="the host's match going on")
        spectator = self.machine(["--watch", "127.0.0.1:%d" % port], 1)
        spectator.wait_output(r"Ogladasz gre u 127\.0\.0\.1:%d" % port)
        host.wait_output(r"Dolaczyl widz \(127\.0\.0\.1\)")
        spectator.find_window()

        # The round ends on the spectator at the same tick, in the same state as on the host. A round
        # may have ended on the host before the spectator came: F2 on the host starts the next one
        # (it does nothing while a round runs).
        pressed = [0.0]

        def ends():
            watched = spectator.round_ends()
            if not watched and host.round_ends() and time.monotonic() - pressed[0] > 3:
                host.press("F2", 0.3)
                pressed[0] = time.monotonic()
            return watched or None
        try:
            watched = wait_until(ends, 150, 0.5, "a round end on the spectator")
        except AssertionError:
            raise AssertionError("host: %s\nspectator: %s" % (host.stdout()[-800:], spectator.stdout()[-800:]))
        for end in watched:
            self.assertIn(end, host.round_ends())

        # Paused on the host in the next round, both windows stop at the same tick and show the same picture.
        ended = host.screenshot()
        host.press("F2", 0.3)
        host.wait_shot(lambda s: s.rgb != ended.rgb, what="the host's next round")
        host.key("p")
        shots = {}

        def identical():
            shots["host"], shots["spectator"] = host.screenshot(), spectator.screenshot()
            return shots["host"].rgb == shots["spectator"].rgb
        try:
            wait_until(identical, 20, 0.2, "the paused host and spectator pixel-identical")
        finally:
            if shots:
                host.keep_shot(shots["host"], "paused host")
                spectator.keep_shot(shots["spectator"], "paused spectator")
        # Resumed, the spectator plays on; Escape takes it back to its menu, the host plays on.
        host.key("p")
        wait_until(lambda: spectator.screenshot().rgb != shots["spectator"].rgb, 10, 0.2, "the watched match going on")
        spectator.key("Escape")
        spectator.wait_shot(lambda s: spectator.text_pixels(s, MAIN_MENU_BOX) > 300, what="the spectator's menu")
        self.assertNotIn("Rozsynchronizowanie", host.stdout())
        self.assertEqual(0, spectator.close_until_exit())
        self.assertEqual(0, host.close_until_exit())


if __name__ == "__main__":
    main()
