#pragma once

#include <sys/types.h>

#include <filesystem>
#include <stdexcept>

#include "common/file_descriptor.h"

namespace kvo::host {

// One host per host folder: while a HostFolderLock lives, this process holds
// an exclusive lock on HOME/Data/kvohost.lock (which names its process id).
// The system lets the lock go with the process however it ends, so the file
// a killed host leaves behind blocks nobody. The programs a host starts do
// not inherit it.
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
  FileDescriptor fd_;
};

}  // namespace kvo::host
