#!/usr/bin/env python3
"""Benchmark of the Reconcile mode of kvoMusicManagement.

A library of N files (bench/make_library.py, default 20,000) is
reconciled into the empty library database of a fresh host folder (a full
Reconcile run: every phase this build has, the tag verification and the
report included), then reconciled again unchanged. In the same run the scan
floors of bench/floors/scan_floor.c are measured: the bare walk that reads
every file's tag (what an unchanged rerun must read), and the walk that also
reads what each file's recording needs (the blocks of its audio a first run
must read) with one SQLite insert per file. Results are medians of --runs
runs (3 unless told), printed as ratios to the floors:

  first run / floor with inserts        (target: at most 3)
  unchanged rerun / bare walk floor     (target: at most 3)

It also measures a rules floor of each run, and prints each run's ratio to
its rules floor (target: at most 1.3 for both): its floor plus the writes the
run must make whatever its code, done here as directly as the file system and
SQLite allow, with the rows and bytes the run wrote: the dated copies of the
database and of the two playlist folders; the rows (each table emptied, then
its rows inserted, one transaction, one statement per table) of the
difference table, and on the first run also of the album and download tables
and of the record of the tracks' files (the floor with inserts stores the
tracks), copied in by SQLite itself from a
copy of the run's database; every generated playlist and the report written
beside their files and renamed over them.

Usage: bench/reconcile_bench.py [--files N] [--build DIR] [--library DIR] [--runs N]
It builds what it measures first (bench/benchlib.py says how).
"""
import os
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib  # noqa: E402


