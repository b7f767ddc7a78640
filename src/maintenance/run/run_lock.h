#pragma once

// One maintenance run at a time on a host folder: a run holds a lock on the
// file Logs/kvoMusicManagement.lock of the host folder, beside the host log
// that every run writes (an advisory
// lock of the system, which ends with the process that holds it, so a killed
// run leaves no lock behind, only the file), with its process id in the file.

#include <filesystem>
#include <optional>
#include <string>

namespace kvo::maintenance {

class RunLock {
 public:
  // Takes the host folder's lock. Nothing when another process holds it;
  // `holder` then tells which (its process id, when the file says it).
  // Throws std::runtime_error when the lock file cannot be made.
  static std::optional<RunLock> Take(const std::filesystem::path& home, std::string& holder);

  RunLock(RunLock&& other) noexcept;
  RunLock& operator=(RunLock&&) = delete;
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;
  ~RunLock();

 private:
  explicit RunLock(int fd) noexcept : fd_(fd) {}
  int fd_;
};

}  // namespace kvo::maintenance
