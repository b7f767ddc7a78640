#pragma once

// The server's own text log: one line per event, beginning with the date and
// time. Host thread only.

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace kvo::server {

class ServerLog {
 public:
  ServerLog() = default;
  ~ServerLog();
  ServerLog(const ServerLog&) = delete;
  ServerLog& operator=(const ServerLog&) = delete;

  // Opens (creating when missing) the file for appending. Throws
  // std::runtime_error when it cannot be opened; lines logged while no file
  // is open are lost.
  void Open(const std::string& path);
  void Close() noexcept;
  bool IsOpen() const noexcept { return file_ != nullptr; }

  // `ServerLog`: the date and time ("YYYY-MM-DD HH:MM:SS"), one blank and the
  // text with EOT shown as "|", STX as "<", ETX as ">" and NUL as ";".
  void Log(std::string_view text) noexcept;

  // One line written as it is, without date and time (the host log calls of
  // the player drivers).
  void WriteLine(std::string_view text) noexcept;

  // The text as Log shows it, without date and time.
  static std::string Printable(std::string_view text);

 private:
  std::FILE* file_ = nullptr;
};

}  // namespace kvo::server
