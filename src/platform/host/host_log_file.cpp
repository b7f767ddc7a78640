/*
 * Writes the host log as lines of time, source and message separated by tabs. The constructor
 * opens the file or throws, and Write builds the whole line before it goes to the file and, if
 * asked, to stderr.
 */
#include "platform/host/host_log_file.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace kvo::host {
namespace {

void AppendField(std::string& line, std::string_view text) {
  for (const char c : text) line += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
}

}  // namespace

HostLogFile::HostLogFile(std::filesystem::path path, bool echo_to_stderr)
    : path_(std::move(path)), echo_(echo_to_stderr) {
  // "a" keeps the earlier entries, and "e" closes the file on exec, so a started program does not
  // inherit it.
  file_ = std::fopen(path_.c_str(), "ae");
  if (file_ == nullptr) {
    throw std::runtime_error("cannot open the host log " + path_.string() + ": " + std::strerror(errno));
  }
}

HostLogFile::~HostLogFile() {
  if (file_ != nullptr) std::fclose(file_);
}

std::string HostLogFile::Now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
  return buffer;
}

void HostLogFile::Write(std::string_view source, std::string_view message) noexcept {
  try {
    std::string line = Now();
    line += '\t';
    AppendField(line, source);
    line += '\t';
    AppendField(line, message);
    line += '\n';
    if (file_ != nullptr) {
      std::fwrite(line.data(), 1, line.size(), file_);
      // Empties the stdio buffer after each entry, so that a later crash of the process does not
      // take the entry with it.
      std::fflush(file_);
    }
    if (echo_) {
      std::fwrite(line.data(), 1, line.size(), stderr);
      std::fflush(stderr);
    }
  } catch (...) {
    // Out of memory while formatting: the entry is lost, the caller goes on.
  }
}

}  // namespace kvo::host
