#include "platform/host/folder/host_log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "common/local_time.h"
#include "common/log_text.h"

namespace kvo::host {
namespace {

constexpr std::size_t kMaxSourceBytes = 128;
constexpr std::size_t kMaxMessageBytes = 4096;

// Line breaks and tabs become blanks, other controls and bytes that are no
// text "\xNN" (AppendLogEscaped), so that an entry shows as it was written.
void AppendField(std::string& line, std::string_view whole, std::size_t limit) {
  const std::string cut = whole.size() > limit ? CutForLog(whole, limit) : std::string();
  std::string_view text = cut.empty() ? whole : cut;
  while (!text.empty()) {
    const std::size_t blank = text.find_first_of("\n\r\t");
    AppendLogEscaped(line, text.substr(0, blank));
    if (blank == std::string_view::npos) break;
    line += ' ';
    text.remove_prefix(blank + 1);
  }
}

}  // namespace

HostLogFile::HostLogFile(std::filesystem::path path, bool echo_to_stderr, std::uintmax_t max_bytes)
    : path_(std::move(path)), file_(path_, "the host log", max_bytes), echo_(echo_to_stderr) {}

std::string HostLogFile::Now() { return LogTimestamp(LocalNow()); }

std::string HostLogFile::Entry(std::string_view source, std::string_view message) {
  std::string line = Now();
  line += '\t';
  AppendField(line, source, kMaxSourceBytes);
  line += '\t';
  AppendField(line, message, kMaxMessageBytes);
  line += '\n';
  return line;
}

void HostLogFile::Write(std::string_view source, std::string_view message) noexcept {
  try {
    const std::string line = Entry(source, message);
    file_.Write(line);
    if (echo_) {
      std::fwrite(line.data(), 1, line.size(), stderr);
      std::fflush(stderr);
    }
  } catch (...) {
    // Out of memory while formatting: the entry is lost, the caller goes on.
  }
}

void HostLogFile::Append(const std::filesystem::path& path, std::string_view source, std::string_view message) {
  const std::string line = Entry(source, message);
  const auto open = [&] { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644); };
  int opened = open();
  if (opened < 0 && errno == ENOENT) {
    // A missing folder is made, and the file in it.
    std::filesystem::create_directories(path.parent_path());
    opened = open();
  }
  const FileDescriptor fd(opened);
  if (!fd.IsOpen()) {
    throw std::runtime_error("Cannot open the host log " + path.string() + ": " + std::strerror(errno));
  }
  // With O_APPEND the line lands whole after the host's lines, or not at all.
  if (!AppendWholeLine(fd.Get(), line)) {
    throw std::runtime_error("Cannot write the host log " + path.string() + ": " + std::strerror(errno));
  }
}

}  // namespace kvo::host
