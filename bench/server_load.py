#!/usr/bin/env python3
"""Load on kvoMusicServer: clients that hold what they can.

Two storms against one server on 127.0.0.1, each measured with a client that
pings (one echoed frame) every 100 ms meanwhile:
  held   N connections (default 3,000) that connect and send nothing;
  heavy  N connections (default 1,000) that each send an unfinished frame of
         about 1 MiB and keep it.
For each: the connections the server still holds, its resident memory (and
peak) once it has read what they sent and once they closed, the ping's latency
(median and worst) and the pings lost, and the log's size. A lost ping is one
not answered within 2 s or refused.

Usage: bench/server_load.py [--server PATH] [--held N] [--heavy N] [--frame BYTES] [-- server options...]
Build the server first: cmake --preset default && cmake --build build --target kvoMusicServer
The machine needs a descriptor limit above N (ulimit -n).
"""
import argparse
import os
import re
import resource
import select
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
STX, ETX = b"\x02", b"\x03"


def memory(pid):
    """Resident and peak resident memory of the process, in MiB."""
    values = {}
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            name, _, rest = line.partition(":")
            if name in ("VmRSS", "VmHWM"):
                values[name] = int(rest.split()[0]) / 1024
    return values.get("VmRSS", 0), values.get("VmHWM", 0)


def unread(port):
    """Bytes that arrived on the server's connections and wait for it to read
    them (the kernel's receive queues), in MiB."""
    total = 0
    with open("/proc/net/tcp") as table:
        next(table)
        for line in table:
            fields = line.split()
            local_port = int(fields[1].split(":")[1], 16)
            state = fields[3]
            if local_port == port and state == "01":  # established
                total += int(fields[4].split(":")[1], 16)
    return total / 2**20


def settled(pid, port):
    """Memory once the server has read what was sent: nothing unread and no
    change over 2 s (at most 120 s)."""
    deadline = time.monotonic() + 120
    last, since = memory(pid), time.monotonic()
    while time.monotonic() < deadline and (time.monotonic() - since < 2 or unread(port) > 0):
        time.sleep(0.25)
        now = memory(pid)
        if abs(now[0] - last[0]) > 1:
            last, since = now, time.monotonic()
    return memory(pid)


class Pinger(threading.Thread):
    """Pings the server every 100 ms on a connection of its own, reconnecting
    when the server closes it; records each round trip (None: lost)."""

    def __init__(self, port):
        super().__init__(daemon=True)
        self.port = port
        self.times = []
        self.stop = threading.Event()
        self.sock = None

    def connect(self):
        self.sock = socket.create_connection(("127.0.0.1", self.port), timeout=2)

    def run(self):
        counter = 0
        while not self.stop.is_set():
            counter += 1
            frame = STX + b"9\x04" + str(counter).encode() + ETX
            start = time.monotonic()
            try:
                if self.sock is None:
                    self.connect()
                self.sock.sendall(frame)
                received = b""
                while not received.endswith(frame):
                    chunk = self.sock.recv(4096)
                    if not chunk:
                        raise ConnectionError("closed")
                    received += chunk
                self.times.append(time.monotonic() - start)
            except OSError:
                self.times.append(None)
                if self.sock is not None:
                    self.sock.close()
                self.sock = None
            self.stop.wait(0.1)

    def summary(self):
        answered = [t * 1000 for t in self.times if t is not None]
        lost = len(self.times) - len(answered)
        if not answered:
            return "pings: %d, all lost" % len(self.times)
        return "pings: %d, lost %d, median %.1f ms, worst %.1f ms" % (
            len(self.times), lost, statistics.median(answered), max(answered))


def still_open(sockets):
    """How many of the sockets the server has not closed."""
    open_count = 0
    for sock in sockets:
        poller = select.poll()
        poller.register(sock, select.POLLIN)
        try:
            if poller.poll(0) and sock.recv(1, socket.MSG_PEEK | socket.MSG_DONTWAIT) == b"":
                continue
            open_count += 1
        except BlockingIOError:
            open_count += 1
        except OSError:
            continue
    return open_count


def storm(server, port, log, count, payload, label):
    pinger = Pinger(port)
    pinger.start()
    time.sleep(0.5)
    rss0, _ = memory(server.pid)
    sockets = []
    refused = 0
    started = time.monotonic()
    for _ in range(count):
        try:
            sock = socket.create_connection(("127.0.0.1", port), timeout=5)
            if payload:
                sock.sendall(payload)
            sockets.append(sock)
        except OSError:
            refused += 1
    took = time.monotonic() - started
    rss_held, peak = settled(server.pid, port)
    left = unread(port)
    kept = still_open(sockets)
    for sock in sockets:
        sock.close()
    rss_after, _ = settled(server.pid, port)
    pinger.stop.set()
    pinger.join()
    print("%s: %d connections%s in %.1f s; kept %d, refused or broken %d" % (
        label, count, " of %d bytes" % len(payload) if payload else "", took, kept, refused))
    print("  memory: %.0f MiB before, %.0f MiB held (%.0f MiB not yet read), %.0f MiB peak, "
          "%.0f MiB after they closed" % (rss0, rss_held, left, peak, rss_after))
    print("  " + pinger.summary())
    print("  log: %.1f MiB" % (os.path.getsize(log) / 2**20))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--server", default=os.path.join(ROOT, "build", "bin", "kvoMusicServer"))
    parser.add_argument("--held", type=int, default=3000)
    parser.add_argument("--heavy", type=int, default=1000)
    parser.add_argument("--frame", type=int, default=(1 << 20) - 64)
    parser.add_argument("server_options", nargs="*")
    args = parser.parse_args()

    need = max(args.held, args.heavy) + 100
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < need:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(need, hard), hard))

    with tempfile.TemporaryDirectory(prefix="server-load-") as folder:
        log = os.path.join(folder, "kvoMusicServer.txt")
        for label, count, payload in (("held", args.held, b""),
                                      ("heavy", args.heavy, STX + b"a" * (args.frame - 1))):
            server = subprocess.Popen([args.server, "--port", "0", "--bind", "127.0.0.1", "--log", log] +
                                      args.server_options, stdout=subprocess.PIPE, text=True)
            try:
                line = server.stdout.readline()
                match = re.search(r":(\d+)$", line.strip())
                if not match:
                    sys.exit("the server did not start: " + line)
                storm(server, int(match.group(1)), log, count, payload, label)
            finally:
                server.terminate()
                server.wait(10)
            os.remove(log)


if __name__ == "__main__":
    main()
