"""Coming into a running network match on loopback: a machine with no players watches it, ends
its rounds at the same ticks with the same state as the host and, once the match is paused, shows
the host's very picture; a joiner killed and started again comes back into the match and plays its
figure again from the next round. Every wait polls with a deadline."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import MAIN_MENU_BOX, GameTestCase, check_replay, kept_matches, main, read_replay, wait_until  # noqa: E402
from test_net import GREEN, Machine, SharedX, config_bytes, free_port  # noqa: E402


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

    def test_a_killed_joiner_comes_back_and_plays_its_figure_again_from_the_next_round(self):
        port = free_port()
        address = "127.0.0.1:%d" % port
        config = config_bytes(playerCount=2, cpuPlayerCount=0, lives=1)
        host = self.machine(["--host", port, "--start-when", 2], 0, config=config)
        host.wait_output("Gra zalozona")
        joiner = self.machine(["--join", address], 1, config=config)
        for m in (host, joiner):
            m.wait_output(r"Start gry: 2 komputery, 2 graczy")
            m.find_window()
        rejoin = os.path.join(joiner.folder, "rejoin")

        def token():
            if not os.path.exists(rejoin):
                return None
            with open(rejoin, "rb") as f:
                data = f.read()
            return data if data.count(b"\n") == 3 else None
        kept = wait_until(token, 10, 0.1, "the joiner's token")
        self.assertEqual(0o600, os.stat(rejoin).st_mode & 0o777)
        joiner.kill()
        host.wait_output(r"Komputer 2 .*graczy prowadzi CPU od taktu \d+", timeout=30)
        # Started again with what it kept: it watches until it has caught up, then plays again.
        again = self.machine(["--join", address], 1, config=config, files={"rejoin": kept})
        again.wait_output(r"Ogladasz gre u 127\.0\.0\.1:%d" % port)
        host.wait_output(r"Komputer 2 wraca do gry od taktu \d+")
        again.wait_output(r"Wrocono do gry jako komputer 2 od taktu \d+")
        self.assertNotIn("%016x" % int(kept.split()[-1], 16), host.stdout() + again.stdout(), "the token in a log")
        again.find_window()
        # Green is the CPU's until the round ends: red lays a bomb where it stands, and F2
        # starts the next round, in which green is the restarted machine's again.
        if not host.round_ends():
            host.press("Control_R", 0.2)
        host.wait_output(r"Koniec rundy w takcie \d+", timeout=30)
        again.wait_output(r"Koniec rundy w takcie \d+", timeout=30)
        self.assertEqual(host.round_ends()[-1], again.round_ends()[-1])
        host.press("F2", 0.3)
        start_box = (560, 32, 620, 80)
        starts = [m.wait_shot(lambda s: s.bbox(GREEN, start_box), what="green at its start").bbox(GREEN, start_box)
                  for m in (host, again)]
        self.assertEqual(starts[0], starts[1])
        # Nobody presses a key: green stands at its start, as no CPU player would.
        until = time.monotonic() + 1.5
        while time.monotonic() < until:
            self.assertEqual(starts[0], host.screenshot().bbox(GREEN, start_box), "green left its start by itself")
            time.sleep(0.1)

        def moved(s):
            return s.bbox(GREEN, (384, 32, 640, 200)) not in (starts[0], None)
        deadline = time.monotonic() + 20
        for key in ["Left", "Down", "Left", "Down"] * 3:
            again.press(key, 0.4)
            if moved(again.screenshot()) or time.monotonic() > deadline:
                break
        for m in (host, again):
            m.wait_shot(moved, timeout=10, what="green walking on machine %d" % m.place)
        for m in (host, again):
            self.assertNotIn("Rozsynchronizowanie", m.stdout())
        self.assertEqual(0, again.close_until_exit())
        self.assertEqual(0, host.close_until_exit())
        # The host kept the match with green handed to the CPU and given back, and it checks out.
        flags = b"".join(bytes(c[4])[4::5] for c in read_replay(kept_matches(host.folder)[-1])[1])
        handed = flags.find(bytes([0x20]))
        self.assertGreaterEqual(handed, 0, "the handover in the host's frames")
        self.assertIn(bytes([0]), flags[handed:], "green given back in the host's frames")
        checked = check_replay(host.folder, kept_matches(host.folder)[-1])
        self.assertEqual((checked.returncode, checked.stdout.splitlines()[-1]), (0, "Zgodne"), checked.stdout)


if __name__ == "__main__":
    main()
