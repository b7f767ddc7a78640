#pragma once

// The server's own text log: one line per event, beginning with the date and
// time. Host thread only.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "common/log_file.h"

namespace kvo {
class EventLoop;
class Timer;
}  // namespace kvo

namespace kvo::server {

class ServerLog {
 public:
  // How long a line may wait to be written once the loop writes them (FlushFrom).
  static constexpr std::chrono::milliseconds kFlushDelay{50};

  ServerLog();
  // Writes what waits and closes.
  ~ServerLog();
  ServerLog(const ServerLog&) = delete;
  ServerLog& operator=(const ServerLog&) = delete;

  // Opens (creating when missing) the file for appending, bounded to
  // `max_bytes` (0: unbounded; see LogFile). Throws std::runtime_error when
  // it cannot be opened; lines logged while no file is open are lost.
  void Open(const std::string& path, std::uintmax_t max_bytes = 0);
  // Writes what waits, then closes.
  void Close() noexcept;
  bool IsOpen() const noexcept { return file_.IsOpen(); }

  // From now on the lines wait and are written by the loop, kFlushDelay
  // after the first of them, together (or at once when 64 KiB wait): a turn
  // of the loop that answers a frame costs no write of its own, and a busy
  // peer's frames and replies are written a few kilobytes at a time. Before
  // this every line is written at once. The loop must outlive the log's
  // open file.
  void FlushFrom(EventLoop& loop);

  // `ServerLog`: the date and time ("YYYY-MM-DD HH:MM:SS"), one blank and the
  // text as Printable shows it, so that a line of the log is always one entry.
  void Log(std::string_view text) noexcept { Log({text}); }
  // The same for the text made of `parts`, one after the other.
  void Log(std::initializer_list<std::string_view> parts) noexcept;

  // One line without date and time (the host log calls of the player
  // drivers), its control characters and stray bytes shown as "\xNN"
  // (AppendLogEscaped).
  void WriteLine(std::string_view text) noexcept;

  // The text with EOT shown as "|", STX as "<", ETX as ">", NUL as ";" and
  // every other control character and stray byte as "\xNN" (two hex digits).
  static std::string Printable(std::string_view text);
  static void AppendPrintable(std::string& line, std::string_view text);

 private:
  // Writes one whole line (with its line break), or adds it to the lines
  // that wait.
  void Append(std::string_view line) noexcept;
  // Writes the lines that wait.
  void Flush() noexcept;
  // "YYYY-MM-DD HH:MM:SS" of now (made once a second).
  const std::string& Timestamp();

  LogFile file_;
  std::unique_ptr<Timer> flush_timer_;  // none: each line is written at once
  std::string waiting_;                 // lines not written yet
  static constexpr std::size_t kWaitingBytes = 64 * 1024;
  std::time_t stamped_second_ = -1;
  std::string stamp_;
  std::string text_;  // the parts of the line being made, joined (its room kept)
  std::string line_;  // the line being made (its room kept for the next)
};

}  // namespace kvo::server
