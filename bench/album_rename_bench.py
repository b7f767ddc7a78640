#!/usr/bin/env python3
"""Benchmark of a Reconcile run after every album folder of a library was renamed, at three sizes.

For each size (bench/make_library.py; default 5,000, 20,000 and 80,000
files) a library is reconciled into a fresh host folder, then reconciled
again unchanged (the rerun), then every album folder is renamed ("X" to "X
(Remastered)") and the library reconciled once more: each album keeps its ID
under its new name, its rows following their files. The renaming run's time
is printed as a ratio to the rerun's, measured in the same run, at each size
(medians of --runs runs): the ratio stays the same from size to size when the
run grows with the library as the rerun does.

Every row and album is checked to keep its history through the renames.

Usage: bench/album_rename_bench.py [--sizes 5000,20000,80000] [--runs N] [--build DIR]
It builds what it measures first (bench/benchlib.py says how).
"""
import argparse
import os
import shutil
import sqlite3
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib  # noqa: E402


def rename_albums(music):
    """Renames every album folder "X" to "X (Remastered)"; the number renamed."""
    count = 0
    for artist in sorted(os.listdir(music)):
        for album in sorted(os.listdir(os.path.join(music, artist))):
            os.rename(os.path.join(music, artist, album), os.path.join(music, artist, album + " (Remastered)"))
            count += 1
    return count


def measure(bin_dir, template, library, files, work, runs):
    """Median seconds of the unchanged rerun and of the renaming run."""
    program = [os.path.join(bin_dir, "kvoMusicManagement"), "--home"]
    reruns, renaming = [], []
    for run in range(runs):
        home = os.path.join(work, "home%d" % run)
        music = os.path.join(work, "music%d" % run)
        benchlib.copy_tree(library, music)
        database = benchlib.reconcile_home(bin_dir, template, home, music)
        benchlib.timed(program + [home])
        with sqlite3.connect(database) as db:
            db.execute("UPDATE Tracks SET TimesPlayed = ID")
            albums = db.execute("SELECT COUNT(*) FROM Albums").fetchone()[0]
        benchlib.next_second()
        reruns.append(benchlib.timed(program + [home]))
        renamed = rename_albums(music)
        benchlib.next_second()
        renaming.append(benchlib.timed(program + [home]))
        with sqlite3.connect(database) as db:
            kept = db.execute("SELECT COUNT(*) FROM Tracks WHERE TimesPlayed = ID").fetchone()[0]
            same = db.execute("SELECT COUNT(*) FROM Albums WHERE Title LIKE '% (Remastered)' AND ID <= ?",
                              (albums,)).fetchone()[0]
        if kept != files or same != renamed:
            raise SystemExit("the renaming run kept %d rows of %d files and %d albums of %d" % (kept, files, same, renamed))
        shutil.rmtree(home)
        shutil.rmtree(music)
    return statistics.median(reruns), statistics.median(renaming)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--sizes", default="5000,20000,80000")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--build", default=None, help="a configured build folder (default build-release/, made if missing)")
    args = ap.parse_args()
    bin_dir = benchlib.programs(args.build)
    work = tempfile.mkdtemp(prefix="kvo-album-rename-bench-")
    try:
        template = os.path.join(work, "template")
        benchlib.create_database(bin_dir, template)
        print("medians of %d runs" % args.runs)
        for files in (int(size) for size in args.sizes.split(",")):
            library = benchlib.library(files)
            rerun, renaming = measure(bin_dir, template, library, files, work, args.runs)
            print("%6d files: unchanged rerun %.2f s, renaming run %.2f s, renaming run / rerun %.2f"
                  % (files, rerun, renaming, renaming / rerun))
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
