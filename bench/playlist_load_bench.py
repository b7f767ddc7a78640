#!/usr/bin/env python3
"""Loading long playlists on a local Winamp and a browser's media player, against a floor that reads the file and splits its lines.

kvohost runs a house of one player, a local Winamp (the Winamp stand-in) or a media player in a browser
(with no page open), and is given, by the playlist devices' command, for each longer size N, rounds of
three loads: N entries, 3 entries (which lets go of the long
list) and another 3 entries (after a short list). Each load is measured over the same window of time
(one and a half times the longest first load's wall time, plus 2 s), the device list asked every 20 ms
throughout, so that the host thread's idle cost (its timers, the benchmark's asking) is the same in
every load and cancels out in a difference; no idle cost is measured apart. Measured per load, over its window:

  handler  the host thread's wall time in the load's handler: the device command's answer, which the
           web server writes when the handler returns;
  stall    the host thread's longest wall time in one turn over the window (the poll that takes the
           list over among them): the longest answer of the device list asked throughout, less the
           device list's own answer time when the house is idle;
  house    the host thread's CPU time (from its schedstat, in nanoseconds);
  work     all the CPU time of the house's processes: kvohost's threads (its background jobs read the
           playlist into the slot's list) and the Winamp programs it started;
  wall     the time from the command until the slot shows the playlist's first track (a browser's
           player, whose page reports nothing: until the playlist's device names it, which its load
           does once the list is read and taken over; the slot's poll, once a second, decides much of it);
  memory   kvohost's resident memory at the end of the window of the 3-entry load that replaced a long
           one (the long list let go of), beside its memory after the first 3-entry loads.
One load of each size is made first and not counted (the first loads find the house cold).

What a long playlist costs, per round: its load plus the 3-entry load that replaces it, less twice the
mean of the 3-entry loads after a 3-entry load on either side (a paired difference, so that a drift of
the machine between rounds cancels). The floor (bench/floors/playlist_floor.c) reads the same file and
splits it into lines, the least a load can do. Printed per size: the medians of each measure, and the
median of the paired differences over the floor(N) with their interquartile range over the floor in
brackets (house target 2, and the same at 20,000, 100,000 and, given, 500,000: linear). The whole
work's ratio is printed beside it (the slot's list of every entry is built off the host thread and costs
more than the floor).

Targets (the issue's): handler/floor and stall/floor at most 2 at 100,000 and 500,000 entries, the
whole work within 10 floors, the first track of a 100,000-entry list within 1 s, the memory back
near its start once the long list went.

Usage: bench/playlist_load_bench.py [--kinds winamp,browser] [--sizes 100000,500000] [--rounds 15] [--window S]
       [--build DIR]
"""
import argparse
import http.client
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import benchlib  # noqa: E402

TARGETS = ("kvohost", "hspi_kvoMusic", "winamp_standin")
TICKS = os.sysconf("SC_CLK_TCK")
LOOK = 0.02  # seconds between two looks at the device list


def playlist_text(entries, first, music):
    """An .m3u of `entries` tracks, its first entry numbered `first`: the first track is a file in `music` (the
    house refuses a list none of whose tracks is there, and looks no further than the first that is), the others
    are of a library that is not mounted."""
    lines = ["#EXTM3U"]
    for i in range(first, first + entries):
        artist = "Artist %d" % (i % 997)
        title = "Title %d" % i
        track = "%s/Album %d/%s - %s.mp3" % (artist, i % 4999, artist, title)
        lines.append("#EXTINF:200,%s - %s" % (artist, title))
        if i == first:
            path = os.path.join(music, track)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            open(path, "wb").close()
            lines.append(path)
        else:
            lines.append("/unmounted/music/" + track)
    return "\n".join(lines) + "\n"


def first_track(first):
    return "Artist %d - Title %d" % (first % 997, first)


