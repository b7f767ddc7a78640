#include "common/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace kvo {
namespace {

FileDescriptor OpenForAppending(const std::filesystem::path& path) noexcept {
  return FileDescriptor(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
}

}  // namespace

bool AppendWholeLine(int fd, std::string_view line) noexcept {
  const std::size_t written = WriteAll(fd, line);
  if (written == line.size()) return true;
  const int error = errno;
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
  if (!fd_.IsOpen()) {
    throw std::runtime_error("cannot open " + std::string(what) + " " + path.string() + ": " + std::strerror(errno));
  }
}

std::filesystem::path LogFile::PreviousFile(const std::filesystem::path& path) {
  std::filesystem::path previous = path;
  previous += ".1";
  return previous;
}

void LogFile::Close() noexcept { fd_ = FileDescriptor(); }

void LogFile::Write(std::string_view line) noexcept {
  if (!fd_.IsOpen()) return;
  if (max_bytes_ != 0) {
    // The file's own size: other programs append to it too.
    struct stat info {};
    const std::uintmax_t size = ::fstat(fd_.Get(), &info) == 0 ? static_cast<std::uintmax_t>(info.st_size) : 0;
    if (size != 0 && size + line.size() > max_bytes_) Rotate();
    if (!fd_.IsOpen()) return;
  }
  AppendWholeLine(fd_.Get(), line);
}

void LogFile::WriteLines(std::string_view lines) noexcept {
  if (!fd_.IsOpen()) return;
  if (max_bytes_ == 0) {
    AppendWholeLine(fd_.Get(), lines);
    return;
  }
  // The file's own size: other programs append to it too.
  struct stat info {};
  std::uintmax_t size = ::fstat(fd_.Get(), &info) == 0 ? static_cast<std::uintmax_t>(info.st_size) : 0;
  std::size_t taken = 0;
  while (taken < lines.size() && fd_.IsOpen()) {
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
    AppendWholeLine(fd_.Get(), lines.substr(taken, end - taken));
    size += end - taken;
    taken = end;
  }
}

void LogFile::Rotate() noexcept {
  fd_ = FileDescriptor();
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
