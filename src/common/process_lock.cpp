/*
 * Takes an exclusive flock on a file the caller has opened, without blocking, and then leaves the
 * process id in it. When another holder has the lock, the id read from the file goes back to the
 * caller instead.
 */
#include "common/process_lock.h"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace kvo {
namespace {

// The process id the holder wrote; empty when there is none to read.
std::string HolderOf(int fd) {
  char text[32] = {};
  const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
  if (got <= 0) return {};
  const std::string written(text, static_cast<std::size_t>(got));
  // The id ends at its newline: "4321\n" gives "4321", and text that starts with no digit gives
  // nothing.
  return written.substr(0, written.find_first_not_of("0123456789"));
}

}  // namespace

std::optional<ProcessLock> ProcessLock::TryTake(FileDescriptor file, const std::filesystem::path& path,
                                                std::string& holder) {
  while (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) throw std::runtime_error("cannot lock " + path.string() + ": " + std::strerror(errno));
    holder = HolderOf(file.Get());
    return std::nullopt;
  }
  const std::string id = std::to_string(::getpid()) + "\n";
  // Written only once the lock is held, so that a process refused above leaves the holder's id
  // alone.
  if (::ftruncate(file.Get(), 0) == 0) WriteAll(file.Get(), id, 0);
  return ProcessLock(std::move(file));
}

}  // namespace kvo