def run_reconcile(bin_dir, home):
    """One run of kvoMusicManagement: its total time and the time of each step it showed."""
    started = time.monotonic()
    program = subprocess.Popen([os.path.join(bin_dir, "kvoMusicManagement"), "--home", home],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    steps, step, since = {}, "start-up, backups, 1. Capture Playlists", started
    for line in program.stdout:
        if line.startswith("Step: "):
            now = time.monotonic()
            steps[step] = steps.get(step, 0) + now - since
            step, since = line[6:].strip(), now
    program.wait()
    took = time.monotonic() - started
    steps[step + " (and the report)"] = took - (since - started)
    if program.returncode != 0:
        raise SystemExit("kvoMusicManagement failed: %s" % program.stderr.read())
    return took, steps


def written_by(home, tables, snapshot):
    """What a run wrote into `home`: `tables` (named, with a copy of the database at `snapshot`), the
    playlists and the report."""
    shutil.copyfile(os.path.join(home, "Data", "kvoMusic", "kvoMusic.mdb"), snapshot)
    files = {}
    for folder in ("pla", "m3u"):
        for name in sorted(os.listdir(os.path.join(home, folder))):
            with open(os.path.join(home, folder, name), "rb") as f:
                files[os.path.join(folder, name)] = f.read()
    with open(os.path.join(home, "Data", "kvoMusic", "kvoMusicReconcile.csv"), "rb") as f:
        files["report.csv"] = f.read()
    return tables, snapshot, files


def mandatory_writes(written, database, folders, scratch):
    """Seconds taken by writing `written` (written_by) as directly as SQLite and the file system allow:
    dated copies of `database` and of the playlist `folders`, each table emptied and its rows copied in
    (one transaction, one statement per table: no value passes through a program), each file written
    beside itself and renamed over itself (see the module's text)."""
    tables, snapshot, files = written
    os.makedirs(scratch)
    copy = os.path.join(scratch, "copy.mdb")
    shutil.copyfile(database, copy)
    for folder in ("pla", "m3u"):
        shutil.copytree(os.path.join(folders, folder), os.path.join(scratch, folder))

    def replace(path, data):
        with open(path + ".tmp", "wb") as f:
            f.write(data)
        os.replace(path + ".tmp", path)

    started = time.monotonic()
    shutil.copyfile(database, os.path.join(scratch, "backup.mdb"))
    for folder in ("pla", "m3u"):
        shutil.copytree(os.path.join(folders, folder), os.path.join(scratch, folder + "_backup"))
    db = sqlite3.connect(copy, isolation_level=None)
    db.execute("ATTACH ? AS run", (snapshot,))
    db.execute("BEGIN")
    for table in tables:
        # A table the run made (the record of the tracks' files) is made here with its indexes.
        if not db.execute("SELECT 1 FROM main.sqlite_master WHERE name = ?", (table,)).fetchone():
            for (sql,) in db.execute("SELECT sql FROM run.sqlite_master WHERE tbl_name = ? AND sql IS NOT NULL "
                                     "ORDER BY type DESC", (table,)).fetchall():
                db.execute(sql)
        db.execute("DELETE FROM main.%s" % table)
        db.execute("INSERT INTO main.%s SELECT * FROM run.%s" % (table, table))
    db.execute("COMMIT")
    db.close()
    for name, data in files.items():
        replace(os.path.join(scratch, name), data)
    took = time.monotonic() - started
    shutil.rmtree(scratch)
    return took



def main():
    args = benchlib.arguments(__doc__.splitlines()[0], 20000)
    bin_dir = benchlib.programs(args.build)
    library = benchlib.library(args.files, args.library)

    work = tempfile.mkdtemp(prefix="kvo-reconcile-bench-")
    try:
        scan_floor = benchlib.floor_program("scan_floor", work)
        template = os.path.join(work, "template")
        benchlib.create_database(bin_dir, template)
        benchlib.timed([scan_floor, library])  # warms the cache for everyone

        firsts, reruns, walks, inserts, writes, first_writes = [], [], [], [], [], []
        first_steps, rerun_steps = [], []
        for run in range(args.runs):
            home = os.path.join(work, "home%d" % run)
            shutil.copytree(template, home)
            database = os.path.join(home, "Data", "kvoMusic", "kvoMusic.mdb")
            for folder in ("pla", "m3u"):
                os.makedirs(os.path.join(home, folder))
            benchlib.write_settings(home, {"Vazodo_CDJ_DB": database, "Reconcile": "1", "ReconcileOption": "1",
                                  "LibraryRoot": library, "PlayListPath": os.path.join(home, "pla"),
                                  "PlayListPath2": os.path.join(home, "m3u")})
            took, steps = run_reconcile(bin_dir, home)
            firsts.append(took)
            first_steps.append(steps)
            # The first run's rows other than the tracks (the floor with inserts stores those), with the
            # record of the tracks' files where the run keeps one.
            snapshot = os.path.join(work, "snapshot.mdb")
            first_tables = ("Albums", "Spinner", "SpinnerID3Differences")
            if sqlite3.connect(database).execute("SELECT 1 FROM sqlite_master WHERE name = 'TrackFiles'").fetchone():
                first_tables += ("TrackFiles",)
            first_writes.append(mandatory_writes(written_by(home, first_tables, snapshot),
                                                 os.path.join(template, "Data", "kvoMusic", "kvoMusic.mdb"), home,
                                                 os.path.join(work, "first_writes%d" % run)))
            # A rerun begins in a later second than the run before it, as a real one does: the dated
            # backups of one second share their names.
            time.sleep(1 - time.time() % 1)
            took, steps = run_reconcile(bin_dir, home)
            reruns.append(took)
            rerun_steps.append(steps)
            tracks = sqlite3.connect(database).execute("SELECT COUNT(*) FROM Tracks").fetchone()[0]
            if tracks != args.files:
                raise SystemExit("the reconcile run stored %d tracks of %d files" % (tracks, args.files))
            writes.append(mandatory_writes(written_by(home, ("SpinnerID3Differences",), snapshot), database, home,
                                           os.path.join(work, "writes%d" % run)))
            walks.append(benchlib.timed([scan_floor, library]))
            floor_db = os.path.join(work, "floor%d.db" % run)
            inserts.append(benchlib.timed([scan_floor, "--recordings", library, floor_db]))
            shutil.rmtree(home)

        first, rerun = statistics.median(firsts), statistics.median(reruns)
        walk, insert = statistics.median(walks), statistics.median(inserts)
        print("library: %d files; medians of %d runs" % (args.files, args.runs))
        print("reconcile into an empty database: %.2f s; unchanged rerun: %.2f s" % (first, rerun))
        print("floor: walk %.2f s, walk with inserts %.2f s" % (walk, insert))
        print("first run / floor with inserts: %.1f (target 3)" % (first / insert))
        print("unchanged rerun / bare walk floor: %.1f (target 3)" % (rerun / walk))
        rules = insert + statistics.median(first_writes)
        print("rules floor of the first run (floor with inserts + the other writes it must make): %.2f s = %.1f x"
              " the floor with inserts; first run / rules floor: %.2f (target 1.3)" % (rules, rules / insert, first / rules))
        rules = walk + statistics.median(writes)
        print("rules floor of the rerun (bare walk + the writes it must make): %.2f s = %.1f x the bare walk;"
              " unchanged rerun / rules floor: %.2f (target 1.3)" % (rules, rules / walk, rerun / rules))
        print("steps (median seconds; first run, rerun; as ratios to the floor of each target):")
        for step in first_steps[0]:
            a = statistics.median(s.get(step, 0) for s in first_steps)
            b = statistics.median(s.get(step, 0) for s in rerun_steps)
            print("  %-50s %6.2f %6.2f   %5.1f %5.1f" % (step, a, b, a / insert, b / walk))
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
