/*
 * Turns one stat result, by path or by open descriptor, into a comparable stamp. Both ways share
 * one conversion, so their stamps of the same file can be compared.
 */
#include "common/file_stamp.h"

#include <sys/stat.h>

namespace kvo {
namespace {

std::int64_t Nanoseconds(const timespec& time) noexcept { return std::int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec; }

FileStamp StampOf(const struct stat& status) noexcept {
  return {true,
          S_ISREG(status.st_mode),
          status.st_dev,
          status.st_ino,
          static_cast<std::uintmax_t>(status.st_size),
          Nanoseconds(status.st_mtim),
          Nanoseconds(status.st_ctim)};
}

}  // namespace

FileStamp FileStamp::Of(const std::filesystem::path& file) noexcept {
  struct stat status {};
  // Any failure of stat, not just a missing file, gives the empty stamp.
  if (::stat(file.c_str(), &status) != 0) return {};
  return StampOf(status);
}

FileStamp FileStamp::OfOpen(int fd) noexcept {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return {};
  return StampOf(status);
}

}  // namespace kvo
