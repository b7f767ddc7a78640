#!/usr/bin/env python3
"""Loading long playlists on a local Winamp, against a floor that reads the file and splits its lines.

kvohost runs a house of one local Winamp (the Winamp stand-in) and is given, by the playlist devices'
command, playlists of 3, 20,000 and 100,000 entries in turn (two of each size, alternating, so that
each load changes what plays), each load waited for until the slot shows the playlist's first track
(the plug-in has read the whole playlist into the slot's list by then). Measured per load:

  house    the time the load holds the house: the host thread's CPU time for it (from its schedstat,
           in nanoseconds), less what the host thread spends meanwhile when idle (its timers and the
           benchmark's own asking for the device list, measured over as long without loads);
  work     all the CPU time the load costs the house's processes: kvohost's threads (its background
           jobs read the playlist into the slot's list) and the Winamp programs it started;
  wall     the time from the command until the slot shows the first track (the slot's poll, once a
           second, decides much of it).
One load of each size is made first and not counted (the first loads find the house cold).

The floor (bench/floors/playlist_floor.c) reads the same file and splits it into lines, the least a
load can do. Printed per size: each measure, and the house's ratio to the floor for what grows with
the size: (house(N) - house(3)) / floor(N) (target 2, and the same at 20,000 and 100,000: linear).
The whole work's ratio is printed beside it (the slot's list of every entry is built off the host
thread and costs more than the floor).

Usage: bench/playlist_load_bench.py [--sizes 20000,100000] [--rounds 5] [--build DIR]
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


def playlist_text(entries, first):
    """An .m3u of `entries` tracks of a library that is not mounted, its first entry numbered `first`."""
    lines = ["#EXTM3U"]
    for i in range(first, first + entries):
        artist = "Artist %d" % (i % 997)
        title = "Title %d" % i
        lines.append("#EXTINF:200,%s - %s" % (artist, title))
        lines.append("/unmounted/music/%s/Album %d/%s - %s.mp3" % (artist, i % 4999, artist, title))
    return "\n".join(lines) + "\n"


def first_track(first):
    return "Artist %d - Title %d" % (first % 997, first)


class House:
    """kvohost on a host folder of its own, with one local Winamp and a playlist device per playlist."""

    def __init__(self, bin_dir, work, playlists):
        self.home = os.path.join(work, "home")
        self.m3u = os.path.join(work, "m3u")
        self.windows = os.path.join(work, "windows")
        winamp = os.path.join(work, "winamp", "winamp.exe")
        for folder in (os.path.join(self.home, "Config"), os.path.join(self.home, "Data"), self.m3u, self.windows,
                       os.path.dirname(winamp)):
            os.makedirs(folder, exist_ok=True)
        os.symlink(os.path.join(bin_dir, "winamp-standin"), winamp)
        benchlib.write_settings(self.home, {
            "PlayListPath2": self.m3u + "/", "AutoShuffle": "0", "PlayerCountWinamp": "1", "Winamp1": "1",
            "Winamp1Exe": winamp, "DefaultPlayer": "Winamp 1"})
        devices = "[Device 1000]\nf.Name=s:Any Player\nf.hc=s:Q\nf.dc=s:1\nf.interface=s:kvoMusic\n"
        self.units = {}
        for unit, (name, text) in enumerate(playlists.items(), start=41):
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

    def devices(self):
        shown = {}
        for line in self.get("/hs/devices.json").splitlines():
            code = re.search(r'"code":"([^"]*)"', line)
            string = re.search(r'"string":"((?:[^"\\]|\\.)*)"', line)
            if code and string:
                shown[code.group(1)] = string.group(1)
        return shown

    def load(self, name):
        self.get("/hs/setio?dc=Q%d&cmd=19&value=0" % self.units[name])

    def wait_for(self, track, limit=120):
        """Asks for the device list until the slot plays `track`; False when it does not within `limit` s."""
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            shown = self.devices()
            if shown.get("Q4") == track and shown.get("Q3") == "playing":
                return True
            time.sleep(LOOK)
        return False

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


def measure(house, names, rounds):
    """Loads the playlists `names` in turn, `rounds` times in all: the host thread's time, the whole
    work and the wall time of each load, in nanoseconds, and the wall time they took together."""
    host, work, wall = [], [], []
    for round_ in range(rounds):
        name, first = names[round_ % len(names)]
        host0, work0, wall0 = house.host_thread_ns(), house.work_ns(), time.monotonic_ns()
        house.load(name)
        if not house.wait_for(first_track(first)):
            raise SystemExit("%s was not loaded within two minutes" % name)
        wall.append(time.monotonic_ns() - wall0)
        host.append(house.host_thread_ns() - host0)
        work.append(house.work_ns() - work0)
    return host, work, wall


def idle_rates(house, seconds):
    """The host thread's time and the whole work per second while nothing is loaded, the device list
    asked as often as while a load is waited for."""
    host0, work0, wall0 = house.host_thread_ns(), house.work_ns(), time.monotonic()
    while time.monotonic() - wall0 < seconds:
        house.devices()
        time.sleep(LOOK)
    took = time.monotonic() - wall0
    return (house.host_thread_ns() - host0) / took, (house.work_ns() - work0) / took


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--sizes", default="20000,100000", help="the playlists' entries (besides 3, the fixed cost)")
    ap.add_argument("--rounds", type=int, default=5, help="loads of each size (medians are printed)")
    ap.add_argument("--build", default=None, help="a configured build folder (default build-release/, made if missing)")
    args = ap.parse_args()
    sizes = [3] + [int(size) for size in args.sizes.split(",")]

    bin_dir = benchlib.programs(args.build, TARGETS)
    work = tempfile.mkdtemp(prefix="kvo-playlist-bench-")
    try:
        floor = benchlib.floor_program("playlist_floor", work)
        playlists, pairs = {}, {}
        for size in sizes:
            pairs[size] = []
            for which, first in (("A", 0), ("B", 1)):
                name = "%s%d" % (which, size)
                playlists[name] = playlist_text(size, first)
                pairs[size].append((name, first))
        house = House(bin_dir, work, playlists)
        try:
            # One load of each size first, unmeasured: the first loads of a run find the house's code and
            # memory cold, which would weigh on the sizes measured first.
            for size in sizes:
                measure(house, pairs[size][1:], 1)
            results = {}
            for size in sizes:
                host, work_ns, wall = measure(house, pairs[size], args.rounds)
                idle_host, idle_work = idle_rates(house, min(sum(wall) / 1e9, 20))
                host = [h - idle_host * w / 1e9 for h, w in zip(host, wall)]
                work_ns = [k - idle_work * w / 1e9 for k, w in zip(work_ns, wall)]
                out = subprocess.run([floor, os.path.join(house.m3u, pairs[size][0][0] + ".m3u"), "20"],
                                     check=True, capture_output=True, text=True).stdout.split()
                results[size] = (statistics.median(host), statistics.median(work_ns), statistics.median(wall),
                                 int(out[0]))
        finally:
            house.stop()
    finally:
        shutil.rmtree(work, ignore_errors=True)

    base_host, base_work = results[3][0], results[3][1]
    print("%9s %12s %12s %12s %12s %14s %14s" % ("entries", "floor ms", "house ms", "work ms", "wall ms",
                                                "house/floor", "work/floor"))
    for size in sizes:
        host, work_ns, wall, floor_ns = results[size]
        line = "%9d %12.2f %12.2f %12.2f %12.0f" % (size, floor_ns / 1e6, host / 1e6, work_ns / 1e6, wall / 1e6)
        if size != 3:
            line += " %14.2f %14.2f" % ((host - base_host) / floor_ns, (work_ns - base_work) / floor_ns)
        print(line)
    print("house/floor and work/floor: what a load costs beyond the 3-entry load's, over the floor's read and split"
          " (house target 2, the same at every size)")


if __name__ == "__main__":
    main()
