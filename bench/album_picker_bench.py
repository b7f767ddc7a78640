#!/usr/bin/env python3
"""Benchmark of the AlbumPicker mode of kvoMusicManagement.

A library of N files (bench/make_library.py, default 20,000) is put
into the library database of a fresh host folder, with one cover image
"Artist - Album.jpg" per album in the album cover folder; then the maintenance program builds the
album picker (every album listed: PickerMinimum 1) once (not measured), then
again --runs times (3 unless told), the library unchanged, each build followed
by a run of the floor (interleaved, so that both meet the same machine):
removing an earlier page folder with `rm -r` and copying the folder of pages
the build wrote and the covers it published with `cp -r` (the files a first
build cannot avoid deleting and writing). The result is the ratio of the
medians

  rebuild / floor        (target: at most 2)

It also says how many pages and covers each rebuild wrote again (a rebuild of
an unchanged library should leave them as they are).

The library table is filled by a reconcile run (which also finds the covers),
or, in a build without the reconcile, directly from the folders by this script.

Usage: bench/album_picker_bench.py [--files N] [--build DIR] [--library DIR] [--runs N]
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

def run_management(bin_dir, home):
    started = time.monotonic()
    result = subprocess.run([os.path.join(bin_dir, "kvoMusicManagement"), "--home", home],
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    took = time.monotonic() - started
    if result.returncode != 0:
        raise SystemExit("kvoMusicManagement failed: %s" % result.stderr)
    return took


def album_folders(library):
    """(artist, album, folder) of every album folder, in name order."""
    for artist in sorted(os.listdir(library)):
        artist_dir = os.path.join(library, artist)
        if os.path.isdir(artist_dir):
            for album in sorted(os.listdir(artist_dir)):
                yield artist, album, os.path.join(artist_dir, album)


def write_covers(library, covers):
    """One cover image "Artist - Album.jpg" of 10 KiB per album in the album cover folder."""
    cover_bytes = bytes(range(256)) * 40
    for artist, album, _ in album_folders(library):
        with open(os.path.join(covers, "%s - %s.jpg" % (artist, album)), "wb") as f:
            f.write(cover_bytes)


def fill_directly(database, library, covers):
    """One album row per album folder with its cover, one track row per file."""
    db = sqlite3.connect(database)
    albums = 0
    with db:
        for artist, album, album_dir in album_folders(library):
            files = sorted(f for f in os.listdir(album_dir) if f.endswith(".mp3"))
            albums += 1
            cdjid = "BENCH%06d" % albums
            cover = "%s - %s.jpg" % (artist, album)
            db.execute("INSERT INTO Albums (CDJID, Title, Artist, Tracks, Minutes, Seconds, ImageFile, Player)"
                       " VALUES (?, ?, ?, ?, ?, ?, ?, 1001)",
                       (cdjid, album, artist, len(files), len(files) // 60, len(files) % 60,
                        os.path.join(covers, cover)))
            for number, name in enumerate(files, 1):
                title = name[:-4].split(" - ", 1)[-1]
                db.execute("INSERT INTO Tracks (CDJID, Track, Title, Artist, Minutes, Seconds, SoundFile)"
                           " VALUES (?, ?, ?, ?, 0, 1, ?)",
                           (cdjid, number, title, artist, os.path.join(album_dir, name)))
    db.close()
    return albums


def copy_floor(pages, covers, scratch):
    """cp -r of the covers and of the pages over a removed earlier copy of the pages, as the build does."""
    subprocess.run(["cp", "-r", pages, os.path.join(scratch, "old-pages")], check=True)
    started = time.monotonic()
    subprocess.run(["rm", "-r", os.path.join(scratch, "old-pages")], check=True)
    subprocess.run(["cp", "-r", pages, os.path.join(scratch, "pages")], check=True)
    subprocess.run(["cp", "-r", covers, os.path.join(scratch, "covers")], check=True)
    took = time.monotonic() - started
    shutil.rmtree(scratch)
    os.makedirs(scratch)
    return took


def stamps(folder):
    """The inode and modification time of each file of the folder, by name."""
    return {entry.name: (entry.inode(), entry.stat().st_mtime_ns) for entry in os.scandir(folder)}


def rewritten(before, after):
    """How many files of `after` are not the very files of `before`."""
    return sum(1 for name, stamp in after.items() if before.get(name) != stamp)


def main():
    args = benchlib.arguments(__doc__.splitlines()[0], 20000)
    bin_dir = benchlib.programs(args.build)
    library = benchlib.library(args.files, args.library)

    work = tempfile.mkdtemp(prefix="kvo-picker-bench-")
    try:
        home = os.path.join(work, "home")
        covers = os.path.join(work, "covers")
        os.makedirs(covers)
        write_covers(library, covers)
        benchlib.create_database(bin_dir, home)
        database = os.path.join(home, "Data", "kvoMusic", "kvoMusic.mdb")
        for folder in ("pla", "m3u"):
            os.makedirs(os.path.join(work, folder))
        common = {"Vazodo_CDJ_DB": database, "AlbumCoverFolder": covers, "PickerMinimum": "1",
                  "PlayListPath": os.path.join(work, "pla"), "PlayListPath2": os.path.join(work, "m3u")}

        benchlib.write_settings(home, dict(common, Reconcile="1", LibraryRoot=library, ID3Reconcile="0"))
        run_management(bin_dir, home)
        albums = sqlite3.connect(database).execute("SELECT COUNT(*) FROM Albums").fetchone()[0]
        filled_by = "the reconcile run"
        if albums == 0:
            albums = fill_directly(database, library, covers)
            filled_by = "this script (no reconcile in this build)"

        benchlib.write_settings(home, dict(common, AlbumPicker="1"))
        pages_folder = os.path.join(home, "html", "kvoMusic", "AlbumPicker")
        cover_folder = os.path.join(home, "html", "kvoMusic", "albumcovers")
        run_management(bin_dir, home)
        scratch = os.path.join(work, "scratch")
        os.makedirs(scratch)
        times, floors, pages_again, covers_again = [], [], [], []
        for _ in range(args.runs):
            pages_before, covers_before = stamps(pages_folder), stamps(cover_folder)
            times.append(run_management(bin_dir, home))
            pages_again.append(rewritten(pages_before, stamps(pages_folder)))
            covers_again.append(rewritten(covers_before, stamps(cover_folder)))
            floors.append(copy_floor(pages_folder, cover_folder, scratch))
        pages = len(os.listdir(pages_folder))
        page_bytes = sum(os.path.getsize(os.path.join(pages_folder, f)) for f in os.listdir(pages_folder))
        published = len(os.listdir(cover_folder))

        build = statistics.median(times)
        floor = statistics.median(floors)
        print("library: %d files, %d albums (table filled by %s)" % (args.files, albums, filled_by))
        print("pages: %d (%.1f MB), covers published: %d" % (pages, page_bytes / 1e6, published))
        print("written again by each rebuild of the unchanged library: pages %s, covers %s"
              % (pages_again, covers_again))
        print("album picker rebuild: median %.2f s of %d runs" % (build, args.runs))
        print("floor (rm -r of the old pages, cp -r of the pages and covers): median %.2f s" % floor)
        print("rebuild / floor: %.1f (target 2)" % (build / floor))
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
