#include "server/server_log.h"

#include "common/local_time.h"

namespace kvo::server {

void ServerLog::Open(const std::string& path, std::uintmax_t max_bytes) {
  Close();
  file_ = LogFile(path, "log", max_bytes);
}

void ServerLog::Close() noexcept { file_.Close(); }

namespace {

void AppendEscaped(std::string& out, char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x20 && byte != 0x7F) {
    out += c;
    return;
  }
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0F];
}

}  // namespace

std::string ServerLog::Printable(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '\x04': shown += '|'; break;
      case '\x02': shown += '<'; break;
      case '\x03': shown += '>'; break;
      case '\0': shown += ';'; break;
      default: AppendEscaped(shown, c); break;
    }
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
    for (const char c : text) AppendEscaped(line, c);
    line += '\n';
    file_.Write(line);
  } catch (...) {
    // Out of memory for one line: the line is lost.
  }
}

}  // namespace kvo::server
