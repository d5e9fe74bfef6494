"""Measures network play on loopback (not a test; run by hand):

    python3 tests/e2e/net_measure.py GAME_DIR [--seconds S] [--parallel N] [--only NAME,...]
                                     [--old OLD_GAME_DIR]

Each case is a match of real game processes under an X server of its own: a host and its
joiners, the joiners behind the lossy proxy of test_net.py (a delay each way, a share of the
packets lost), and for the attacks one misbehaving machine or connection of the probe
(tools/netprobe, built beside the game as GAME_DIR/netprobe). The lines are the grid of
0/50/100 ms each way, 0/2/10 % loss, 2 and 4 machines without an attack; each attack runs on
one ordinary line (50 ms, 2 %, two honest machines). For every case it prints one row: ticks a
second and stalled passes a minute on the host, honest machines dropped, whether every machine
stayed in sync, the host's largest resident memory, and the traffic of the machines (bytes and
datagrams a second each machine sent, and what the proxy carried both ways). The attacks on the
lobby (half-open and silent connections) start three seconds before the honest machines come; a case
whose machines never all start gives how many did and what the joiners said. With --old, two
machines are also measured on that build, side by side, for the traffic ratio, and that build on a
100 ms, 10 % line and under the two attacks that need no protocol of its own (junk, halfopen).

Every address is 127.0.0.1 (the probe's own connections come from 127.0.0.2 and 127.0.0.3);
every process stops by itself at the end of its case. Two players walk all the while (a new
arrow key every quarter of a second, on the host and on the first joiner), and F2 is pressed on
the host every ten seconds for the next round."""

import argparse
import concurrent.futures
import os
import random
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
import test_net  # noqa: E402
from harness import wait_until  # noqa: E402

ENV = {"VORTELING_NET_LOOPBACK_ONLY": "1"}
CONFIG = test_net.config_bytes(lives=1, fuseTicks=40)


class CountingProxy(test_net.LossyProxy):
    """The lossy proxy, counting the bytes and datagrams it is handed both ways."""

    def __init__(self, *args, **kw):
        super().__init__(*args, **kw)
        self.bytes = 0

    def schedule(self, sock, data, address):
        self.bytes += len(data)
        super().schedule(sock, data, address)


def rss_mb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024.0
    except OSError:
        pass
    return 0.0


def traffic(m):
    """(sent B/s, sent datagrams/s, ticks, ms, stalls) from a machine's closing line, old or new."""
    s = re.search(r"Siec: wyslano (\d+) B/s(?: w (\d+) datagramach/s)?.*?(\d+) taktow w (\d+) ms, (\d+) przestojow",
                  m.stdout())
    if not s:
        return None
    sent, datagrams, ticks, ms, stalls = s.groups()
    return int(sent), int(datagrams or 0), int(ticks), int(ms), int(stalls)


