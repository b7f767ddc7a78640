#!/usr/bin/env python3
"""Makes the music library the benchmarks run on: real MP3 files with ID3v1.1 trailers.

    bench/make_library.py ROOT FILES [--seed N]

ROOT/<artist>/<album>/<artist> - <title>.mp3, as the maintenance program's
artist/album layout wants it. Artists hold up to eight albums of 8 to 13
tracks; names are ASCII words of at most 30 characters, so that each tag field
holds its folder's or file's name whole and a reconcile finds nothing to mend.
Every file is a recording of its own: 5 to 8 seconds of MP3 frames (32 kbit/s,
about 20 to 32 KB) drawn from a pool of sixteen tones that lame encodes once
per call without a bit reservoir (each frame stands alone), a third of them
opening with the same second of silence; then a 128-byte ID3v1.1 trailer:
title, artist, album, year, the comment Length='<seconds>', a zero byte, the
track number and a genre number from the library's genre table (0 to 79).
Files get fixed modification times, in the order of their track numbers.

The same FILES and seed give the same tree, byte for byte. An existing ROOT is
reused when the note beside it (ROOT.made) says it was made with the same
FILES, seed and generator; otherwise it is removed and made again.
"""
import argparse
import math
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

GENERATOR = 2  # raise when the tree it makes changes
FIELD = 30
SAMPLE_RATE = 22050
POOL_TONES = 16
POOL_SECONDS = 3
SAMPLES_PER_FRAME = 576  # MPEG-2 layer III
SONG_FRAMES = (190, 300)  # 5 to 8 seconds
SILENT_FRAMES = 38  # a second
FIRST_MTIME = 1_600_000_000

ONSETS = ("b", "br", "c", "ch", "d", "dr", "f", "g", "gl", "h", "j", "k", "l", "m", "n", "p", "pr", "r",
          "s", "sh", "st", "t", "tr", "v", "w", "z")
VOWELS = ("a", "e", "i", "o", "u", "ai", "ea", "ou")
CODAS = ("", "", "n", "r", "l", "s", "x", "nd", "rt", "m")
WORDS = ("Morning Evening Harbour River Glass Paper Silver Velvet Hollow Northern Summer Winter Quiet "
         "Electric Distant Golden Broken Open Little Last First Wild Lonely Bright Static Borrowed Second "
         "Rain Light Stone Fire Road Heart Night Train Garden Signal Window Letter Mirror Shadow Ocean "
         "Station Promise Engine Thunder Lantern Compass Feather Island Meadow Canyon Harvest Echo").split()


def invented_word(rng):
    """A word of two or three made-up syllables, capitalised."""
    syllables = rng.randint(2, 3)
    word = "".join(rng.choice(ONSETS) + rng.choice(VOWELS) + rng.choice(CODAS) for _ in range(syllables))
    return word.capitalize()


def unique(rng, taken, make):
    """A name from `make` that `taken` does not hold yet (compared without case) and fits a tag field."""
    while True:
        name = make(rng)
        if len(name) <= FIELD and name.lower() not in taken:
            taken.add(name.lower())
            return name


def artist_name(rng):
    if rng.random() < 0.5:
        return "The " + invented_word(rng) + "s"
    return invented_word(rng) + " " + invented_word(rng)


def album_name(rng):
    return " ".join(rng.sample(WORDS, rng.randint(1, 3)))


def title_name(rng):
    words = rng.sample(WORDS, rng.randint(1, 2))
    if rng.random() < 0.3:
        words.append(invented_word(rng))
    return " ".join(words)


def plan(files, seed):
    """The library as a list of (artist, album, year, genre, [titles]) adding up to `files` tracks."""
    rng = random.Random(seed)
    artists, albums = set(), []
    left = files
    while left > 0:
        artist = unique(rng, artists, artist_name)
        genre = rng.randrange(80)
        taken_albums = set()
        for _ in range(rng.randint(1, 8)):
            if left == 0:
                break
            count = min(left, rng.randint(8, 13))
            titles, taken_titles = [], set()
            for _ in range(count):
                titles.append(unique(rng, taken_titles, title_name))
            albums.append((artist, unique(rng, taken_albums, album_name), rng.randint(1958, 2025), genre, titles))
            left -= count
    return albums


