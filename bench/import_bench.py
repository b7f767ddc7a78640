#!/usr/bin/env python3
"""Benchmark of the AddFiles mode (import) of kvoMusicManagement.

A library of N files (bench/make_library.py, default 5,000) is the intake
folder (setting FromFilesPath); the maintenance program imports it into an
empty library folder and the empty library database of a fresh host folder:
each file's tag read, its album, track and download rows written and the file
copied to LibraryRoot/artist/album/title.mp3. In the same run the floor of
bench/floors/import_floor.c is measured: copying the same files into a fresh
library folder plus one SQLite insert per file in one transaction. Results
are medians of --runs runs (3 unless told), printed as the ratio

  import / floor        (target: at most 3)

Usage: bench/import_bench.py [--files N] [--build DIR] [--library DIR] [--runs N]
It builds what it measures first (bench/benchlib.py says how).
"""
import os
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib  # noqa: E402



def main():
    args = benchlib.arguments(__doc__.splitlines()[0], 5000)
    bin_dir = benchlib.programs(args.build)
    intake = benchlib.library(args.files, args.library)

    work = tempfile.mkdtemp(prefix="kvo-import-bench-")
    try:
        import_floor = benchlib.floor_program("import_floor", work)
        template = os.path.join(work, "template")
        benchlib.create_database(bin_dir, template)
        # Warms the cache for everyone: the intake is read whole by both.
        benchlib.timed([import_floor, intake, os.path.join(work, "warm"), os.path.join(work, "warm.db")])
        shutil.rmtree(os.path.join(work, "warm"))

        imports, floors = [], []
        for run in range(args.runs):
            home = os.path.join(work, "home%d" % run)
            shutil.copytree(template, home)
            music = os.path.join(work, "music%d" % run)
            covers = os.path.join(work, "covers%d" % run)
            os.makedirs(music)
            os.makedirs(covers)
            benchlib.write_settings(home, {"AddFiles": "1", "FromFilesPath": intake, "LibraryRoot": music,
                                           "AlbumCoverFolder": covers})
            imports.append(benchlib.timed([os.path.join(bin_dir, "kvoMusicManagement"), "--home", home]))
            database = os.path.join(home, "Data", "kvoMusic", "kvoMusic.mdb")
            tracks = sqlite3.connect(database).execute("SELECT COUNT(*) FROM Tracks").fetchone()[0]
            if tracks != args.files:
                raise SystemExit("the import stored %d tracks of %d files" % (tracks, args.files))
            floors.append(benchlib.timed([import_floor, intake, os.path.join(work, "floor%d" % run),
                                 os.path.join(work, "floor%d.db" % run)]))
            for folder in (home, music, covers, os.path.join(work, "floor%d" % run)):
                shutil.rmtree(folder)

        took, floor = statistics.median(imports), statistics.median(floors)
        print("library: %d files; medians of %d runs" % (args.files, args.runs))
        print("import: %.2f s (%.2f ms a file); floor (copies and one insert per file): %.2f s"
              % (took, 1000 * took / args.files, floor))
        print("import / floor: %.1f (target 3)" % (took / floor))
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
