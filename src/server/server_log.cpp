#include "server/server_log.h"

#include "common/local_time.h"
#include "common/log_text.h"

namespace kvo::server {

void ServerLog::Open(const std::string& path, std::uintmax_t max_bytes) {
  Close();
  file_ = LogFile(path, "log", max_bytes);
}

void ServerLog::Close() noexcept { file_.Close(); }

std::string ServerLog::Printable(std::string_view text) {
  static constexpr std::string_view kSeparators("\x04\x02\x03\0", 4);
  static constexpr std::string_view kShownAs = "|<>;";
  std::string shown;
  shown.reserve(text.size());
  while (!text.empty()) {
    const std::size_t separator = text.find_first_of(kSeparators);
    AppendLogEscaped(shown, text.substr(0, separator));
    if (separator == std::string_view::npos) break;
    shown += kShownAs[kSeparators.find(text[separator])];
    text.remove_prefix(separator + 1);
  }
  return shown;
}

void ServerLog::Log(std::string_view text) noexcept {
  if (!file_.IsOpen()) return;
  try {
    WriteLine(LogTimestamp(LocalNow()) + " " + Printable(text));  // Printable leaves nothing to escape
  } catch (...) {
    // Out of memory for one line: the line is lost.
  }
}

void ServerLog::WriteLine(std::string_view text) noexcept {
  if (!file_.IsOpen()) return;
  try {
    std::string line;
    line.reserve(text.size() + 1);
    AppendLogEscaped(line, text);
    line += '\n';
    file_.Write(line);
  } catch (...) {
    // Out of memory for one line: the line is lost.
  }
}

}  // namespace kvo::server
