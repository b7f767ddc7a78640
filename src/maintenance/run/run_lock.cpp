#include "maintenance/run/run_lock.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "common/file_descriptor.h"

namespace kvo::maintenance {
namespace fs = std::filesystem;

std::optional<RunLock> RunLock::Take(const fs::path& home, std::string& holder) {
  const fs::path folder = home / "Logs";
  fs::create_directories(folder);
  const fs::path file = folder / "kvoMusicManagement.lock";
  FileDescriptor fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  // A lock needs no write access: a lock file left read-only still serves.
  if (!fd.IsOpen() && (errno == EACCES || errno == EROFS)) {
    fd = FileDescriptor(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  }
  if (!fd.IsOpen()) throw std::runtime_error("cannot open " + file.string() + ": " + std::strerror(errno));
  std::string pid;
  std::optional<ProcessLock> lock = ProcessLock::TryTake(std::move(fd), file, pid);
  if (!lock) {
    holder = pid.empty() ? "another process" : "process " + pid;
    return std::nullopt;
  }
  return RunLock(std::move(*lock));
}

}  // namespace kvo::maintenance
