"""Measures how soon a machine's own key press shows on its own screen in network play, beside a
local game, side by side in one run (not a test; run by hand):

    python3 tests/e2e/net_latency.py GAME_DIR [--old OLD_GAME_DIR] [--presses N] [--rounds R]

Cases: a local game (two human players), and network matches of 2 and 4 machines with the
joiners behind the lossy proxy of test_net.py at 50 and 100 ms each way (jitter 10 ms, 2 %
lost). Every machine has one human player and there is no CPU player, so nothing moves but the
figure pressed for. On each machine in turn bench/key_latency.c presses Right and Left through
XTest and polls the window's region round that machine's own figure until it changes. Printed per
case: the median and 95th percentile of every machine's presses, ticks a second on the host (and
on the slowest machine of any match),
corrections a minute and their depth, and the bytes a second each machine sent; with --old, the
2-machine 50 ms line is also played on that build (lockstep) for its latency and traffic, with
--prev the 4-machine 50 ms line on another build. The
cases take turns, R rounds of each. Addresses are 127.0.0.1 only; every process stops by itself."""

import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
import test_net  # noqa: E402
from harness import wait_until  # noqa: E402

ENV = {"VORTELING_NET_LOOPBACK_ONLY": "1"}
HERE = os.path.dirname(os.path.abspath(__file__))
# Where each slot's figure starts, in window coordinates, and the region round it.
SLOT_REGION = [(0, 0, 160, 128), (480, 0, 160, 128), (0, 352, 160, 128), (480, 352, 160, 128)]


def build_key_latency(folder):
    out = os.path.join(folder, "key_latency")
    subprocess.run(["cc", "-O2", "-o", out, os.path.join(HERE, "..", "..", "bench", "key_latency.c"),
                    "-lX11", "-lXext", "-lXtst"], check=True)
    return out


def window_origin(m):
    geo = m.xdo("getwindowgeometry", m.window).stdout
    x, y = re.search(r"Position: (\d+),(\d+)", geo).groups()
    return int(x), int(y)


def measure(tool, m, slot, presses):
    m.xdo("windowfocus", "--sync", m.window, check=False)
    ox, oy = window_origin(m)
    x, y, w, h = SLOT_REGION[slot]
    out = subprocess.run([tool, str(presses), str(ox + x), str(oy + y), str(w), str(h), "Right", "Left"],
                         env=dict(os.environ, DISPLAY=m.xserver.name), capture_output=True, text=True,
                         timeout=presses * 2 + 30).stdout
    return [float(v) for v in re.findall(r"press \d+: ([\d.]+) ms", out)]


def closing(m):
    out = m.stdout()
    s = re.search(r"Siec: wyslano (\d+) B/s.*?(\d+) taktow w (\d+) ms", out)
    r = re.search(r"Cofniecia: (\d+) w (\d+) ms, (\d+) taktow ponownie, najglebsze (\d+), wedlug glebokosci([^\n]*)",
                  out)
    return s, r


def local_case(game_dir, tool, presses):
    x = test_net.SharedX()
    try:
        config = test_net.config_bytes(playerCount=2, cpuPlayerCount=0)
        m = test_net.Machine(game_dir, x, [], 0, env=ENV, config=config)
        m.find_window(60)
        time.sleep(2)
        m.wake_menu()
        for k in ("Return", "Up", "Return"):  # "Nowa gra", up to "Graj", start
            m.key(k)
            time.sleep(0.4)
        time.sleep(3)
        lat = measure(tool, m, 0, presses)
        m.stop()
        return {"latency": {0: lat}}
    finally:
        x.server.stop()


def net_case(game_dir, tool, machines, delay_ms, presses, seed):
    x = test_net.SharedX()
    started, proxy = [], None
    try:
        config = test_net.config_bytes(playerCount=machines, cpuPlayerCount=0)
        port = test_net.free_port()
        host = test_net.Machine(game_dir, x, ["--host", str(port), "--start-when", str(machines)], 0, env=ENV,
                                config=config)
        started.append(host)
        wait_until(lambda: "Gra zalozona" in host.stdout(), 30)
        proxy = test_net.LossyProxy(port, loss=0.02, delay=delay_ms / 1000.0, jitter=0.010, lifetime=900, seed=seed)
        proxy.start()
        for i in range(1, machines):
            j = test_net.Machine(game_dir, x, ["--join", "127.0.0.1:%d" % proxy.port], i, env=ENV, config=config)
            started.append(j)
            # One at a time, so that the slots go in this order.
            wait_until(lambda: "Dolaczono" in j.stdout(), 30)
        wait_until(lambda: all("Start gry" in m.stdout() for m in started), 60)
        for m in started:
            m.find_window(60)
        time.sleep(3)  # the own-figure marks gone
        began = time.monotonic()
        lat = {}
        for slot, m in enumerate(started):
            lat[slot] = measure(tool, m, slot, presses)
        played = time.monotonic() - began
        for m in started:
            m.close_until_exit(30)
        rows = []
        for m in started:
            wait_until(lambda: closing(m)[0] or "Gospodarz" in m.stdout(), 15)
            rows.append(closing(m))
        lost = sum(1 for m in started[1:] if re.search(r"Gospodarz odlaczyl|Utracono polaczenie|Gospodarz nie|"
                                                        r"Rozsynchronizowanie", m.stdout()))
        return {"latency": lat, "rows": rows, "played_s": played, "dropped": lost}
    finally:
        for m in started:
            m.stop()
        if proxy:
            proxy.stop()
        x.server.stop()


