/* The least work a conversion of .pla playlists to .m3u can do, as a floor
 * for the PlaToM3u benchmark. Single-threaded, as plain as the system allows.
 *
 *   pla_to_m3u_floor PLA_FOLDER M3U_FOLDER DB
 *
 * Reads the columns of table Tracks the .m3u lines need with one query (kept
 * sorted by CDJID and track number), then reads each .pla file of PLA_FOLDER
 * and writes its .m3u twin into M3U_FOLDER: "#EXTM3U", and for each entry
 * "CDJID N" (N zero-based, or -1 for every track of the album) the lines
 * "#EXTINF:<seconds>,<artist> - <title>" and the sound file. Each .m3u file
 * is written whole beside its name and renamed over it; one sync of the file
 * system at the end. Prints the number of tracks written; exits 1 on any
 * failure.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

struct track {
  char* cdjid;
  long number;
  long seconds;
  char* artist;
  char* title;
  char* sound_file;
};

static struct track* tracks;
static size_t track_count;

static void fail(const char* what, const char* detail) {
  fprintf(stderr, "pla_to_m3u_floor: %s: %s\n", what, detail);
  exit(1);
}

static char* copy_text(const unsigned char* text) { return strdup(text != NULL ? (const char*)text : ""); }

static int by_album_and_number(const void* a, const void* b) {
  const struct track* x = a;
  const struct track* y = b;
  const int album = strcmp(x->cdjid, y->cdjid);
  if (album != 0) return album;
  return (x->number > y->number) - (x->number < y->number);
}

static void read_tracks(const char* path) {
  sqlite3* db;
  if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READONLY, NULL) != SQLITE_OK) fail(path, sqlite3_errmsg(db));
  sqlite3_stmt* query;
  if (sqlite3_prepare_v2(db, "SELECT CDJID, Track, Minutes, Seconds, Artist, Title, SoundFile FROM Tracks", -1,
                         &query, NULL) != SQLITE_OK) {
    fail(path, sqlite3_errmsg(db));
  }
  size_t room = 1024;
  tracks = malloc(room * sizeof *tracks);
  while (sqlite3_step(query) == SQLITE_ROW) {
    if (track_count == room) tracks = realloc(tracks, (room *= 2) * sizeof *tracks);
    struct track* t = &tracks[track_count++];
    t->cdjid = copy_text(sqlite3_column_text(query, 0));
    t->number = sqlite3_column_int64(query, 1);
    t->seconds = sqlite3_column_int64(query, 2) * 60 + sqlite3_column_int64(query, 3);
    if (t->seconds <= 0) t->seconds = 360;
    t->artist = copy_text(sqlite3_column_text(query, 4));
    t->title = copy_text(sqlite3_column_text(query, 5));
    t->sound_file = copy_text(sqlite3_column_text(query, 6));
  }
  sqlite3_finalize(query);
  sqlite3_close(db);
  qsort(tracks, track_count, sizeof *tracks, by_album_and_number);
}

/* The first track of the album at or after (cdjid, number). */
static size_t lower_bound(const char* cdjid, long number) {
  size_t low = 0, high = track_count;
  while (low < high) {
    const size_t middle = (low + high) / 2;
    const int album = strcmp(tracks[middle].cdjid, cdjid);
    if (album < 0 || (album == 0 && tracks[middle].number < number)) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

static long written;

static void write_track(FILE* out, const struct track* t) {
  fprintf(out, "#EXTINF:%ld,%s - %s\n%s\n", t->seconds, t->artist, t->title, t->sound_file);
  ++written;
}

static void convert(const char* pla, const char* m3u, const char* temporary) {
  FILE* in = fopen(pla, "r");
  if (in == NULL) fail(pla, strerror(errno));
  FILE* out = fopen(temporary, "w");
  if (out == NULL) fail(temporary, strerror(errno));
  fputs("#EXTM3U\n", out);
  char line[4096];
  int first = 1;
  while (fgets(line, sizeof line, in) != NULL) {
    if (first) {
      first = 0;
      continue;
    }
    line[strcspn(line, "\r\n")] = '\0';
    char* space = strchr(line, ' ');
    if (space == NULL) continue;
    *space = '\0';
    const long number = strtol(space + 1, NULL, 10);
    if (number == -1) {
      for (size_t at = lower_bound(line, -1000000); at < track_count && strcmp(tracks[at].cdjid, line) == 0; ++at) {
        write_track(out, &tracks[at]);
      }
    } else {
      const size_t at = lower_bound(line, number + 1);
      if (at < track_count && strcmp(tracks[at].cdjid, line) == 0 && tracks[at].number == number + 1) {
        write_track(out, &tracks[at]);
      }
    }
  }
  fclose(in);
  if (fclose(out) != 0) fail(temporary, strerror(errno));
  if (rename(temporary, m3u) != 0) fail(m3u, strerror(errno));
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: pla_to_m3u_floor PLA_FOLDER M3U_FOLDER DB\n");
    return 2;
  }
  read_tracks(argv[3]);
  DIR* folder = opendir(argv[1]);
  if (folder == NULL) fail(argv[1], strerror(errno));
  char pla[4096], m3u[4096], temporary[4200];
  for (struct dirent* entry; (entry = readdir(folder)) != NULL;) {
    const size_t length = strlen(entry->d_name);
    if (length < 4 || strcasecmp(entry->d_name + length - 4, ".pla") != 0) continue;
    snprintf(pla, sizeof pla, "%s/%s", argv[1], entry->d_name);
    snprintf(m3u, sizeof m3u, "%s/%.*s.m3u", argv[2], (int)(length - 4), entry->d_name);
    snprintf(temporary, sizeof temporary, "%s.tmp", m3u);
    convert(pla, m3u, temporary);
  }
  closedir(folder);
  const int any = open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (any < 0 || syncfs(any) != 0) fail("cannot sync", argv[2]);
  close(any);
  printf("%ld\n", written);
  return 0;
}
