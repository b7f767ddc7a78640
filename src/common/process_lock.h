#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "common/file_descriptor.h"

namespace kvo {

// A lock that one process at a time holds: an exclusive advisory lock of the
// system on an open lock file, which then names the holder's process id. The
// system lets the lock go with the process however it ends, so the file a
// killed holder leaves behind blocks nobody; the programs the holder starts
// do not inherit it (the file is opened close-on-exec).
class ProcessLock {
 public:
  // Takes the lock on `file`, opened by the caller, without waiting, and
  // writes this process's id into it (where it is writable; the lock holds
  // without). Nothing when another process holds it: `holder` then gets the
  // id that process wrote (empty when there is none to read). Throws
  // std::runtime_error "cannot lock PATH: reason" when the lock cannot be
  // taken for another reason; `path` names the file.
  static std::optional<ProcessLock> TryTake(FileDescriptor file, const std::filesystem::path& path,
                                            std::string& holder);

 private:
  explicit ProcessLock(FileDescriptor file) noexcept : file_(std::move(file)) {}
  FileDescriptor file_;
};

}  // namespace kvo
