#pragma once

// The one log sink of the programs: a text file that log lines are appended
// to, each written whole and flushed at once, so that a line logged before a
// crash is on disk. The programs format their own lines (the host's log, the
// remote server's log); this writes them. One thread.

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace kvo {

class LogFile {
 public:
  // No file: lines are dropped.
  LogFile() = default;
  // Opens (creates) the file for appending. Throws std::runtime_error
  // "cannot open <what> <path>: <reason>".
  LogFile(const std::filesystem::path& path, std::string_view what);
  ~LogFile();
  LogFile(LogFile&& other) noexcept;
  LogFile& operator=(LogFile&& other) noexcept;

  bool IsOpen() const noexcept { return file_ != nullptr; }
  void Close() noexcept;

  // Appends `line` (which ends with its line break) and flushes. Never
  // throws; a line that cannot be written is lost.
  void Write(std::string_view line) noexcept;

 private:
  std::FILE* file_ = nullptr;
};

}  // namespace kvo
