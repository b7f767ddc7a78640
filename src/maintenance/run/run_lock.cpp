#include "maintenance/run/run_lock.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "common/file_descriptor.h"

namespace kvo::maintenance {
namespace fs = std::filesystem;

namespace {

// Why the lock file cannot be made, said as the host log's faults are: the
// file, the cause, and what the folder must be for a run to start.
std::runtime_error CannotMake(const fs::path& file, const std::string& cause) {
  return std::runtime_error("the run did not start: its lock file " + file.string() +
                            " (one run at a time on a host folder) cannot be made (" + cause + "): the folder " +
                            file.parent_path().string() +
                            " must be a folder this user may write, as the host log is written there too");
}

}  // namespace

std::optional<RunLock> RunLock::Take(const fs::path& home, std::string& holder) {
  const fs::path folder = home / "Logs";
  const fs::path file = folder / "kvoMusicManagement.lock";
  std::error_code made;
  fs::create_directories(folder, made);
  if (made) throw CannotMake(file, made.message());
  FileDescriptor fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  // A lock needs no write access: a lock file left read-only still serves.
  const int refused = fd.IsOpen() ? 0 : errno;
  if (refused == EACCES || refused == EROFS) fd = FileDescriptor(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  // A file that is not there to open read-only was refused its making: that is the cause told.
  if (!fd.IsOpen()) throw CannotMake(file, std::strerror(errno == ENOENT && refused != 0 ? refused : errno));
  std::string pid;
  std::optional<ProcessLock> lock = ProcessLock::TryTake(std::move(fd), file, pid);
  if (!lock) {
    holder = pid.empty() ? "another process" : "process " + pid;
    return std::nullopt;
  }
  return RunLock(std::move(*lock));
}

}  // namespace kvo::maintenance
