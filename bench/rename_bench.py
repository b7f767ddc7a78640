#!/usr/bin/env python3
"""Benchmark of a Reconcile run after every artist folder of a library was renamed, at three sizes.

For each size (bench/make_library.py; default 5,000, 20,000 and 80,000
files) a library is reconciled into a fresh host folder, then reconciled
again unchanged (the rerun), then every artist folder is renamed ("X" to "X
Band") and the library reconciled once more: the tag check renames each file
after its new artist ("X Band - Title.mp3"), and the rows follow their files.
In the same run the floors are measured: bench/floors/scan_floor.c with a
database (the walk reading every file's tag, with one SQLite insert per file
in one transaction) and bench/floors/rename_floor.c making the very same
renames on a copy of the library, then one sync. Medians of --runs runs (3
unless told), printed as ratios at each size:

  renaming run / (walk with inserts + the same renames and one sync)   (target: at most 2, the same at every size)
  renaming run / (unchanged rerun + the same renames and one sync)
  renaming run / unchanged rerun

Every row is checked to keep its history (its play count) through the renames.

Usage: bench/rename_bench.py [--sizes 5000,20000,80000] [--runs N] [--build DIR]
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


def rename_artists(music):
    """Renames every artist folder "X" to "X Band"; the renames of the files the tag check makes then
    (old path, new path), in the renamed folders."""
    renames = []
    for artist in sorted(os.listdir(music)):
        renamed = artist + " Band"
        os.rename(os.path.join(music, artist), os.path.join(music, renamed))
        for album in sorted(os.listdir(os.path.join(music, renamed))):
            folder = os.path.join(music, renamed, album)
            for name in sorted(os.listdir(folder)):
                if name.startswith(artist + " - "):
                    renames.append((os.path.join(folder, name),
                                    os.path.join(folder, renamed + name[len(artist):])))
    return renames


def measure(bin_dir, template, library, files, work, floors, runs):
    """Median seconds of the renaming run, the unchanged rerun and the two floors; the files renamed."""
    walk_with_inserts, rename_floor = floors
    program = [os.path.join(bin_dir, "kvoMusicManagement"), "--home"]
    renaming, reruns, floors_insert, floors_rename = [], [], [], []
    renames = []
    for run in range(runs):
        home = os.path.join(work, "home%d" % run)
        music = os.path.join(work, "music%d" % run)
        benchlib.copy_tree(library, music)
        database = benchlib.reconcile_home(bin_dir, template, home, music)
        benchlib.timed(program + [home])
        with sqlite3.connect(database) as db:
            db.execute("UPDATE Tracks SET TimesPlayed = ID")
        benchlib.next_second()
        reruns.append(benchlib.timed(program + [home]))

        renames = rename_artists(music)
        # The floor's copy, in the same state: the folders renamed, the files not yet.
        floor_music = os.path.join(work, "floor_music%d" % run)
        benchlib.copy_tree(music, floor_music)
        benchlib.next_second()
        renaming.append(benchlib.timed(program + [home]))
        with sqlite3.connect(database) as db:
            kept = db.execute("SELECT COUNT(*) FROM Tracks WHERE TimesPlayed = ID").fetchone()[0]
            stale = db.execute("SELECT COUNT(*) FROM Tracks WHERE SoundFile NOT LIKE '% Band - %'").fetchone()[0]
        if kept != files or stale != 0:
            raise SystemExit("the renaming run kept the history of %d rows of %d files, %d rows name old files"
                             % (kept, files, stale))

        rename_list = os.path.join(work, "renames%d" % run)
        with open(rename_list, "w") as f:
            for old, new in renames:
                f.write("%s\t%s\n" % (old.replace(music, floor_music, 1), new.replace(music, floor_music, 1)))
        floors_rename.append(benchlib.timed([rename_floor, rename_list]))
        floors_insert.append(benchlib.timed([walk_with_inserts, music, os.path.join(work, "floor%d.db" % run)]))
        for folder in (home, music, floor_music):
            shutil.rmtree(folder)
    return (statistics.median(renaming), statistics.median(reruns), statistics.median(floors_insert),
            statistics.median(floors_rename), len(renames))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--sizes", default="5000,20000,80000")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--build", default=None, help="a configured build folder (default build-release/, made if missing)")
    args = ap.parse_args()
    bin_dir = benchlib.programs(args.build)

    work = tempfile.mkdtemp(prefix="kvo-rename-bench-")
    try:
        floors = (benchlib.floor_program("scan_floor", work), benchlib.floor_program("rename_floor", work))
        template = os.path.join(work, "template")
        benchlib.create_database(bin_dir, template)
        print("medians of %d runs" % args.runs)
        for files in (int(size) for size in args.sizes.split(",")):
            library = benchlib.library(files)
            run, rerun, insert, rename, renamed = measure(bin_dir, template, library, files, work, floors, args.runs)
            print("%6d files (%d renamed): renaming run %.2f s, unchanged rerun %.2f s; floors: walk with inserts"
                  " %.2f s, the renames and one sync %.2f s" % (files, renamed, run, rerun, insert, rename))
            print("        renaming run / (walk with inserts + renames): %.2f (target 2); / (rerun + renames): %.2f;"
                  " / rerun: %.2f" % (run / (insert + rename), run / (rerun + rename), run / rerun))
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
