#include "common/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace kvo {
namespace {

int OpenForAppending(const std::filesystem::path& path) noexcept {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

}  // namespace

bool AppendWholeLine(int fd, std::string_view line) noexcept {
  errno = 0;
  std::size_t written = 0;
  while (written < line.size()) {
    const ssize_t got = ::write(fd, line.data() + written, line.size() - written);
    if (got > 0) {
      written += static_cast<std::size_t>(got);
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  if (written == line.size()) return true;
  const int error = errno != 0 ? errno : ENOSPC;
  if (written > 0) {
    // With O_APPEND the offset is the end of what this write put there.
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    struct stat info {};
    if (end >= 0 && ::fstat(fd, &info) == 0 && info.st_size == end) {
      (void)::ftruncate(fd, end - static_cast<off_t>(written));
    }
  }
  errno = error;
  return false;
}

LogFile::LogFile(const std::filesystem::path& path, std::string_view what, std::uintmax_t max_bytes)
    : fd_(OpenForAppending(path)), path_(path), max_bytes_(max_bytes) {
  if (fd_ < 0) {
    throw std::runtime_error("cannot open " + std::string(what) + " " + path.string() + ": " + std::strerror(errno));
  }
}

std::filesystem::path LogFile::PreviousFile(const std::filesystem::path& path) {
  std::filesystem::path previous = path;
  previous += ".1";
  return previous;
}

LogFile::~LogFile() { Close(); }

LogFile::LogFile(LogFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), max_bytes_(other.max_bytes_) {}

LogFile& LogFile::operator=(LogFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    max_bytes_ = other.max_bytes_;
  }
  return *this;
}

void LogFile::Close() noexcept {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}

void LogFile::Write(std::string_view line) noexcept {
  if (fd_ < 0) return;
  if (max_bytes_ != 0) {
    // The file's own size: other programs append to it too.
    struct stat info {};
    const std::uintmax_t size = ::fstat(fd_, &info) == 0 ? static_cast<std::uintmax_t>(info.st_size) : 0;
    if (size != 0 && size + line.size() > max_bytes_) Rotate();
    if (fd_ < 0) return;
  }
  AppendWholeLine(fd_, line);
}

void LogFile::WriteLines(std::string_view lines) noexcept {
  if (fd_ < 0) return;
  if (max_bytes_ == 0) {
    AppendWholeLine(fd_, lines);
    return;
  }
  // The file's own size: other programs append to it too.
  struct stat info {};
  std::uintmax_t size = ::fstat(fd_, &info) == 0 ? static_cast<std::uintmax_t>(info.st_size) : 0;
  std::size_t taken = 0;
  while (taken < lines.size() && fd_ >= 0) {
    // The next lines that the file takes within its bound, in one write; an
    // empty file takes a line of any length, as Write does.
    std::size_t end = taken;
    while (end < lines.size()) {
      const std::size_t line_end = lines.find('\n', end);
      const std::size_t next = line_end == std::string_view::npos ? lines.size() : line_end + 1;
      const bool fits = (size == 0 && end == taken) || size + (next - taken) <= max_bytes_;
      if (!fits) break;
      end = next;
    }
    if (end == taken) {
      Rotate();
      size = 0;
      continue;
    }
    AppendWholeLine(fd_, lines.substr(taken, end - taken));
    size += end - taken;
    taken = end;
  }
}

void LogFile::Rotate() noexcept {
  ::close(fd_);
  fd_ = -1;
  try {
    std::error_code error;
    std::filesystem::rename(path_, PreviousFile(path_), error);
    // Appending again when the file could not be moved (a log over its
    // limit is better than none), to try once more a line later.
    fd_ = OpenForAppending(path_);
  } catch (...) {
    // Out of memory for the path: the log ends.
  }
}

}  // namespace kvo
