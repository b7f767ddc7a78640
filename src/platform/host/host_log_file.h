#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace kvo::host {

// The host's log: one line per entry, "YYYY-MM-DD HH:MM:SS<TAB>source<TAB>
// message" in local time, appended to a file and echoed to stderr. Line
// breaks and tabs inside the texts become blanks so that an entry stays one
// line of three fields. One thread.
class HostLogFile {
 public:
  // Opens (creates) the file for appending. Throws std::runtime_error.
  HostLogFile(std::filesystem::path path, bool echo_to_stderr);
  ~HostLogFile();
  HostLogFile(const HostLogFile&) = delete;
  HostLogFile& operator=(const HostLogFile&) = delete;

  // Never throws: a line that cannot be written is still echoed.
  void Write(std::string_view source, std::string_view message) noexcept;

  const std::filesystem::path& Path() const noexcept { return path_; }

  // "YYYY-MM-DD HH:MM:SS" of the current local time.
  static std::string Now();

 private:
  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
  bool echo_;
};

}  // namespace kvo::host
