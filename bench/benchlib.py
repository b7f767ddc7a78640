"""What the benchmarks share: the programs they measure, built from this clone; the floor programs of
bench/floors; the generated music library; a fresh host folder with the library database.

A benchmark needs nothing but this repository: the first run installs the Debian packages the build
needs (scripts/bootstrap), configures and builds the release preset (build-release/) and compiles the
floors; later runs only bring the build up to date.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
DEFAULT_BUILD = os.path.join(ROOT, "build-release")

sys.path.insert(0, HERE)
from make_library import make_library  # noqa: E402

# What each benchmark runs: the maintenance program, and kvohost with the plug-in, whose first start
# makes the library database.
PROGRAM_TARGETS = ("kvoMusicManagement", "kvohost", "hspi_kvoMusic")


def programs(build=None, targets=PROGRAM_TARGETS):
    """The bin folder of `build` (default build-release/) once `targets` are built there. A build folder
    that is not configured yet is configured with the release preset when it is the default one."""
    build = os.path.abspath(build or DEFAULT_BUILD)
    if not os.path.exists(os.path.join(build, "CMakeCache.txt")):
        if build != DEFAULT_BUILD:
            raise SystemExit("bench: %s is not a configured build folder" % build)
        subprocess.run([os.path.join(ROOT, "scripts", "bootstrap")], check=True)
        subprocess.run(["cmake", "--preset", "release"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build, "--target", *targets], check=True, stdout=subprocess.DEVNULL)
    return os.path.join(build, "bin")


def floor_program(name, work):
    """bench/floors/<name>.c compiled (optimised, with SQLite) into `work`; its path."""
    program = os.path.join(work, name)
    subprocess.run(["cc", "-O2", "-o", program, os.path.join(HERE, "floors", name + ".c"), "-lsqlite3"], check=True)
    return program


def library(files, where=None, seed=1):
    """The generated library of `files` tracks, kept between runs (in the temporary folder unless `where`)."""
    where = where or os.path.join(tempfile.gettempdir(), "kvo-bench-library-%d-%d" % (files, seed))
    return make_library(where, files, seed)


def write_settings(home, settings):
    """Section Corvane of the host folder's kvoMusic.ini: exactly `settings`."""
    with open(os.path.join(home, "Config", "kvoMusic.ini"), "w") as f:
        f.write("[Corvane]\n" + "".join("%s=%s\n" % kv for kv in settings.items()))


def create_database(bin_dir, home):
    """A host folder at `home` with the library database of the real schema, made by kvohost's first start."""
    host = subprocess.Popen([os.path.join(bin_dir, "kvohost"), "--home", home, "--port", "0"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        line = host.stdout.readline()
        if "listening on" not in line:
            raise SystemExit("kvohost did not start: %r" % line)
    finally:
        host.terminate()
        host.wait(timeout=30)
    return os.path.join(home, "Data", "kvoMusic", "kvoMusic.mdb")


def arguments(description, files, runs=True):
    """The options of a benchmark over the generated library, parsed: --files (default `files`),
    --build, --library and, with `runs`, --runs."""
    ap = argparse.ArgumentParser(description=description)
    ap.add_argument("--files", type=int, default=files)
    ap.add_argument("--build", default=None, help="a configured build folder (default build-release/, made if missing)")
    ap.add_argument("--library", default=None, help="where the generated library is kept between runs")
    if runs:
        ap.add_argument("--runs", type=int, default=3, help="rounds of each measure (medians are printed)")
    return ap.parse_args()


def timed(command):
    """The seconds `command` ran; a failure ends the benchmark with what the program wrote to stderr."""
    started = time.monotonic()
    result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    took = time.monotonic() - started
    if result.returncode != 0:
        raise SystemExit("%s failed (%d): %s" % (os.path.basename(command[0]), result.returncode, result.stderr))
    return took


def copy_tree(source, target):
    """A copy of the folder `source` at `target` (new inodes, the dates kept)."""
    subprocess.run(["cp", "-a", source, target], check=True)


def reconcile_home(bin_dir, template, home, music):
    """A fresh host folder at `home` (a copy of `template`) set to reconcile the library `music`."""
    shutil.copytree(template, home)
    for folder in ("pla", "m3u"):
        os.makedirs(os.path.join(home, folder))
    database = os.path.join(home, "Data", "kvoMusic", "kvoMusic.mdb")
    write_settings(home, {"Vazodo_CDJ_DB": database, "Reconcile": "1", "ReconcileOption": "1", "LibraryRoot": music,
                          "PlayListPath": os.path.join(home, "pla"), "PlayListPath2": os.path.join(home, "m3u")})
    return database


def next_second():
    """Waits for the next second: a run's dated backups of one second share their names."""
    time.sleep(1 - time.time() % 1)