class House:
    """kvohost on a host folder of its own, with one local Winamp and a playlist device per playlist."""

    def __init__(self, bin_dir, work, playlists, kind):
        self.kind = kind
        self.home = os.path.join(work, "home-" + kind)
        self.m3u = os.path.join(work, "m3u")
        self.windows = os.path.join(work, "windows")
        winamp = os.path.join(work, "winamp", "winamp.exe")
        for folder in (os.path.join(self.home, "Config"), os.path.join(self.home, "Data"), self.m3u, self.windows,
                       os.path.dirname(winamp)):
            os.makedirs(folder, exist_ok=True)
        if not os.path.exists(winamp):
            os.symlink(os.path.join(bin_dir, "winamp-standin"), winamp)
        if kind == "winamp":
            self.player = "Winamp 1"
            players = {"PlayerCountWinamp": "1", "Winamp1": "1", "Winamp1Exe": winamp}
        else:
            self.player = "WMP 1"
            players = {"PlayerCountWMP": "1", "WMP1": "1", "WMP1Exe": ""}
        benchlib.write_settings(self.home, dict(
            {"PlayListPath2": self.m3u + "/", "AutoShuffle": "0", "DefaultPlayer": self.player}, **players))
        devices = "[Device 1000]\nf.Name=s:Any Player\nf.hc=s:Q\nf.dc=s:1\nf.interface=s:kvoMusic\n"
        self.units = {}
        for unit, (name, text) in enumerate(playlists.items(), start=41):
            if not os.path.exists(os.path.join(self.m3u, name + ".m3u")):
                with open(os.path.join(self.m3u, name + ".m3u"), "w") as f:
                    f.write(text)
            devices += "[Device %d]\nf.Name=s:%s\nf.hc=s:Q\nf.dc=s:%d\nf.interface=s:kvoMusic\n" % (1000 + unit, name,
                                                                                                  unit)
            self.units[name] = unit
        with open(os.path.join(self.home, "Data", "hostdata.ini"), "w") as f:
            f.write(devices)
        env = dict(os.environ, KVO_WINDOWS_DIR=self.windows)
        self.process = subprocess.Popen([os.path.join(bin_dir, "kvohost"), "--home", self.home, "--port", "0"],
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=env,
                                        start_new_session=True)
        line = self.process.stdout.readline()
        match = re.search(r"listening on http://[^:]+:(\d+)", line)
        if not match:
            self.stop()
            raise SystemExit("kvohost did not start: %r" % line)
        self.port = int(match.group(1))

    def get(self, target):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=60)
        connection.request("GET", target)
        body = connection.getresponse().read().decode("utf-8", "replace")
        connection.close()
        return body

    def timed_get(self, target):
        """The answer to `target` and how long it took, in nanoseconds."""
        start = time.monotonic_ns()
        body = self.get(target)
        return body, time.monotonic_ns() - start

    def devices(self, answers=None):
        """The device strings by code; the answer's time is added to `answers` when given."""
        shown = {}
        body, took = self.timed_get("/hs/devices.json")
        if answers is not None:
            answers.append(took)
        for line in body.splitlines():
            code = re.search(r'"code":"([^"]*)"', line)
            string = re.search(r'"string":"((?:[^"\\]|\\.)*)"', line)
            if code and string:
                shown[code.group(1)] = string.group(1)
        return shown

    def load(self, name):
        """Gives the playlist `name`; the handler's wall time, in nanoseconds."""
        return self.timed_get("/hs/setio?dc=Q%d&cmd=19&value=0" % self.units[name])[1]

    def shows(self, shown, name, track):
        """The slot plays `track` of the playlist `name` (a browser's: the playlist's device names it)."""
        if self.kind == "browser":
            return shown.get("Q%d" % self.units[name]) == self.player
        return shown.get("Q4") == track and shown.get("Q3") == "playing"

    def wait_for(self, name, track, answers, limit=120):
        """Asks for the device list until the slot plays `track`; False when it does not within `limit` s."""
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            if self.shows(self.devices(answers), name, track):
                return True
            time.sleep(LOOK)
        return False

    def memory(self):
        """kvohost's resident memory, in bytes."""
        with open("/proc/%d/status" % self.process.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) * 1024
        return 0

    def host_thread_ns(self):
        with open("/proc/%d/task/%d/schedstat" % (self.process.pid, self.process.pid)) as f:
            return int(f.read().split()[0])

    def work_ns(self):
        """kvohost's CPU time, its threads' and its collected children's (the Winamps it ended)."""
        with open("/proc/%d/stat" % self.process.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        # utime, stime, cutime, cstime: fields 14 to 17 of the line, 12 to 15 after the name.
        return sum(int(value) for value in fields[11:15]) * 1000000000 // TICKS + self.winamps_ns()

    def winamps_ns(self):
        """The CPU time of the Winamps that run now (kvohost's children not yet collected)."""
        total = 0
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                with open("/proc/%s/stat" % pid) as f:
                    line = f.read()
            except OSError:
                continue
            name, rest = line.split("(", 1)[1].rsplit(")", 1)
            fields = rest.split()
            if int(fields[1]) == self.process.pid and name.startswith("winamp"):
                total += (int(fields[11]) + int(fields[12])) * 1000000000 // TICKS
        return total

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()


def load_in_window(house, name, first, window, pad=True):
    """Loads the playlist `name` and asks for the device list every LOOK seconds until the slot shows its
    first track, then on as often until `window` seconds from the command: every load is measured over
    the same time and the same asking (unless not `pad`). The host thread's time and the whole work over
    the window, the wall time until the first track, the handler's wall time, the longest device list
    answer, in nanoseconds, and the resident memory at the window's end."""
    wall0 = time.monotonic_ns()
    host0, work0 = house.host_thread_ns(), house.work_ns()
    answers = []
    handler = house.load(name)
    if not house.wait_for(name, first_track(first), answers, limit=window):
        raise SystemExit("%s was not loaded within its window of %.1f s (give a longer --window)" % (name, window))
    wall = time.monotonic_ns() - wall0
    while pad and time.monotonic_ns() - wall0 < window * 1e9:
        house.devices(answers)
        time.sleep(LOOK)
    return (house.host_thread_ns() - host0, house.work_ns() - work0, wall, handler, max(answers),
            house.memory())


def quartiles(values):
    """The median and the interquartile range of `values`."""
    q1, median, q3 = statistics.quantiles(values, n=4, method="inclusive")
    return median, q3 - q1


def measure(house, firsts, size, rounds, window):
    """`rounds` times a load of `size` entries and two 3-entry loads (the first lets go of the long list,
    the second finds a short one), each over the same window: the longer loads' and the 3-entry loads
    after a 3-entry load (host, work, wall), and for each round what the long playlist cost beyond two
    3-entry loads: its load and the 3-entry load that replaces it, less twice the mean of the neighbouring
    3-entry loads after a 3-entry load (host, work)."""
    order = ["P3", "Q3"] + [name for _ in range(rounds) for name in ("P%d" % size, "P3", "Q3")]
    loads = []
    for name in order:
        loads.append(load_in_window(house, name, firsts[name], window))
        print("\r%d entries: load %d of %d" % (size, len(loads), len(order)), end="", file=sys.stderr, flush=True)
    print(file=sys.stderr)
    longer, replacing, short = loads[2::3], loads[3::3], loads[1::3]
    paired = tuple([load[which] + after[which] - (before_short[which] + after_short[which])
                    for load, after, before_short, after_short in zip(longer, replacing, short, short[1:])]
                   for which in (0, 1))
    return longer, replacing, short, paired


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--kinds", default="winamp,browser", help="the players measured: winamp, browser")
    ap.add_argument("--sizes", default="100000,500000",
                    help="the playlists' entries besides 3, the fixed cost (e.g. 20000,100000,500000)")
    ap.add_argument("--rounds", type=int, default=15, help="loads of each longer size (medians are printed)")
    ap.add_argument("--window", type=float, default=None,
                    help="seconds each load is measured over (default: the longest first wall time times 1.5, plus 2)")
    ap.add_argument("--build", default=None, help="a configured build folder (default build-release/, made if missing)")
    args = ap.parse_args()
    kinds = args.kinds.split(",")
    if any(kind not in ("winamp", "browser") for kind in kinds):
        raise SystemExit("--kinds: winamp, browser")
    sizes = [3] + [int(size) for size in args.sizes.split(",")]
    if len(set(sizes)) != len(sizes) or min(sizes[1:]) <= 3:
        raise SystemExit("--sizes: distinct sizes above 3")
    if args.rounds < 2:
        raise SystemExit("--rounds: at least 2 (an interquartile range is printed)")

    bin_dir = benchlib.programs(args.build, TARGETS)
    work = tempfile.mkdtemp(prefix="kvo-playlist-bench-")
    results, windows, idle, start_memory = {}, {}, {}, {}
    try:
        floor = benchlib.floor_program("playlist_floor", work)
        # Each playlist starts at its own entry, so that the slot's first track tells the loads apart; two of
        # 3 entries, so that a 3-entry load follows a 3-entry load.
        firsts = {"P%d" % size: size for size in sizes}
        firsts["Q3"] = 0
        playlists = {name: playlist_text(int(name[1:]), first, os.path.join(work, "music"))
                     for name, first in firsts.items()}
        for kind in kinds:
            house = House(bin_dir, work, playlists, kind)
            try:
                # One load of each size first, unmeasured: the first loads of a run find the house's code and
                # memory cold, which would weigh on the sizes measured first. Their wall times set the window.
                walls = {int(name[1:]): load_in_window(house, name, first, 300, pad=False)[2]
                         for name, first in firsts.items()}
                start_memory[kind] = house.memory()
                # The device list's own answer when the house is idle.
                answers = []
                for _ in range(50):
                    house.devices(answers)
                    time.sleep(LOOK)
                idle[kind] = statistics.median(answers)
                for size in sizes[1:]:
                    windows[kind, size] = args.window if args.window else round(
                        max(walls[size], walls[3]) / 1e9 * 1.5 + 2, 1)
                    results[kind, size] = measure(house, firsts, size, args.rounds, windows[kind, size])
            finally:
                house.stop()
        floors = {}
        for size in sizes:
            out = subprocess.run([floor, os.path.join(work, "m3u", "P%d.m3u" % size), str(max(20, 4000000 // size))],
                                 check=True, capture_output=True, text=True).stdout.split()
            floors[size] = int(out[0])
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print("%7s %8s %7s %9s %10s %10s %9s %9s %9s %9s %17s %17s %9s" % (
        "kind", "entries", "window", "floor ms", "handler ms", "stall ms", "hdl/floor", "stl/floor", "wall ms",
        "house ms", "house/floor (IQR)", "work/floor (IQR)", "memory MB"))
    for kind in kinds:
        for size in sizes[1:]:
            longer, replacing, short, paired = results[kind, size]
            handler = statistics.median(load[3] for load in longer + replacing)
            stall = statistics.median(max(load[4], after[4]) - idle[kind] for load, after in zip(longer, replacing))
            line = "%7s %8d %6.1fs %9.2f %10.2f %10.2f %9.2f %9.2f %9.0f %9.2f" % (
                kind, size, windows[kind, size], floors[size] / 1e6, handler / 1e6, stall / 1e6,
                handler / floors[size], stall / floors[size], statistics.median(load[2] for load in longer) / 1e6,
                statistics.median(load[0] for load in longer) / 1e6)
            for differences in paired:
                median, spread = quartiles(differences)
                line += " %17s" % ("%.2f (%.2f)" % (median / floors[size], spread / floors[size]))
            line += " %4.0f/%4.0f" % (statistics.median(load[5] for load in replacing) / 2**20,
                                      start_memory[kind] / 2**20)
            print(line)
    print("handler ms: the median wall time of the long load's handler and of the 3-entry load's replacing it;"
          " stall ms: the median over the rounds of the longest device list answer in the two windows, less the"
          " idle answer (the longest turn of the host thread, the poll that takes the list over among them);"
          " hdl/floor, stl/floor: those over the floor's read and split (target 2). wall ms: the first track"
          " (a browser's: its playlist device names it). house/floor and work/floor: CPU time, the median over"
          " the rounds of the long load and the 3-entry load replacing it, less two 3-entry loads after 3-entry"
          " loads, over the floor (work target 10); in brackets the interquartile range over the floor. memory MB:"
          " kvohost's resident memory after the long list went / after the first 3-entry loads.")


if __name__ == "__main__":
    main()
