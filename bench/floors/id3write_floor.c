/* The least work a rewrite of the music library's tags can do, as a floor
 * for the ID3Write benchmark. Single-threaded, as plain as the system allows.
 *
 *   id3write_floor ROOT
 *
 * Walks ROOT (fts, no symbolic links followed) and, for each file whose name
 * ends in .mp3 (any case) and is longer than 128 bytes, reads its last 128
 * bytes and writes them back in place (the bytes a tag rewrite writes, with
 * none of its choices); then makes everything written durable with one sync
 * of the file system. Prints the number of trailers written; exits 1 on any
 * failure.
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <fts.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

static void fail(const char* what, const char* detail) {
  fprintf(stderr, "id3write_floor: %s: %s\n", what, detail);
  exit(1);
}

static int is_mp3(const char* name, size_t length) {
  return length >= 4 && strcasecmp(name + length - 4, ".mp3") == 0;
}

int main(int argc, char** argv) {
  if (argc != 2) fail("usage", "id3write_floor ROOT");
  char* roots[] = {argv[1], NULL};
  FTS* walk = fts_open(roots, FTS_PHYSICAL | FTS_NOCHDIR, NULL);
  if (walk == NULL) fail("cannot walk", argv[1]);
  long written = 0;
  int any = -1; /* a descriptor on the file system, for its sync */
  unsigned char trailer[128];
  for (FTSENT* entry; (entry = fts_read(walk)) != NULL;) {
    if (entry->fts_info != FTS_F || !is_mp3(entry->fts_name, entry->fts_namelen)) continue;
    const int fd = open(entry->fts_accpath, O_RDWR | O_CLOEXEC);
    if (fd < 0) fail("cannot open", entry->fts_path);
    struct stat info;
    if (fstat(fd, &info) != 0) fail("cannot stat", entry->fts_path);
    if (info.st_size > 128) {
      if (pread(fd, trailer, sizeof trailer, info.st_size - 128) != 128) fail("cannot read", entry->fts_path);
      if (pwrite(fd, trailer, sizeof trailer, info.st_size - 128) != 128) fail("cannot write", entry->fts_path);
      ++written;
    }
    if (any < 0) {
      any = fd;
    } else {
      close(fd);
    }
  }
  fts_close(walk);
  if (any >= 0 && syncfs(any) != 0) fail("cannot sync", argv[1]);
  printf("%ld\n", written);
  return 0;
}
