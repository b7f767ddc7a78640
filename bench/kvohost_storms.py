#!/usr/bin/env python3
"""kvohost under storms of one client: how long the Monitor poll of another waits.

    bench/kvohost_storms.py [BUILD_DIR] [--only NAME ...] [--seconds S] [--nofile N]

BUILD_DIR (default build) holds kvohost, the plug-in and the Winamp stand-in
in bin/. On a fresh host folder with one Winamp slot, the script starts
kvohost (with --nofile, under that limit of open files) and, storm by storm,
lets one computer hammer it while another (127.0.0.1) polls the Monitor once
a second on a new connection, as a browser that was away would, with a 10 s
time-out. The storming computer uses 127.0.0.2, or several addresses from
there on (127.0.0.2 to 127.0.0.17), as one computer easily can. Where a storm
holds connections, it opens again each one kvohost closes. Storms:

  idle       2,000 connections that send nothing
  slowloris  600 connections that send a header line every 5 s, reconnecting
  form       3 clients posting, again and again, an 8 MB form whose single
             ClientAction field is all "~" (the plug-in's page refuses it
             with 413 from its head)
  form64k    the same with a form of 64 KiB, the most the plug-in's page
             takes: each one reaches the host thread
  files      100 readers of a 20 MB file of the web folder that read slowly
             (kvohost's peak memory is reported too)
  idle4x128  4 addresses holding 128 connections each that send nothing
  idle16     2,000 connections that send nothing, from 16 addresses
  files4x128 4 addresses holding 128 slow readers of the 20 MB file each
  trickle8   600 requests from 8 addresses whose head is whole and whose
             body comes a byte a second
  logins     100 clients of wrong passwords while the site asks for a login;
             each poll signs in with the right password spelt in a new letter
             case (a login the host has not seen yet)

For each storm it prints the polls' latency (median and worst, in ms), the
ratios of both to the median of the polls of the same host before the storm
(quiet), and how many failed (no answer within 10 s, a closed connection or
not 200).
Installs nothing; needs only Python 3.
"""

import argparse
import base64
import itertools
import os
import re
import resource
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

STORM_ADDRESS = "127.0.0.2"
POLL_TIMEOUT = 10.0


def read_answer(sock):
    """Reads one HTTP answer by its Content-Length; returns (status, body)."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(65536)
        if not chunk:
            raise ConnectionError("closed before the head")
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    status = int(head.split(b" ", 2)[1])
    match = re.search(rb"\r\ncontent-length: *(\d+)", head, re.I)
    length = int(match.group(1)) if match else 0
    while len(body) < length:
        chunk = sock.recv(65536)
        if not chunk:
            raise ConnectionError("closed in the body")
        body += chunk
    return status, body


def connect(port, source=None, timeout=POLL_TIMEOUT):
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.settimeout(timeout)
    if source:
        sock.bind((source, 0))
    sock.connect(("127.0.0.1", port))
    return sock


def storm_addresses(count):
    """The first `count` addresses of the storming computer."""
    return [f"127.0.0.{2 + i}" for i in range(count)]


def request(target, headers=""):
    return f"GET {target} HTTP/1.1\r\nHost: 127.0.0.1\r\n{headers}\r\n".encode()


class Host:
    def __init__(self, build, work):
        self.build = build
        self.home = os.path.join(work, "home")
        winamp = os.path.join(work, "winamp", "winamp.exe")
        os.makedirs(os.path.dirname(winamp))
        os.symlink(os.path.join(build, "bin", "winamp-standin"), winamp)
        m3u = os.path.join(work, "m3u")
        os.makedirs(m3u)
        with open(os.path.join(m3u, "Party.m3u"), "w") as f:
            f.write("#EXTM3U\n#EXTINF:245,Abba - SOS\n/music/Abba - SOS.mp3\n")
        for folder in ("Config", "html"):
            os.makedirs(os.path.join(self.home, folder))
        with open(os.path.join(self.home, "Config", "kvoMusic.ini"), "w") as f:
            f.write(f"[Corvane]\nPlayerCountWinamp=1\nWinamp1=1\nWinamp1Exe={winamp}\nPlayListPath2={m3u}\n")
        with open(os.path.join(self.home, "html", "track.mp3"), "wb") as f:
            f.write(os.urandom(20 * 1024 * 1024))
        self.env = dict(os.environ, KVO_WINDOWS_DIR=os.path.join(work, "windows"))
        self.process = None
        self.port = None

    def start(self, nofile=None):
        def limit_files():
            if nofile:
                resource.setrlimit(resource.RLIMIT_NOFILE, (nofile, nofile))

        self.process = subprocess.Popen(
            [os.path.join(self.build, "bin", "kvohost"), "--home", self.home, "--port", "0"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=self.env, text=True, preexec_fn=limit_files)
        line = self.process.stdout.readline()
        match = re.search(r":(\d+)", line)
        if not match:
            sys.exit(f"storms: kvohost did not start ({line!r})")
        self.port = int(match.group(1))

    def stop(self):
        if self.process:
            self.process.terminate()
            try:
                self.process.wait(30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
            self.process = None

    def peak_memory_mb(self):
        with open(f"/proc/{self.process.pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) // 1024
        return -1

    def set_password(self, user, password):
        subprocess.run([os.path.join(self.build, "bin", "kvohost"), "--home", self.home, "--set-password", user],
                       input=password + "\n", text=True, check=True, env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        with open(os.path.join(self.home, "Config", "web_settings.ini"), "w") as f:
            f.write("[Settings]\nusesecurity=BASIC\n")


def monitor_state(port, headers=""):
    """The nine-field state a browser echoes, from the Monitor's first answer."""
    sock = connect(port)
    sock.sendall(request("/kvoMusic/kvoMusic.asp?Frame=Monitor&ClientAction=", headers))
    _, body = read_answer(sock)
    sock.close()
    match = re.search(rb"name='ClientAction' value='([^']*)'", body)
    return match.group(1).decode() if match else "0~unloaded~1~~~~~~"


