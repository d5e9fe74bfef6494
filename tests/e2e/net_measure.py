"""Measures network play on loopback (not a test; run by hand):

    python3 tests/e2e/net_measure.py build/game [SECONDS]

Two machines directly, two and four through the lossy proxy of test_net.py (5 % loss,
50 +- 20 ms each way), and two through the proxy without loss: for each machine the bytes per
second it sent and received, the input delay the host chose, and the passes per minute in which
the match stood still waiting for intents."""

import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
import test_net  # noqa: E402
from harness import wait_until  # noqa: E402


def run(game_dir, seconds, machines, proxy_kw):
    x = test_net.SharedX()
    started = []
    proxy = None
    try:
        port = test_net.free_port()
        host = test_net.Machine(game_dir, x, ["--host", str(port), "--start-when", str(machines), "--players", "0"], 0,
                                env={"VORTELING_NET_LOOPBACK_ONLY": "1"})
        started.append(host)
        wait_until(lambda: "Gra zalozona" in host.stdout(), 20)
        target = port
        if proxy_kw is not None:
            proxy = test_net.LossyProxy(port, lifetime=seconds + 60, **proxy_kw)
            proxy.start()
            target = proxy.port
        for i in range(1, machines):
            started.append(test_net.Machine(game_dir, x, ["--join", "127.0.0.1:%d" % target, "--players", "0"], i,
                                            env={"VORTELING_NET_LOOPBACK_ONLY": "1"}))
        wait_until(lambda: all("Start gry" in m.stdout() for m in started), 40)
        for m in started:
            m.find_window()
        time.sleep(seconds)
        for m in started:
            m.close_until_exit()
        lines = []
        for m in started:
            wait_until(lambda: "Siec:" in m.stdout(), 10)
            s = re.search(r"Siec: wyslano (\d+) B/s, odebrano (\d+) B/s, (\d+) taktow w (\d+) ms, (\d+) przestojow, "
                          r"opoznienie (\d+)", m.stdout())
            sent, received, ticks, ms, stalls, delay = map(int, s.groups())
            lines.append("  machine %d: sent %5d B/s, received %5d B/s, delay %d, %5.1f ticks/s, %6.1f stalled "
                         "passes/min%s" % (m.place, sent, received, delay, ticks * 1000.0 / ms, stalls * 60000.0 / ms,
                                           "  (rtt %s)" % re.search(r"Pomiar RTT: (\d+ ms)", m.stdout()).group(1)
                                           if m.place == 0 else ""))
            if "Rozsynchronizowanie" in m.stdout():
                lines.append("  machine %d: OUT OF SYNC" % m.place)
        return lines
    finally:
        for m in started:
            m.stop()
        if proxy:
            proxy.stop()
        x.server.stop()


def main():
    game_dir = os.path.abspath(sys.argv[1])
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60
    cases = [("2 machines, direct", 2, None),
             ("2 machines, proxy 50+-20 ms each way, no loss", 2, dict(loss=0.0)),
             ("2 machines, proxy 5 % loss, 50+-20 ms", 2, dict()),
             ("4 machines, proxy 5 % loss, 50+-20 ms", 4, dict())]
    for name, machines, proxy_kw in cases:
        print(name)
        for line in run(game_dir, seconds, machines, proxy_kw):
            print(line)
        sys.stdout.flush()


if __name__ == "__main__":
    main()
