#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/log_file.h"

namespace kvo::host {

// The host's log: one line per entry, "YYYY-MM-DD HH:MM:SS<TAB>source<TAB>
// message" in local time, appended to a file. Line breaks and tabs inside
// the texts become blanks so that an entry stays one line of three fields;
// a source past 128 bytes or a message past 4 KiB is cut (CutForLog). The
// host keeps the file open, bounded as LogFile bounds it, and echoes each
// entry to stderr; another program writing beside it appends each entry on
// its own (Append). One thread.
class HostLogFile {
 public:
  // The bound of a host's log unless it is given another.
  static constexpr std::uintmax_t kDefaultMaxBytes = std::uintmax_t{10} << 20;

  // Opens (creates) the file for appending; `max_bytes` bounds it (0: no
  // bound). Throws std::runtime_error.
  HostLogFile(std::filesystem::path path, bool echo_to_stderr, std::uintmax_t max_bytes = kDefaultMaxBytes);
  HostLogFile(const HostLogFile&) = delete;
  HostLogFile& operator=(const HostLogFile&) = delete;

  // Never throws: a line that cannot be written is still echoed.
  void Write(std::string_view source, std::string_view message) noexcept;

  const std::filesystem::path& Path() const noexcept { return path_; }

  // "YYYY-MM-DD HH:MM:SS" of the current local time.
  static std::string Now();

  // One entry of the current time, with its line break.
  static std::string Entry(std::string_view source, std::string_view message);

  // Appends one entry to the log at `path` with a single write, so that it
  // lands whole after the lines of a host that has the file open; creates
  // the file and its folder when missing. Throws std::runtime_error when the
  // entry cannot be written.
  static void Append(const std::filesystem::path& path, std::string_view source, std::string_view message);

 private:
  std::filesystem::path path_;
  LogFile file_;
  bool echo_;
};

}  // namespace kvo::host
