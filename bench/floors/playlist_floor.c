/* The floor of the playlist load benchmark: the least a load of a playlist
 * can cost, reading the file and splitting it into lines.
 *
 *   playlist_floor FILE ROUNDS
 *
 * ROUNDS times opens FILE, reads it whole into memory (one buffer of its
 * size) and splits it into lines (each line's start and length kept in an
 * array, as a reader that goes on with them would), then frees both. Prints
 * the CPU time of one round in nanoseconds (the mean) and the number of
 * lines: "NANOSECONDS LINES\n". Exits 1 on any failure.
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

struct line {
  const char* start;
  size_t length;
};

static void fail(const char* what) {
  perror(what);
  exit(1);
}

static long long cpu_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static size_t read_and_split(const char* file) {
  const int fd = open(file, O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail(file);
  struct stat info;
  if (fstat(fd, &info) != 0) fail("fstat");
  const size_t size = (size_t)info.st_size;
  char* text = malloc(size + 1);
  if (text == NULL) fail("malloc");
  size_t got = 0;
  while (got < size) {
    const ssize_t n = read(fd, text + got, size - got);
    if (n < 0) fail("read");
    if (n == 0) break;
    got += (size_t)n;
  }
  close(fd);
  size_t room = 1024;
  size_t count = 0;
  struct line* lines = malloc(room * sizeof *lines);
  if (lines == NULL) fail("malloc");
  const char* at = text;
  const char* const end = text + got;
  while (at < end) {
    const char* newline = memchr(at, '\n', (size_t)(end - at));
    const char* stop = newline != NULL ? newline : end;
    if (count == room) {
      room *= 2;
      lines = realloc(lines, room * sizeof *lines);
      if (lines == NULL) fail("realloc");
    }
    lines[count].start = at;
    lines[count].length = (size_t)(stop - at);
    ++count;
    at = newline != NULL ? newline + 1 : end;
  }
  free(lines);
  free(text);
  return count;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: playlist_floor FILE ROUNDS\n");
    return 1;
  }
  const int rounds = atoi(argv[2]);
  if (rounds < 1) return 1;
  size_t lines = read_and_split(argv[1]); /* warms the page cache */
  const long long start = cpu_ns();
  for (int round = 0; round < rounds; ++round) lines = read_and_split(argv[1]);
  printf("%lld %zu\n", (cpu_ns() - start) / rounds, lines);
  return 0;
}
