#include "common/log_file.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace kvo {

LogFile::LogFile(const std::filesystem::path& path, std::string_view what) {
  file_ = std::fopen(path.c_str(), "ae");
  if (file_ == nullptr) {
    throw std::runtime_error("cannot open " + std::string(what) + " " + path.string() + ": " + std::strerror(errno));
  }
}

LogFile::~LogFile() { Close(); }

LogFile::LogFile(LogFile&& other) noexcept : file_(std::exchange(other.file_, nullptr)) {}

LogFile& LogFile::operator=(LogFile&& other) noexcept {
  if (this != &other) {
    Close();
    file_ = std::exchange(other.file_, nullptr);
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
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fflush(file_);
}

}  // namespace kvo
