#include "common/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>

#include "common/file_descriptor.h"
#include "common/replaced_file.h"

namespace kvo {
namespace {

// Copies `size` bytes of `in` from its start to `out`, where `out` stands:
// false, errno set, when a call fails or `in` ends before its size.
bool CopyBytes(int in, int out, off_t size) {
  off_t from = 0;
  while (from < size) {
    const ssize_t n = ::copy_file_range(in, &from, out, nullptr, static_cast<std::size_t>(size - from), 0);
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) {
      errno = EIO;  // the file ended before its size
      return false;
    }
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return false;
    // The two files' systems cannot copy between them: through a buffer.
    char buffer[65536];
    for (;;) {
      const ssize_t got = ::pread(in, buffer, sizeof buffer, from);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return false;
      if (got == 0) return true;
      const std::string_view bytes(buffer, static_cast<std::size_t>(got));
      if (WriteAll(out, bytes) != bytes.size()) return false;
      from += got;
    }
  }
  return true;
}

}  // namespace

bool CopyFileWhole(int source, const std::filesystem::path& target, const WholeCopy& how) {
  struct stat info {};
  if (::fstat(source, &info) != 0) {
    throw std::system_error(errno, std::generic_category(), "cannot open the file to copy to " + target.string());
  }
  return ReplaceFileWith(
      target,
      [&](int out) {
        if (!CopyBytes(source, out, info.st_size)) return false;
        const timespec times[2] = {{0, UTIME_OMIT}, info.st_mtim};
        return !how.keep_time || ::futimens(out, times) == 0;
      },
      {.mode = static_cast<mode_t>(info.st_mode & 0777), .keep_existing = how.keep_existing});
}

bool CopyFileWhole(const std::filesystem::path& source, const std::filesystem::path& target, const WholeCopy& how) {
  const FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.IsOpen()) throw std::system_error(errno, std::generic_category(), "cannot open " + source.string());
  return CopyFileWhole(in.Get(), target, how);
}

}  // namespace kvo
