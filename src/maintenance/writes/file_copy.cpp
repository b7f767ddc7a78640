/*
 * Copies file contents between descriptors, preferring copy_file_range and falling back to a read
 * and write loop. The path version opens both files, copies the size fstat reports, and unlinks
 * the target if copying or closing fails.
 */
#include "maintenance/writes/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>

#include "common/file_descriptor.h"

namespace kvo::maintenance {
namespace {

[[noreturn]] void ThrowSystemError(int error) { throw std::system_error(error, std::generic_category()); }

}  // namespace

void CopyFileBytes(int in, int out, off_t size) {
  while (size > 0) {
    // Null offsets make the call use and advance both descriptors' own positions, so a retry after
    // a short copy, or the fallback below, resumes where the last call stopped.
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, static_cast<std::size_t>(size), 0);
    if (n > 0) {
      size -= n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) ThrowSystemError(EIO);  // the file ended before its size
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) ThrowSystemError(errno);
    // The two files' systems cannot copy between them: through a buffer.
    char buffer[65536];
    for (;;) {
      const ssize_t got = ::read(in, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) ThrowSystemError(errno);
      if (got == 0) return;
      const std::string_view bytes(buffer, static_cast<std::size_t>(got));
      if (WriteAll(out, bytes) != bytes.size()) ThrowSystemError(errno);
    }
  }
}

void CopyFileTo(const std::filesystem::path& source, const std::filesystem::path& target) {
  const FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (in.Get() < 0 || ::fstat(in.Get(), &info) != 0) ThrowSystemError(errno);
  FileDescriptor out(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, info.st_mode & 0777));
  if (out.Get() < 0) ThrowSystemError(errno);
  try {
    CopyFileBytes(in.Get(), out.Get(), info.st_size);
    // The result of closing is checked because some file systems report a failed write only then;
    // throwing inside the try still removes the target.
    if (!out.Close()) ThrowSystemError(errno);
  } catch (...) {
    ::unlink(target.c_str());
    throw;
  }
}

}  // namespace kvo::maintenance
