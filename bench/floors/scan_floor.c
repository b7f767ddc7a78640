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

static void fail(const char* what, const char* detail) {
  fprintf(stderr, "scan_floor: %s: %s\n", what, detail);
  exit(1);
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

static void store(const char* path, size_t path_length, const unsigned char* tag) {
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
  if (sqlite3_step(insert) != SQLITE_DONE) fail(path, sqlite3_errmsg(db));
  sqlite3_reset(insert);
}

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    fprintf(stderr, "usage: scan_floor ROOT [DB]\n");
    return 2;
  }
  if (argc == 3) {
    unlink(argv[2]);
    if (sqlite3_open(argv[2], &db) != SQLITE_OK) fail(argv[2], sqlite3_errmsg(db));
    run("CREATE TABLE files (id INTEGER PRIMARY KEY, path TEXT UNIQUE, title TEXT, artist TEXT, album TEXT,"
        " year INTEGER, comment TEXT, track INTEGER, genre INTEGER)");
    if (sqlite3_prepare_v2(db,
                           "INSERT INTO files (path, title, artist, album, year, comment, track, genre)"
                           " VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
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
    unsigned char tag[128];
    const int fd = open(entry->fts_path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail(entry->fts_path, strerror(errno));
    const ssize_t read = pread(fd, tag, sizeof tag, entry->fts_statp->st_size - 128);
    close(fd);
    if (read != 128) fail(entry->fts_path, "short read");
    if (memcmp(tag, "TAG", 3) != 0) continue;
    ++tags;
    if (db != NULL) store(entry->fts_path, length, tag);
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