class Poller(threading.Thread):
    """The Monitor poll of another computer, once a second on a new connection."""

    def __init__(self, port, state, headers_for_poll):
        super().__init__(daemon=True)
        self.target = f"/kvoMusic/kvoMusic.asp?Frame=Monitor&ClientAction={state}"
        self.port = port
        self.headers_for_poll = headers_for_poll
        self.latencies = []
        self.failures = 0
        self.stopping = threading.Event()

    def run(self):
        for n in itertools.count():
            if self.stopping.is_set():
                return
            started = time.monotonic()
            try:
                sock = connect(self.port)
                sock.sendall(request(self.target, self.headers_for_poll(n)))
                status, _ = read_answer(sock)
                sock.close()
                if status != 200:
                    raise ConnectionError(f"status {status}")
                self.latencies.append((time.monotonic() - started) * 1000)
            except (OSError, ConnectionError, ValueError, IndexError):
                self.failures += 1
            self.stopping.wait(max(0.0, 1.0 - (time.monotonic() - started)))


def idle_storm(port, stop):
    held = []
    for _ in range(2000):
        if stop.is_set():
            break
        try:
            held.append(connect(port, STORM_ADDRESS, 2))
        except OSError:
            pass
    stop.wait()
    for sock in held:
        sock.close()


def slowloris_storm(port, stop):
    socks = {}

    def open_one(i):
        try:
            sock = connect(port, STORM_ADDRESS, 2)
            sock.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n")
            socks[i] = sock
        except OSError:
            socks.pop(i, None)

    for i in range(600):
        open_one(i)
    line = 0
    while not stop.wait(5):
        line += 1
        for i in range(600):
            sock = socks.get(i)
            try:
                if sock is None:
                    raise OSError
                sock.sendall(f"X-Line-{line}: a\r\n".encode())
            except OSError:
                if sock:
                    sock.close()
                open_one(i)
    for sock in socks.values():
        sock.close()


def still_open(sock):
    """False once the server has closed the (non-blocking) connection; reads
    and drops what it sent meanwhile."""
    try:
        while sock.recv(65536):
            pass
        return False
    except BlockingIOError:
        return True
    except OSError:
        return False


def slow_reader(sock):
    """Takes 16 KB of the answer, as a player that streams does every 0.2 s
    (80 KB/s); False once the server has closed the connection."""
    try:
        return sock.recv(16384) != b""
    except BlockingIOError:
        return True
    except OSError:
        return False


def trickler(sock):
    """Sends the next byte of the body; False once the server has closed."""
    if not still_open(sock):
        return False
    try:
        sock.send(b"x")
        return True
    except OSError:
        return False


def held_storm(port, stop, addresses, count, opening=b"", keep=still_open, period=1.0):
    """Holds `count` connections spread over `addresses`: each sends `opening`
    once, then `keep(sock)` runs every `period` seconds; one it finds closed
    by kvohost is opened again."""
    socks = [None] * count

    def open_one(i):
        try:
            sock = connect(port, addresses[i % len(addresses)], 2)
            sock.sendall(opening)
            sock.setblocking(False)
            return sock
        except OSError:
            return None

    while not stop.is_set():
        for i in range(count):
            if stop.is_set():
                break
            sock = socks[i]
            if sock is not None and keep(sock):
                continue
            if sock is not None:
                sock.close()
            socks[i] = open_one(i)
        stop.wait(period)
    for sock in socks:
        if sock is not None:
            sock.close()


