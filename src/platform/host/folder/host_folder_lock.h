#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>

#include "common/process_lock.h"

namespace kvo::host {

// One host per host folder: while a HostFolderLock lives, this process holds
// the ProcessLock of HOME/Data/kvohost.lock.
class HostFolderLock {
 public:
  // Another process holds the folder.
  class InUse : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  // Takes the lock without waiting. Throws InUse when another process holds
  // it, std::runtime_error when the lock file cannot be made or locked.
  explicit HostFolderLock(const std::filesystem::path& home);
  HostFolderLock(const HostFolderLock&) = delete;
  HostFolderLock& operator=(const HostFolderLock&) = delete;

  static std::filesystem::path LockFile(const std::filesystem::path& home);

 private:
  std::optional<ProcessLock> lock_;
};

}  // namespace kvo::host
