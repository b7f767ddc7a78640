#pragma once

// The server's own text log: one line per event, beginning with the date and
// time. Host thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/log_file.h"

namespace kvo::server {

class ServerLog {
 public:
  ServerLog() = default;
  ServerLog(const ServerLog&) = delete;
  ServerLog& operator=(const ServerLog&) = delete;

  // Opens (creating when missing) the file for appending, bounded to
  // `max_bytes` (0: unbounded; see LogFile). Throws std::runtime_error when
  // it cannot be opened; lines logged while no file is open are lost.
  void Open(const std::string& path, std::uintmax_t max_bytes = 0);
  void Close() noexcept;
  bool IsOpen() const noexcept { return file_.IsOpen(); }

  // `ServerLog`: the date and time ("YYYY-MM-DD HH:MM:SS"), one blank and the
  // text as Printable shows it, so that a line of the log is always one entry.
  void Log(std::string_view text) noexcept;

  // One line without date and time (the host log calls of the player
  // drivers), its control characters and stray bytes shown as "\xNN"
  // (AppendLogEscaped).
  void WriteLine(std::string_view text) noexcept;

  // The text with EOT shown as "|", STX as "<", ETX as ">", NUL as ";" and
  // every other control character and stray byte as "\xNN" (two hex digits).
  static std::string Printable(std::string_view text);

 private:
  LogFile file_;
};

}  // namespace kvo::server