TRICKLED_HEAD = (b"POST /upload.html HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                 b"Content-Type: application/octet-stream\r\nContent-Length: 1000000\r\n\r\n")


def run_clients(client, count, stop, join_seconds):
    """Runs `count` threads of `client` until the storm stops, then waits for
    each at most `join_seconds` (a client blocked on the server ends with it)."""
    threads = [threading.Thread(target=client, daemon=True) for _ in range(count)]
    for thread in threads:
        thread.start()
    stop.wait()
    for thread in threads:
        thread.join(join_seconds)


def form_storm(port, stop, size=8 * 1024 * 1024 - 1):
    body = b"ClientAction=" + b"~" * (size - len("ClientAction="))
    head = (f"POST /kvoMusic/kvoMusic.asp?Frame=Monitor HTTP/1.1\r\nHost: 127.0.0.1\r\n"
            f"Content-Type: application/x-www-form-urlencoded\r\nContent-Length: {len(body)}\r\n\r\n").encode()

    def client():
        while not stop.is_set():
            try:
                sock = connect(port, STORM_ADDRESS, 60)
                sock.sendall(head + body)
                read_answer(sock)
                sock.close()
            except (OSError, ConnectionError, ValueError):
                time.sleep(0.1)

    run_clients(client, 3, stop, 70)


def file_storm(port, stop):
    readers = []
    for _ in range(100):
        try:
            sock = connect(port, STORM_ADDRESS, 2)
            sock.sendall(request("/track.mp3"))
            sock.setblocking(False)
            readers.append(sock)
        except OSError:
            pass
    while not stop.wait(0.2):
        for sock in readers:
            try:
                sock.recv(16384)  # 80 KB/s: a player that streams
            except (BlockingIOError, OSError):
                pass
    for sock in readers:
        sock.close()


WRONG_LOGIN = "Authorization: Basic " + base64.b64encode(b"anna:wrong").decode() + "\r\n"


def login_storm(port, stop):
    def client():
        sock = None
        while not stop.is_set():
            try:
                if sock is None:
                    sock = connect(port, STORM_ADDRESS, 30)
                sock.sendall(request("/hs/devices", WRONG_LOGIN))
                read_answer(sock)
            except (OSError, ConnectionError, ValueError):
                if sock:
                    sock.close()
                sock = None
                time.sleep(0.05)
        if sock:
            sock.close()

    run_clients(client, 100, stop, 40)


def right_login(n):
    """The right password, its user spelt in the poll's own letter case."""
    user = "".join(c.upper() if (n >> i) & 1 else c for i, c in enumerate("annaplayer"))
    return "Authorization: Basic " + base64.b64encode(f"{user}:s3cret".encode()).decode() + "\r\n"


STORMS = {
    "idle": idle_storm,
    "idle4x128": lambda port, stop: held_storm(port, stop, storm_addresses(4), 4 * 128),
    "idle16": lambda port, stop: held_storm(port, stop, storm_addresses(16), 2000),
    "files4x128": lambda port, stop: held_storm(port, stop, storm_addresses(4), 4 * 128, request("/track.mp3"),
                                                slow_reader, 0.2),
    "trickle8": lambda port, stop: held_storm(port, stop, storm_addresses(8), 600, TRICKLED_HEAD, trickler),
    "slowloris": slowloris_storm,
    "form": form_storm,
    "form64k": lambda port, stop: form_storm(port, stop, 64 * 1024),
    "files": file_storm,
    "logins": login_storm,
}


def run_storm(build, name, seconds, nofile):
    work = tempfile.mkdtemp(prefix="kvo-storm.")
    host = Host(build, work)
    try:
        if name == "logins":
            host.set_password("annaplayer", "s3cret")
        host.start(nofile)
        headers = (lambda n: right_login(n)) if name == "logins" else (lambda n: "")
        state = monitor_state(host.port, headers(0))
        quiet = Poller(host.port, state, headers)
        quiet.start()
        time.sleep(3)
        quiet.stopping.set()
        quiet.join()
        poller = Poller(host.port, state, lambda n: headers(n + 3))
        stop = threading.Event()
        storm = threading.Thread(target=STORMS[name], args=(host.port, stop), daemon=True)
        storm.start()
        time.sleep(1)
        poller.start()
        time.sleep(seconds)
        poller.stopping.set()
        stop.set()
        poller.join()
        storm.join(90)
        memory = host.peak_memory_mb()
        latencies = poller.latencies or [float("nan")]
        quiet_median = statistics.median(quiet.latencies or [float("nan")])
        median = statistics.median(latencies)
        worst = max(latencies)
        print(f"{name:10} polls {len(poller.latencies) + poller.failures:3}  failed {poller.failures:3}  "
              f"median {median:8.1f} ms  worst {worst:8.1f} ms  "
              f"ratio to quiet: median {median / quiet_median:6.1f}  worst {worst / quiet_median:7.1f}  "
              f"(quiet median {quiet_median:.1f} ms; kvohost peak {memory} MB)", flush=True)
    finally:
        host.stop()
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build", nargs="?", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("--only", nargs="*", choices=list(STORMS), default=list(STORMS))
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--nofile", type=int, help="kvohost's limit of open files (default: as inherited)")
    arguments = parser.parse_args()
    build = os.path.abspath(arguments.build)
    for program in ("kvohost", "libhspi_kvoMusic.so", "winamp-standin"):
        if not os.path.exists(os.path.join(build, "bin", program)):
            sys.exit(f"storms: {build}/bin/{program} is missing; build it first")
    for name in arguments.only:
        run_storm(build, name, arguments.seconds, arguments.nofile)


if __name__ == "__main__":
    main()
