#include "common/log_file.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace kvo {

LogFile::LogFile(const std::filesystem::path& path, std::string_view what, std::uintmax_t max_bytes)
    : path_(path), max_bytes_(max_bytes) {
  file_ = std::fopen(path.c_str(), "ae");
  if (file_ == nullptr) {
    throw std::runtime_error("cannot open " + std::string(what) + " " + path.string() + ": " + std::strerror(errno));
  }
  if (max_bytes_ != 0) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    size_ = error ? 0 : size;
  }
}

std::filesystem::path LogFile::PreviousFile(const std::filesystem::path& path) {
  std::filesystem::path previous = path;
  previous += ".1";
  return previous;
}

LogFile::~LogFile() { Close(); }

LogFile::LogFile(LogFile&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      path_(std::move(other.path_)),
      max_bytes_(other.max_bytes_),
      size_(other.size_) {}

LogFile& LogFile::operator=(LogFile&& other) noexcept {
  if (this != &other) {
    Close();
    file_ = std::exchange(other.file_, nullptr);
    path_ = std::move(other.path_);
    max_bytes_ = other.max_bytes_;
    size_ = other.size_;
  }
  return *this;
}

void LogFile::Close() noexcept {
  if (file_ == nullptr) return;
  std::fclose(file_);
  file_ = nullptr;
}

void LogFile::Write(std::string_view line) noexcept {
  if (file_ == nullptr) return;
  if (max_bytes_ != 0 && size_ != 0 && size_ + line.size() > max_bytes_) Rotate();
  if (file_ == nullptr) return;
  size_ += std::fwrite(line.data(), 1, line.size(), file_);
  std::fflush(file_);
}

void LogFile::Rotate() noexcept {
  std::fclose(file_);
  file_ = nullptr;
  try {
    std::error_code error;
    std::filesystem::rename(path_, PreviousFile(path_), error);
    // Appending again when the file could not be moved (a log over its
    // limit is better than none), to try once more a limit later.
    file_ = std::fopen(path_.c_str(), error ? "ae" : "we");
    size_ = 0;
  } catch (...) {
    // Out of memory for the path: the log ends.
  }
}

}  // namespace kvo
