#pragma once

// One maintenance run at a time on a host folder: a run holds the
// ProcessLock of the file Logs/kvoMusicManagement.lock of the host folder,
// beside the host log that every run writes.

#include <filesystem>
#include <optional>
#include <string>

#include "common/process_lock.h"

namespace kvo::maintenance {

class RunLock {
 public:
  // Takes the host folder's lock. Nothing when another process holds it;
  // `holder` then tells which ("process PID" when the file says it, else
  // "another process"). Throws std::runtime_error when the lock file cannot
  // be made (a Logs folder this user may not write): its text says why, and
  // what the folder must be.
  static std::optional<RunLock> Take(const std::filesystem::path& home, std::string& holder);

 private:
  explicit RunLock(ProcessLock lock) noexcept : lock_(std::move(lock)) {}
  ProcessLock lock_;
};

}  // namespace kvo::maintenance
