#pragma once

// The one log sink of the programs: a text file that log lines are appended
// to, each written whole or not at all (a line a full disk cut short is taken
// back, never joined to the next), and on disk at once, so that a line logged
// before a crash is there. The programs format their own lines (the host's
// log, the remote server's log); this writes them. A file may be bounded:
// when a line would take it past its size limit, the file becomes the one
// previous file (its name with ".1" added, replacing an older one) and a new
// file begins. Other programs may append to the same file meanwhile
// (AppendWholeLine); the bound counts their lines too. One thread.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/file_descriptor.h"

namespace kvo {

class LogFile {
 public:
  // No file: lines are dropped.
  LogFile() = default;
  // Opens (creates) the file for appending; `max_bytes` bounds it (0: no
  // bound). Throws std::runtime_error "cannot open <what> <path>: <reason>".
  LogFile(const std::filesystem::path& path, std::string_view what, std::uintmax_t max_bytes = 0);

  bool IsOpen() const noexcept { return fd_.IsOpen(); }
  void Close() noexcept;

  // Appends `line` (which ends with its line break), first moving a bounded
  // file that the line would take past its limit to the previous file.
  // Never throws; a line that cannot be written whole is lost.
  void Write(std::string_view line) noexcept;
  // Appends several lines, each ending with its line break, with one write
  // for as many as the bound lets into the same file (so a program that
  // gathers its lines writes them at little cost). Each line is written
  // whole or not at all, and the bound falls between lines as with Write.
  void WriteLines(std::string_view lines) noexcept;

  // The previous file of a bounded log at `path`.
  static std::filesystem::path PreviousFile(const std::filesystem::path& path);

 private:
  void Rotate() noexcept;

  FileDescriptor fd_;
  std::filesystem::path path_;
  std::uintmax_t max_bytes_ = 0;
};

// Appends the whole line to a file opened for appending (O_APPEND), or
// nothing: when the write stops short (a full disk) the part written is cut
// off again, unless another writer has appended after it meanwhile. Returns
// false, with errno telling why, when the line was not written.
bool AppendWholeLine(int fd, std::string_view line) noexcept;

}  // namespace kvo
