/* The least work a scan of the music library can do, as a floor for the
 * reconcile benchmark. Single-threaded, as plain as the system allows.
 *
 *   scan_floor ROOT        walks ROOT (fts, no symbolic links followed) and,
 *                          for each file whose name ends in .mp3 (any case),
 *                          opens it and reads its last 128 bytes
 *   scan_floor ROOT DB     the same, and stores each file's path and the
 *                          fields of its ID3v1.1 trailer as one row of a new
 *                          table in the SQLite file DB: one prepared insert
 *                          per file, all in one transaction
 *   --recordings           (before ROOT) also reads what a file's recording
 *                          needs, as kvoMusicManagement takes it: the file's
 *                          first 4 KiB (an ID3v2 header) and last 256 bytes
 *                          (the tags at its end) in place of the last 128, and
 *                          three blocks of 4 KiB at a quarter, half and three
 *                          quarters of the audio before the ID3v1 trailer,
 *                          hashed (MurmurHash64A) with the audio's length; the
 *                          digest is stored with the row
 *
 * Prints the number of files and of tags read; exits 1 on any failure.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <fts.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

static sqlite3* db;
static sqlite3_stmt* insert;
static int recordings;

static void fail(const char* what, const char* detail) {
  fprintf(stderr, "scan_floor: %s: %s\n", what, detail);
  exit(1);
}

enum {
  kBlock = 4096,
  kTail = 256
};

static unsigned long long murmur64(const unsigned char* data, size_t size, unsigned long long seed) {
  const unsigned long long m = 0xc6a4a7935bd1e995ULL;
  unsigned long long h = seed ^ (size * m);
  size_t words = size / 8;
  for (size_t n = 0; n < words; ++n) {
    unsigned long long k = 0;
    for (int i = 7; i >= 0; --i) k = k << 8 | data[8 * n + i];
    k *= m;
    k ^= k >> 47;
    k *= m;
    h ^= k;
    h *= m;
  }
  if (size % 8) {
    unsigned long long k = 0;
    for (int i = (int)(size % 8) - 1; i >= 0; --i) k = k << 8 | data[8 * words + i];
    h ^= k;
    h *= m;
  }
  h ^= h >> 47;
  h *= m;
  h ^= h >> 47;
  return h;
}

static void read_at(int fd, const char* path, unsigned char* into, size_t size, off_t at) {
  if (pread(fd, into, size, at) != (ssize_t)size) fail(path, "short read");
}

/* The recording of a file whose tags are an ID3v1 trailer at most (the library's). */
static unsigned long long recording(int fd, const char* path, off_t size, const unsigned char* tail) {
  unsigned char head[kBlock], block[kBlock];
  read_at(fd, path, head, size < kBlock ? (size_t)size : kBlock, 0);
  off_t end = size;
  if (size >= 128 && memcmp(tail + kTail - 128, "TAG", 3) == 0) end -= 128;
  const unsigned long long length = (unsigned long long)end;
  unsigned long long h = murmur64(NULL, 0, length);
  if (length <= 4 * kBlock) {
    unsigned char whole[4 * kBlock];
    read_at(fd, path, whole, length, 0);
    return murmur64(whole, length, h);
  }
  for (int k = 1; k <= 3; ++k) {
    read_at(fd, path, block, kBlock, (off_t)((length - kBlock) * k / 4));
    h = murmur64(block, kBlock, h);
  }
  return h;
}

static void run(const char* sql) {
  char* error = NULL;
  if (sqlite3_exec(db, sql, NULL, NULL, &error) != SQLITE_OK) fail(sql, error);
}

/* The length of a tag field without its trailing zero bytes and blanks. */
static int field_length(const unsigned char* field, int width) {
  while (width > 0 && (field[width - 1] == 0 || field[width - 1] == ' ')) --width;
  return width;
}

