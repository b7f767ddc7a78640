#!/usr/bin/env python3
"""Benchmark of the PlaToM3u mode of kvoMusicManagement.

A library of N files (bench/make_library.py, default 20,000) is reconciled
once into the library database of a fresh host folder (not measured): the
reconcile writes its artist and genre playlists as .pla files. Then the mode
converts every .pla file to .m3u, --runs times (3 unless told), each run
followed by a run of the floor of bench/floors/pla_to_m3u_floor.c on the same
files (interleaved, so that both meet the same machine): the tracks read with
one query, each .pla file read and its .m3u twin written beside its name and
renamed over it, one sync at the end. The result is the ratio of the medians

  PlaToM3u / floor        (target: at most 2)

Usage: bench/pla_to_m3u_bench.py [--files N] [--build DIR] [--library DIR] [--runs N]
It builds what it measures first (bench/benchlib.py says how).
"""
import os
import shutil
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib  # noqa: E402


def entries(folder):
    """The .pla files of the folder and the entries they hold."""
    files = [name for name in os.listdir(folder) if name.lower().endswith(".pla")]
    count = 0
    for name in files:
        with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
            count += max(0, sum(1 for _ in f) - 1)
    return len(files), count


def main():
    args = benchlib.arguments(__doc__.splitlines()[0], 20000)
    bin_dir = benchlib.programs(args.build)
    library = benchlib.library(args.files, args.library)

    work = tempfile.mkdtemp(prefix="kvo-platom3u-bench-")
    try:
        floor = benchlib.floor_program("pla_to_m3u_floor", work)
        home = os.path.join(work, "home")
        database = benchlib.create_database(bin_dir, home)
        pla, m3u, floor_m3u = (os.path.join(work, name) for name in ("pla", "m3u", "floor-m3u"))
        for folder in (pla, m3u, floor_m3u):
            os.makedirs(folder)
        management = [os.path.join(bin_dir, "kvoMusicManagement"), "--home", home]
        benchlib.write_settings(home, {"Reconcile": "1", "LibraryRoot": library, "ID3Reconcile": "0",
                                       "PlayListPath": pla, "PlayListPath2": m3u})
        benchlib.timed(management)
        playlists, count = entries(pla)
        if playlists == 0:
            raise SystemExit("the reconcile wrote no .pla playlist")
        benchlib.write_settings(home, {"PlaToM3u": "1", "PlayListPath": pla, "PlayListPath2": m3u})

        runs, floors = [], []
        for _ in range(args.runs):
            runs.append(benchlib.timed(management))
            floors.append(benchlib.timed([floor, pla, floor_m3u, database]))
            # The mode's dated backups of the .m3u folder are no part of the next run.
            for name in os.listdir(work):
                if name.startswith("m3u_Copy Dated_"):
                    shutil.rmtree(os.path.join(work, name))
        written = len([name for name in os.listdir(m3u) if name.endswith(".m3u")])
        if written != len(os.listdir(floor_m3u)):
            raise SystemExit("PlaToM3u wrote %d .m3u files, the floor %d" % (written, len(os.listdir(floor_m3u))))

        took, least = statistics.median(runs), statistics.median(floors)
        print("library: %d files; %d .pla playlists, %d entries; medians of %d runs"
              % (args.files, playlists, count, args.runs))
        print("PlaToM3u: %.2f s; floor (one query, each .m3u written beside and renamed, one sync): %.2f s"
              % (took, least))
        print("PlaToM3u / floor: %.1f (target 2)" % (took / least))
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
