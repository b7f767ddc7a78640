#include "server/server_log.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "common/local_time.h"

namespace kvo::server {

ServerLog::~ServerLog() { Close(); }

void ServerLog::Open(const std::string& path) {
  Close();
  file_ = std::fopen(path.c_str(), "ae");
  if (file_ == nullptr) throw std::runtime_error("cannot open log " + path + ": " + std::strerror(errno));
}

void ServerLog::Close() noexcept {
  if (file_ == nullptr) return;
  std::fclose(file_);
  file_ = nullptr;
}

std::string ServerLog::Printable(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    switch (c) {
      case '\x04': c = '|'; break;
      case '\x02': c = '<'; break;
      case '\x03': c = '>'; break;
      case '\0': c = ';'; break;
      default: break;
    }
  }
  return shown;
}

void ServerLog::Log(std::string_view text) noexcept {
  if (file_ == nullptr) return;
  try {
    WriteLine(LogTimestamp(LocalNow()) + " " + Printable(text));
  } catch (...) {
    // Out of memory for one line: the line is lost.
  }
}

void ServerLog::WriteLine(std::string_view text) noexcept {
  if (file_ == nullptr) return;
  std::fwrite(text.data(), 1, text.size(), file_);
  std::fputc('\n', file_);
  std::fflush(file_);
}

}  // namespace kvo::server
