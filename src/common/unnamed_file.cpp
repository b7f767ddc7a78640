/*
 * Opens a nameless file through O_TMPFILE and later links its descriptor into the file system
 * under a real name.
 */
#include "common/unnamed_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace kvo {

FileDescriptor OpenUnnamedFile(const std::filesystem::path& folder, mode_t mode) {
#ifdef O_TMPFILE
  return FileDescriptor(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
#else
  (void)folder;
  (void)mode;
  return FileDescriptor();
#endif
}

bool NameUnnamedFile(int fd, const std::filesystem::path& path) {
  char own_link[40];
  std::snprintf(own_link, sizeof own_link, "/proc/self/fd/%d", fd);
  // AT_SYMLINK_FOLLOW makes linkat link the open file behind the /proc entry, not the entry
  // itself.
  return ::linkat(AT_FDCWD, own_link, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

}  // namespace kvo