def encode(work, name, samples):
    """The MP3 frames lame makes of 16-bit mono samples, without a tag, a header frame or a bit reservoir."""
    wav_path = os.path.join(work, name + ".wav")
    mp3_path = os.path.join(work, name + ".mp3")
    with wave.open(wav_path, "wb") as wav:
        wav.setnchannels(1)
        wav.setsampwidth(2)
        wav.setframerate(SAMPLE_RATE)
        wav.writeframes(b"".join(struct.pack("<h", sample) for sample in samples))
    subprocess.run(["lame", "--quiet", "--noreplaygain", "-t", "--nores", "--cbr", "-b", "32", "-m", "m",
                    wav_path, mp3_path], check=True)
    with open(mp3_path, "rb") as f:
        data = f.read()
    if data[:3] == b"ID3" or data[-128:-125] == b"TAG":
        raise SystemExit("make_library: lame wrote a tag of its own")
    return split_frames(data)


def split_frames(data):
    """The frames of MPEG-2 layer III audio at 22.05 kHz."""
    bit_rates = (0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160)
    frames, at = [], 0
    while at + 4 <= len(data):
        if data[at] != 0xFF or data[at + 1] & 0xE0 != 0xE0:
            raise SystemExit("make_library: lame wrote something that is no frame")
        length = 72 * 1000 * bit_rates[data[at + 2] >> 4] // SAMPLE_RATE + ((data[at + 2] >> 1) & 1)
        frames.append(data[at:at + length])
        at += length
    return frames


def encode_pool(work):
    """The frames of POOL_TONES quiet tones a semitone apart, and one frame of silence."""
    pool = []
    for tone in range(POOL_TONES):
        hertz = 220 * 2 ** (tone / 12)
        pool += encode(work, "tone%d" % tone,
                       (int(2000 * math.sin(2 * math.pi * hertz * i / SAMPLE_RATE))
                        for i in range(SAMPLE_RATE * POOL_SECONDS)))
    silence = encode(work, "silence", (0 for _ in range(SAMPLE_RATE)))
    return pool, silence[len(silence) // 2]


def text_field(text, width):
    data = text.encode("ascii")
    if len(data) > width:
        raise ValueError("%r does not fit %d bytes" % (text, width))
    return data + b"\0" * (width - len(data))


def trailer(title, artist, album, year, seconds, track, genre):
    """The ID3v1.1 trailer: a zero byte before the track number marks version 1.1."""
    tag = b"".join((b"TAG", text_field(title, FIELD), text_field(artist, FIELD), text_field(album, FIELD),
                    text_field(str(year), 4), text_field("Length='%d'" % seconds, 28), bytes((0, track, genre))))
    assert len(tag) == 128
    return tag


def note_text(files, seed):
    return "files=%d seed=%d generator=%d\n" % (files, seed, GENERATOR)


def make_library(root, files, seed=1):
    """Makes (or reuses, see the module's text) the library of `files` tracks at `root`; returns `root`."""
    note = root.rstrip("/") + ".made"
    wanted = note_text(files, seed)
    if os.path.isdir(root) and os.path.exists(note):
        with open(note) as f:
            if f.read() == wanted:
                return root
    if os.path.exists(note):
        os.remove(note)
    if os.path.exists(root):
        shutil.rmtree(root)
    work = tempfile.mkdtemp(prefix="kvo-tones-")
    try:
        pool, silent = encode_pool(work)
    finally:
        shutil.rmtree(work)
    rng = random.Random(seed)
    mtime = FIRST_MTIME
    made = 0
    for artist, album, year, genre, titles in plan(files, seed):
        folder = os.path.join(root, artist, album)
        os.makedirs(folder)
        for track, title in enumerate(titles, 1):
            count = rng.randint(*SONG_FRAMES)
            opening = SILENT_FRAMES if rng.random() < 1 / 3 else 0
            audio = silent * opening + b"".join(rng.choice(pool) for _ in range(count - opening))
            seconds = round(count * SAMPLES_PER_FRAME / SAMPLE_RATE)
            path = os.path.join(folder, "%s - %s.mp3" % (artist, title))
            with open(path, "xb") as f:
                f.write(audio)
                f.write(trailer(title, artist, album, year, seconds, track, genre))
            os.utime(path, (mtime, mtime))
            mtime += 1
        made += len(titles)
    with open(note, "w") as f:
        f.write(wanted)
    return root


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("root")
    ap.add_argument("files", type=int)
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    if args.files < 1:
        raise SystemExit("make_library: FILES must be at least 1")
    make_library(args.root, args.files, args.seed)
    albums = plan(args.files, args.seed)
    print("%d files, %d albums, %d artists under %s"
          % (args.files, len(albums), len({album[0] for album in albums}), args.root))


if __name__ == "__main__":
    sys.exit(main())
