#!/usr/bin/env python3
"""Benchmark of the ID3Write mode of kvoMusicManagement.

A library of N files (bench/make_library.py, default 20,000) is copied into
a fresh host folder and reconciled once (not measured), so that the library
database knows every track. Before each measured run every file's tag gets
another title, so that the mode finds every tag different from what the
database expects and rewrites each one, and the file system is synced. In the
same run the floor of bench/floors/id3write_floor.c is measured on the same
tags: the walk that reads each file's last 128 bytes and writes them back in
place, with one sync of the file system at its end. Results are medians of
--runs runs (3 unless told), printed as the ratio

  ID3Write / floor        (target: at most 2)

Usage: bench/id3write_bench.py [--files N] [--build DIR] [--library DIR] [--runs N]
It builds what it measures first (bench/benchlib.py says how).
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib  # noqa: E402


def music_files(root):
    for folder, _, names in os.walk(root):
        for name in names:
            if name.lower().endswith(".mp3"):
                yield os.path.join(folder, name)


def spoil_titles(root):
    """Gives every file's tag the title "Spoiled", then syncs: each tag now differs from the database."""
    title = b"Spoiled".ljust(30, b"\0")
    for path in music_files(root):
        with open(path, "r+b") as f:
            f.seek(-125, os.SEEK_END)
            f.write(title)
    os.sync()


def run_id3write(bin_dir, home):
    """The seconds one ID3Write run took and the tags it wrote (from its closing summary)."""
    started = time.monotonic()
    result = subprocess.run([os.path.join(bin_dir, "kvoMusicManagement"), "--home", home],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    took = time.monotonic() - started
    if result.returncode != 0:
        raise SystemExit("kvoMusicManagement failed (%d): %s" % (result.returncode, result.stderr))
    written = re.search(r"tags: (\d+) written", result.stdout)
    return took, int(written.group(1)) if written else -1


def main():
    args = benchlib.arguments(__doc__.splitlines()[0], 20000)
    bin_dir = benchlib.programs(args.build)
    library = benchlib.library(args.files, args.library)

    work = tempfile.mkdtemp(prefix="kvo-id3write-bench-")
    try:
        floor = benchlib.floor_program("id3write_floor", work)
        home = os.path.join(work, "home")
        benchlib.create_database(bin_dir, home)
        music = os.path.join(work, "music")
        shutil.copytree(library, music)
        for folder in ("pla", "m3u"):
            os.makedirs(os.path.join(work, folder))
        benchlib.write_settings(home, {"Reconcile": "1", "LibraryRoot": music,
                                       "PlayListPath": os.path.join(work, "pla"),
                                       "PlayListPath2": os.path.join(work, "m3u")})
        benchlib.timed([os.path.join(bin_dir, "kvoMusicManagement"), "--home", home])
        benchlib.write_settings(home, {"ID3Write": "1", "LibraryRoot": music})

        runs, floors = [], []
        for _ in range(args.runs):
            spoil_titles(music)
            took, written = run_id3write(bin_dir, home)
            if written != args.files:
                raise SystemExit("ID3Write wrote %d tags of %d files" % (written, args.files))
            runs.append(took)
            spoil_titles(music)
            floors.append(benchlib.timed([floor, music]))

        took, least = statistics.median(runs), statistics.median(floors)
        print("library: %d files; medians of %d runs" % (args.files, args.runs))
        print("ID3Write: %.2f s (%.3f ms a tag); floor (each trailer rewritten in place, one sync): %.2f s"
              % (took, 1000 * took / args.files, least))
        print("ID3Write / floor: %.1f (target 2)" % (took / least))
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
