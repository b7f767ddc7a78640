/* The least work an import of music files can do, as a floor for the import
 * benchmark. Single-threaded, as plain as the system allows.
 *
 *   import_floor INTAKE LIBRARY DB
 *
 * Walks INTAKE (fts, no symbolic links followed) and copies each file whose
 * name ends in .mp3 (any case) to the same place below LIBRARY, making the
 * folders on the way (LIBRARY must not exist yet); stores each copy's path
 * as one row of a new table in the SQLite file DB: one prepared insert per
 * file, all in one transaction. Prints the number of files; exits 1 on any
 * failure.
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

static void fail(const char* what, const char* detail) {
  fprintf(stderr, "import_floor: %s: %s\n", what, detail);
  exit(1);
}

static void run(const char* sql) {
  char* error = NULL;
  if (sqlite3_exec(db, sql, NULL, NULL, &error) != SQLITE_OK) fail(sql, error);
}

static void copy(const char* from, const char* to, off_t size) {
  const int in = open(from, O_RDONLY | O_CLOEXEC);
  if (in < 0) fail(from, strerror(errno));
  const int out = open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (out < 0) fail(to, strerror(errno));
  for (off_t left = size; left > 0;) {
    const ssize_t n = copy_file_range(in, NULL, out, NULL, (size_t)left, 0);
    if (n <= 0) fail(to, n == 0 ? "short copy" : strerror(errno));
    left -= n;
  }
  close(in);
  close(out);
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: import_floor INTAKE LIBRARY DB\n");
    return 2;
  }
  const char* library = argv[2];
  if (mkdir(library, 0755) != 0) fail(library, strerror(errno));
  unlink(argv[3]);
  if (sqlite3_open(argv[3], &db) != SQLITE_OK) fail(argv[3], sqlite3_errmsg(db));
  run("CREATE TABLE files (id INTEGER PRIMARY KEY, path TEXT UNIQUE, size INTEGER)");
  sqlite3_stmt* insert;
  if (sqlite3_prepare_v2(db, "INSERT INTO files (path, size) VALUES (?, ?)", -1, &insert, NULL) != SQLITE_OK)
    fail("prepare", sqlite3_errmsg(db));
  run("BEGIN");

  char* roots[] = {argv[1], NULL};
  FTS* walk = fts_open(roots, FTS_PHYSICAL | FTS_NOCHDIR, NULL);
  if (walk == NULL) fail(argv[1], "cannot walk");
  const size_t intake_length = strlen(argv[1]);
  long files = 0;
  char target[8192];
  for (FTSENT* entry; (entry = fts_read(walk)) != NULL;) {
    if (entry->fts_info == FTS_DNR || entry->fts_info == FTS_ERR) fail(entry->fts_path, strerror(entry->fts_errno));
    if (entry->fts_level == 0) continue;
    const char* below = entry->fts_path + intake_length;
    if (snprintf(target, sizeof target, "%s%s", library, below) >= (int)sizeof target) fail(below, "path too long");
    if (entry->fts_info == FTS_D) {
      if (mkdir(target, 0755) != 0) fail(target, strerror(errno));
      continue;
    }
    if (entry->fts_info != FTS_F) continue;
    const size_t length = entry->fts_pathlen;
    if (length < 4 || strcasecmp(entry->fts_path + length - 4, ".mp3") != 0) continue;
    copy(entry->fts_path, target, entry->fts_statp->st_size);
    sqlite3_bind_text(insert, 1, target, -1, SQLITE_STATIC);
    sqlite3_bind_int64(insert, 2, entry->fts_statp->st_size);
    if (sqlite3_step(insert) != SQLITE_DONE) fail(target, sqlite3_errmsg(db));
    sqlite3_reset(insert);
    ++files;
  }
  fts_close(walk);
  run("COMMIT");
  sqlite3_finalize(insert);
  sqlite3_close(db);
  printf("files=%ld\n", files);
  return 0;
}