static void store(const char* path, size_t path_length, const unsigned char* tag, unsigned long long digest) {
  char year[5];
  memcpy(year, tag + 93, 4);
  year[4] = 0;
  sqlite3_bind_text(insert, 1, path, (int)path_length, SQLITE_STATIC);
  sqlite3_bind_text(insert, 2, (const char*)tag + 3, field_length(tag + 3, 30), SQLITE_STATIC);
  sqlite3_bind_text(insert, 3, (const char*)tag + 33, field_length(tag + 33, 30), SQLITE_STATIC);
  sqlite3_bind_text(insert, 4, (const char*)tag + 63, field_length(tag + 63, 30), SQLITE_STATIC);
  sqlite3_bind_int(insert, 5, atoi(year));
  sqlite3_bind_text(insert, 6, (const char*)tag + 97, field_length(tag + 97, 28), SQLITE_STATIC);
  if (tag[125] == 0 && tag[126] != 0)
    sqlite3_bind_int(insert, 7, tag[126]);
  else
    sqlite3_bind_null(insert, 7);
  sqlite3_bind_int(insert, 8, tag[127]);
  sqlite3_bind_int64(insert, 9, (sqlite3_int64)digest);
  if (sqlite3_step(insert) != SQLITE_DONE) fail(path, sqlite3_errmsg(db));
  sqlite3_reset(insert);
}

int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "--recordings") == 0) {
    recordings = 1;
    --argc;
    ++argv;
  }
  if (argc != 2 && argc != 3) {
    fprintf(stderr, "usage: scan_floor [--recordings] ROOT [DB]\n");
    return 2;
  }
  if (argc == 3) {
    unlink(argv[2]);
    if (sqlite3_open(argv[2], &db) != SQLITE_OK) fail(argv[2], sqlite3_errmsg(db));
    run("CREATE TABLE files (id INTEGER PRIMARY KEY, path TEXT UNIQUE, title TEXT, artist TEXT, album TEXT,"
        " year INTEGER, comment TEXT, track INTEGER, genre INTEGER, recording INTEGER)");
    if (sqlite3_prepare_v2(db,
                           "INSERT INTO files (path, title, artist, album, year, comment, track, genre, recording)"
                           " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                           -1, &insert, NULL) != SQLITE_OK)
      fail("prepare", sqlite3_errmsg(db));
    run("BEGIN");
  }
  char* roots[] = {argv[1], NULL};
  FTS* walk = fts_open(roots, FTS_PHYSICAL | FTS_NOCHDIR, NULL);
  if (walk == NULL) fail(argv[1], "cannot walk");
  long files = 0, tags = 0;
  for (FTSENT* entry; (entry = fts_read(walk)) != NULL;) {
    if (entry->fts_info == FTS_DNR || entry->fts_info == FTS_ERR) fail(entry->fts_path, strerror(entry->fts_errno));
    if (entry->fts_info != FTS_F) continue;
    const size_t length = entry->fts_pathlen;
    if (length < 4 || strcasecmp(entry->fts_path + length - 4, ".mp3") != 0) continue;
    ++files;
    if (entry->fts_statp->st_size <= 128) continue;
    unsigned char tail[kTail];
    const off_t size = entry->fts_statp->st_size;
    const size_t want = recordings ? (size < kTail ? (size_t)size : kTail) : 128;
    const int fd = open(entry->fts_path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail(entry->fts_path, strerror(errno));
    read_at(fd, entry->fts_path, tail + kTail - want, want, size - (off_t)want);
    const unsigned long long digest = recordings ? recording(fd, entry->fts_path, size, tail) : 0;
    close(fd);
    const unsigned char* tag = tail + kTail - 128;
    if (memcmp(tag, "TAG", 3) != 0) continue;
    ++tags;
    if (db != NULL) store(entry->fts_path, length, tag, digest);
  }
  fts_close(walk);
  if (db != NULL) {
    run("COMMIT");
    sqlite3_finalize(insert);
    sqlite3_close(db);
  }
  printf("files=%ld tags=%ld\n", files, tags);
  return 0;
}