def run_case(game_dir, name, seconds, machines, delay_ms, loss, attack=None, probe_dir=None):
    x = test_net.SharedX()
    started, probe, proxy = [], None, None
    try:
        port = test_net.free_port()
        host = test_net.Machine(game_dir, x, ["--host", str(port), "--start-when",
                                              str(machines + (1 if attack in JOINING_ATTACKS else 0)),
                                              "--players", "1"], 0, env=ENV, config=CONFIG)
        started.append(host)
        wait_until(lambda: "Gra zalozona" in host.stdout(), 30)
        proxy = CountingProxy(port, loss=loss, delay=delay_ms / 1000.0, jitter=min(0.02, delay_ms / 2000.0),
                              lifetime=seconds + 120, seed=len(name))
        proxy.start()

        def start_probe():
            return subprocess.Popen([os.path.join(probe_dir or game_dir, "netprobe"), attack, str(port),
                                     str(seconds + 20), str(ATTACK_RATES.get(attack, 50))], cwd=game_dir,
                                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if attack in LOCKING_ATTACKS:
            # The lobby is under attack before the honest machines come.
            probe = start_probe()
            time.sleep(3)
        for i in range(1, machines):
            started.append(test_net.Machine(game_dir, x, ["--join", "127.0.0.1:%d" % proxy.port, "--players", "1"],
                                            i, env=ENV))
        if attack and not probe:
            probe = start_probe()
        try:
            wait_until(lambda: all("Start gry" in m.stdout() for m in started), 60)
        except AssertionError:
            # Honest machines kept out (or a match that never started) is the row.
            return {"name": name, "started": sum("Start gry" in m.stdout() for m in started), "of": len(started),
                    "joiners_say": " | ".join((re.findall(r"(?:Nie mozna|Odmowa|Utracono|Lacze|Dolaczono)[^\n]*",
                                                          m.stdout()) or ["-"])[-1] for m in started[1:])}
        for m in started:
            m.find_window(60)
        peak = 0.0
        end = time.monotonic() + seconds
        next_f2 = time.monotonic() + 10
        next_sample = time.monotonic()
        walker = random.Random(len(name))
        held = {}
        while time.monotonic() < end:
            if time.monotonic() >= next_sample:
                next_sample += 1
                peak = max(peak, rss_mb(host.proc.pid))
            if time.monotonic() > next_f2:  # the next round, now and then
                next_f2 += 10
                host.key("F2", delay=200)
            # Two players walk in turns: the host's and the first joiner's, a new arrow every quarter second.
            m = started[walker.randrange(min(2, len(started)))]
            key = walker.choice(["Left", "Right", "Up", "Down"])
            m.xdo("windowfocus", "--sync", m.window, check=False)
            if held.get(m.place):
                m.key_up(held[m.place])
            m.key_down(key)
            held[m.place] = key
            time.sleep(0.25)
        for m in started[:2]:
            if held.get(m.place):
                m.key_up(held[m.place])
        final_rss = rss_mb(host.proc.pid)
        for m in started:
            m.close_until_exit(30)
        rows = {}
        for m in started:
            wait_until(lambda: traffic(m) or "Gospodarz" in m.stdout() or "Utracono" in m.stdout(), 15)
            rows[m.place] = traffic(m)
        h = rows[0]
        # An honest joiner dropped says so (the host's own end says "Gospodarz zakonczyl gre").
        dropped = sum(1 for m in started[1:] if re.search(r"Gospodarz odlaczyl|Utracono polaczenie|"
                                                          r"Gospodarz nie|Rozsynchronizowanie", m.stdout()))
        ends = [m.round_ends() for m in started]
        shortest = min(len(e) for e in ends)
        in_sync = all(e[:shortest] == ends[0][:shortest] for e in ends) and not any(
            "Rozsynchronizowanie" in m.stdout() for m in started)
        probe_said = ""
        if probe:
            try:
                probe_said = " / ".join(probe.communicate(timeout=40)[0].split("\n")[-3:]).strip(" /")
            except subprocess.TimeoutExpired:
                probe.kill()
        sent = [rows[p][0] for p in rows if rows[p]]
        datagrams = [rows[p][1] for p in rows if rows[p]]
        return {
            "name": name, "ticks_s": h[2] * 1000.0 / h[3] if h else 0, "stalls_min": h[4] * 60000.0 / h[3] if h else 0,
            "dropped": dropped, "in_sync": in_sync, "rounds": shortest, "rss_peak": peak, "rss_end": final_rss,
            "sent": sent, "datagrams": datagrams,
            "proxy_bytes_s": proxy.bytes / float(seconds), "proxy_datagrams_s": proxy.packets / float(seconds),
            "probe": probe_said, "host_says": " | ".join(re.findall(r"Komputer \d [^\n]*", host.stdout())[:3]),
            "joiners_say": " | ".join(re.findall(r"(?:Gospodarz|Utracono|Rozsynchron)[^\n]*", m.stdout())[-1]
                                      for m in started[1:] if re.search(r"Gospodarz|Utracono|Rozsynchron", m.stdout())),
        }
    finally:
        if probe and probe.poll() is None:
            probe.kill()
        for m in started:
            m.stop()
        if proxy:
            proxy.stop()
        x.server.stop()


def run_fake_host(game_dir, name, seconds):
    """A real joiner against the probe's host that stops sending intents: how it leaves."""
    x = test_net.SharedX()
    probe, joiner = None, None
    try:
        port = test_net.free_port()
        probe = subprocess.Popen([os.path.join(game_dir, "netprobe"), "fakehost", str(port), str(seconds)],
                                 cwd=game_dir, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        time.sleep(1)
        joiner = test_net.Machine(game_dir, x, ["--join", "127.0.0.1:%d" % port], 1, env=ENV)
        joiner.wait_output("Start gry", 30)
        began = time.monotonic()
        said = joiner.wait_output(r"Gospodarz [^\n]*|Utracono[^\n]*", seconds).group(0)
        return {"name": name, "joiner_left_after_s": time.monotonic() - began, "joiner_says": said,
                "rss_end": rss_mb(joiner.proc.pid)}
    finally:
        if probe and probe.poll() is None:
            probe.kill()
        if joiner:
            joiner.stop()
        x.server.stop()


JOINING_ATTACKS = {"mute", "lagswitch", "slow", "forge", "hoard"}
LOCKING_ATTACKS = {"halfopen", "silent"}
ATTACK_RATES = {"junk": 50, "halfopen": 4, "silent": 4}
ATTACKS = ["junk", "halfopen", "silent", "mute", "lagswitch", "slow", "forge", "hoard"]


def cases(args):
    out = []
    for machines in (2, 4):
        for delay in (0, 50, 100):
            for loss in (0.0, 0.02, 0.10):
                out.append(("line %d ms %d %% %d machines" % (delay, loss * 100, machines),
                            (args.game_dir, machines, delay, loss, None)))
    for attack in ATTACKS:
        out.append(("attack %s, 50 ms 2 %% 2 machines" % attack, (args.game_dir, 2, 50, 0.02, attack)))
    out.append(("attack fakehost", None))
    if args.old:
        out.append(("old build, line 0 ms 0 % 2 machines", (args.old, 2, 0, 0.0, None)))
        out.append(("new build, line 0 ms 0 % 2 machines (beside the old)", (args.game_dir, 2, 0, 0.0, None)))
        # What the old build did on a lossy line and under the attacks that need no protocol of its own
        # (the probe of this build, run in the old build's folder).
        out.append(("old build, line 100 ms 10 % 2 machines", (args.old, 2, 100, 0.10, None)))
        for attack in ("junk", "halfopen"):
            out.append(("old build, attack %s, 50 ms 2 %% 2 machines" % attack, (args.old, 2, 50, 0.02, attack)))
    if args.only:
        out = [c for c in out if any(o in c[0] for o in args.only.split(","))]
    return out


def main():
    p = argparse.ArgumentParser()
    p.add_argument("game_dir")
    p.add_argument("--seconds", type=float, default=300)
    p.add_argument("--parallel", type=int, default=6)
    p.add_argument("--only", default="")
    p.add_argument("--old", default="")
    args = p.parse_args()
    args.game_dir = os.path.abspath(args.game_dir)
    args.old = os.path.abspath(args.old) if args.old else ""
    todo = cases(args)
    with concurrent.futures.ThreadPoolExecutor(max_workers=min(6, args.parallel)) as pool:
        futures = {}
        for name, params in todo:
            if params is None:
                futures[pool.submit(run_fake_host, args.game_dir, name, min(args.seconds, 60))] = name
            else:
                game_dir, machines, delay, loss, attack = params
                futures[pool.submit(run_case, game_dir, name, args.seconds, machines, delay, loss, attack,
                                    args.game_dir)] = name
        for f in concurrent.futures.as_completed(futures):
            try:
                print(futures[f], f.result())
            except Exception as e:  # a case that broke says so and the others go on
                print(futures[f], "FAILED:", str(e).splitlines()[0] if str(e) else repr(e))
            sys.stdout.flush()


if __name__ == "__main__":
    main()
