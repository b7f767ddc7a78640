/*
 * Claims a host folder for this process: opens the lock file in it and hands the descriptor to
 * ProcessLock, whose result lives as long as the object.
 */
#include "platform/host/folder/host_folder_lock.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace kvo::host {

std::filesystem::path HostFolderLock::LockFile(const std::filesystem::path& home) {
  return home / "Data" / "kvohost.lock";
}

HostFolderLock::HostFolderLock(const std::filesystem::path& home) {
  const std::filesystem::path path = LockFile(home);
  // O_CREAT makes the file but not its "Data" folder, so a home without that folder ends in the
  // throw below.
  FileDescriptor file(::open(path.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644));
  if (!file.IsOpen()) {
    throw std::runtime_error("cannot open the lock file " + path.string() + ": " + std::strerror(errno));
  }
  std::string holder;
  lock_ = ProcessLock::TryTake(std::move(file), path, holder);
  if (!lock_) {
    throw InUse("the host folder " + home.string() + " is in use by another kvohost" +
                (holder.empty() ? std::string() : " (process " + holder + ")") +
                "; stop it first, or give this one another --home");
  }
}

}  // namespace kvo::host
