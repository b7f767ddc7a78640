#pragma once

// The one log sink of the programs: a text file that log lines are appended
// to, each written whole and flushed at once, so that a line logged before a
// crash is on disk. The programs format their own lines (the host's log, the
// remote server's log); this writes them. A file may be bounded: when a line
// would take it past its size limit, the file becomes the one previous file
// (its name with ".1" added, replacing an older one) and a new file begins.
// One thread.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace kvo {

class LogFile {
 public:
  // No file: lines are dropped.
  LogFile() = default;
  // Opens (creates) the file for appending; `max_bytes` bounds it (0: no
  // bound). Throws std::runtime_error "cannot open <what> <path>: <reason>".
  LogFile(const std::filesystem::path& path, std::string_view what, std::uintmax_t max_bytes = 0);
  ~LogFile();
  LogFile(LogFile&& other) noexcept;
  LogFile& operator=(LogFile&& other) noexcept;

  bool IsOpen() const noexcept { return file_ != nullptr; }
  void Close() noexcept;

  // Appends `line` (which ends with its line break) and flushes, first moving
  // a bounded file that the line would take past its limit to the previous
  // file. Never throws; a line that cannot be written is lost.
  void Write(std::string_view line) noexcept;

  // The previous file of a bounded log at `path`.
  static std::filesystem::path PreviousFile(const std::filesystem::path& path);

 private:
  void Rotate() noexcept;

  std::FILE* file_ = nullptr;
  std::filesystem::path path_;
  std::uintmax_t max_bytes_ = 0;
  std::uintmax_t size_ = 0;  // bytes in the file, counted while it is bounded
};

}  // namespace kvo
