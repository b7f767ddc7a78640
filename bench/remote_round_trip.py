#!/usr/bin/env python3
"""The remote player link's round trip: kvoMusicServer against a C TCP echo, measured in the same run.

One client (bench/floors/round_trip.c, TCP_NODELAY) sends a frame and waits for its answer, COUNT
times over one connection, first to a plain echo server (bench/floors/tcp_echo.c: a blocking read
and write) and then to kvoMusicServer, in alternating rounds. Two frames are timed:
  ping     the plug-in's ping (slot and counter), which the server echoes;
  command  a command for a Winamp slot the server hosts (after one configuration): the fields
           split, the slot and member looked up, the reply made with the pending log text. The
           member is "PlayerMuteToggle", which the server answers without calling the player,
           so that what is timed is the link's work, not a player's.
The server keeps its whole log meanwhile (a "Received: " and a "Sending: " line per frame), as it
does in use. Client and servers run on one CPU (--cpu, default the least busy one): a round trip
is then the work both ends do for it, not how long this computer takes to wake another CPU (on a
virtual machine that alone can be ten times the work). Printed per frame: the median round trip of
each server (the median of the rounds' medians) and the server's ratio to the echo (target: 1.2 or
less).

Usage: bench/remote_round_trip.py [--count N] [--rounds N] [--cpu N] [--build DIR]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import benchlib  # noqa: E402

STX, ETX, EOT = "\x02", "\x03", "\x04"
COMPUTER = "BENCHPC"
PING = STX + "0" + EOT + "17" + ETX
COMMAND = STX + "0" + EOT + "PlayerMuteToggle" + EOT + ETX
CONFIGURATION = STX + EOT.join([
    "0", "gLibraryDatabase", "", "PlaylistPath2", "/nonexistent/", "coverPath", "/covers/", "PlaylistPath", "",
    "gHomeseerComputer", "", "gExe0", "//%s/opt/winamp/winamp.exe" % COMPUTER, "gPlayerCountList", "0|0|1|0|0|0",
]) + ETX


def least_busy_cpu():
    """The CPU of this process's set that was idle the most over half a second."""
    def idle_times():
        times = {}
        with open("/proc/stat") as stat:
            for line in stat:
                name, *values = line.split()
                if name.startswith("cpu") and name != "cpu":
                    times[int(name[3:])] = int(values[3]) + int(values[4])  # idle and iowait
        return times
    before = idle_times()
    time.sleep(0.5)
    after = idle_times()
    allowed = os.sched_getaffinity(0)
    return max((cpu for cpu in after if cpu in allowed), key=lambda cpu: after[cpu] - before.get(cpu, 0))


def listening_port(process, what):
    """The port a server printed on its first line."""
    line = process.stdout.readline()
    if not line:
        raise SystemExit("%s did not start" % what)
    return int(line.rsplit(":", 1)[-1])


def round_trip(client, port, count, frame, setup=None):
    """Median and mean round trip in microseconds over one connection."""
    command = [client, str(port), str(count), frame] + ([setup] if setup else [])
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        raise SystemExit("round_trip failed: %s" % result.stderr.strip())
    median, mean = (int(value) / 1000 for value in result.stdout.split())
    return median, mean


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--count", type=int, default=20000, help="round trips per round")
    ap.add_argument("--rounds", type=int, default=9, help="rounds per server and frame")
    ap.add_argument("--cpu", type=int, default=None, help="the CPU to run on (default: the least busy one)")
    ap.add_argument("--build", default=None, help="a configured build folder (default build-release/, made if missing)")
    args = ap.parse_args()

    bin_dir = benchlib.programs(args.build, targets=("kvoMusicServer",))
    cpu = args.cpu if args.cpu is not None else least_busy_cpu()
    os.sched_setaffinity(0, {cpu})  # the programs started below inherit it
    print("on CPU %d" % cpu)
    with tempfile.TemporaryDirectory(prefix="kvo-round-trip-") as work:
        echo_program = benchlib.floor_program("tcp_echo", work)
        client = benchlib.floor_program("round_trip", work)
        windows = os.path.join(work, "windows")
        os.makedirs(windows)
        log = os.path.join(work, "server.txt")
        environment = dict(os.environ, KVO_WINDOWS_DIR=windows)
        echo = subprocess.Popen([echo_program], stdout=subprocess.PIPE, text=True)
        server = subprocess.Popen(
            [os.path.join(bin_dir, "kvoMusicServer"), "--port", "0", "--bind", "127.0.0.1", "--log", log,
             "--computer-name", COMPUTER],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=environment)
        try:
            echo_port = int(echo.stdout.readline())
            server_port = listening_port(server, "kvoMusicServer")
            print("%-8s %14s %14s %7s" % ("frame", "server (µs)", "echo (µs)", "ratio"))
            for name, frame, setup in (("ping", PING, None), ("command", COMMAND, CONFIGURATION)):
                # A first round each, not counted: connections, caches and the server's player warm up.
                round_trip(client, echo_port, args.count // 10 or 1, frame)
                round_trip(client, server_port, args.count // 10 or 1, frame, setup)
                echo_medians, server_medians = [], []
                for _ in range(args.rounds):
                    echo_medians.append(round_trip(client, echo_port, args.count, frame)[0])
                    server_medians.append(round_trip(client, server_port, args.count, frame, setup)[0])
                server_time = statistics.median(server_medians)
                echo_time = statistics.median(echo_medians)
                print("%-8s %14.1f %14.1f %7.2f" % (name, server_time, echo_time, server_time / echo_time))
            with open(log, encoding="utf-8", errors="replace") as lines:
                kept = sum(1 for _ in lines)
            print("server log: %d lines" % kept)
        finally:
            for process in (echo, server):
                process.terminate()
                process.wait(timeout=30)


if __name__ == "__main__":
    main()
