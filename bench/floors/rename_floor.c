/* rename_floor LIST: the floor of renaming a library's music files.
 *
 * LIST holds one rename a line, the old path, a tab and the new path. Each is
 * renamed as it stands (no look-up, no database), then the file system of
 * the first is synced once. Prints the number renamed.
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: rename_floor LIST\n");
    return 2;
  }
  FILE* list = fopen(argv[1], "r");
  if (list == NULL) {
    perror(argv[1]);
    return 1;
  }
  char* line = NULL;
  size_t size = 0;
  ssize_t length;
  long renamed = 0;
  int synced_fd = -1;
  while ((length = getline(&line, &size, list)) > 0) {
    if (line[length - 1] == '\n')
      line[length - 1] = '\0';
    char* to = strchr(line, '\t');
    if (to == NULL)
      continue;
    *to++ = '\0';
    if (rename(line, to) != 0) {
      perror(line);
      return 1;
    }
    if (synced_fd < 0)
      synced_fd = open(to, O_RDONLY | O_CLOEXEC);
    renamed++;
  }
  if (synced_fd >= 0 && syncfs(synced_fd) != 0) {
    perror("syncfs");
    return 1;
  }
  if (synced_fd >= 0) close(synced_fd);
  printf("%ld renamed\n", renamed);
  free(line);
  fclose(list);
  return 0;
}