def summary(name, results):
    per_slot = {}
    ticks, corrections, again, deepest, depths, sent, slowest = [], [], [], 0, {}, {}, []
    for res in results:
        for slot, lat in res["latency"].items():
            per_slot.setdefault(slot, []).extend(lat)
        for m, (s, r) in enumerate(res.get("rows", [])):
            if s:
                sent.setdefault(m, []).append(int(s.group(1)))
            if r:
                ms = int(r.group(2))
                corrections.append(int(r.group(1)) * 60000.0 / ms)
                again.append(int(r.group(3)) / max(1, int(r.group(1))))
                deepest = max(deepest, int(r.group(4)))
                for d, n in re.findall(r"(\d+):(\d+)", r.group(5)):
                    depths[int(d)] = depths.get(int(d), 0) + int(n)
        if res.get("rows") and res["rows"][0][0]:
            s = res["rows"][0][0]
            ticks.append(int(s.group(2)) * 1000.0 / int(s.group(3)))
        for s, _ in res.get("rows", []):
            if s:
                slowest.append(int(s.group(2)) * 1000.0 / int(s.group(3)))
    parts = []
    for slot in sorted(per_slot):
        lat = sorted(per_slot[slot])
        if lat:
            parts.append("machine %d: median %.1f ms p95 %.1f ms (%d presses)"
                         % (slot + 1, statistics.median(lat), lat[int(0.95 * (len(lat) - 1) + 0.5)], len(lat)))
    line = name + ": " + "; ".join(parts)
    if ticks:
        line += "; host %.1f ticks/s (slowest machine of any match %.1f)" % (statistics.median(ticks), min(slowest))
    if corrections:
        line += "; corrections %.0f/min per machine (median), %.1f ticks deep on average, deepest %d" % (
            statistics.median(corrections), statistics.mean(again), deepest)
        line += ", by depth " + " ".join("%d:%d" % kv for kv in sorted(depths.items()))
    if sent:
        line += "; sent %s B/s (medians by machine)" % "/".join("%.0f" % statistics.median(sent[m]) for m in sorted(sent))
    if any(r.get("dropped") for r in results):
        line += "; DROPPED %d" % sum(r.get("dropped", 0) for r in results)
    print(line)
    sys.stdout.flush()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("game_dir")
    p.add_argument("--old", default="")
    p.add_argument("--prev", default="", help="another build whose 4-machine 50 ms line is played beside")
    p.add_argument("--presses", type=int, default=30)
    p.add_argument("--rounds", type=int, default=2)
    args = p.parse_args()
    game = os.path.abspath(args.game_dir)
    with tempfile.TemporaryDirectory() as folder:
        tool = build_key_latency(folder)
        cases = [("local game", lambda: local_case(game, tool, args.presses))]
        for machines in (2, 4):
            for delay in (50, 100):
                cases.append(("%d machines %d ms 2 %%" % (machines, delay),
                              lambda m=machines, d=delay: net_case(game, tool, m, d, args.presses, m * 100 + d)))
        if args.old:
            old = os.path.abspath(args.old)
            cases.append(("lockstep build, 2 machines 50 ms 2 %",
                          lambda: net_case(old, tool, 2, 50, args.presses, 250)))
        if args.prev:
            prev = os.path.abspath(args.prev)
            cases.append(("previous build, 4 machines 50 ms 2 %",
                          lambda: net_case(prev, tool, 4, 50, args.presses, 450)))
        results = {name: [] for name, _ in cases}
        for _ in range(args.rounds):
            for name, run in cases:
                try:
                    results[name].append(run())
                except Exception as e:  # a case that broke says so and the others go on
                    print(name, "FAILED:", str(e).splitlines()[0] if str(e) else repr(e))
        for name, _ in cases:
            summary(name, results[name])


if __name__ == "__main__":
    main()
