#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>

namespace kvo {

// What tells that a file was written since it was looked at: one stat of it
// (a link followed). The stamp of a file differs from an earlier one once
// the file was written, replaced (another file renamed over it), or had its
// attributes changed; a write within the file system's clock grain that
// keeps its size is not told. All zero for a missing file.
struct FileStamp {
  bool exists = false;
  bool regular = false;  // a regular file (no folder, FIFO or device)
  dev_t device = 0;
  ino_t inode = 0;
  std::uintmax_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;  // its attributes' time

  static FileStamp Of(const std::filesystem::path& file) noexcept;
  // The stamp of the file open as `fd`; all zero when it cannot be had.
  static FileStamp OfOpen(int fd) noexcept;
  bool operator==(const FileStamp&) const = default;
};

}  // namespace kvo
