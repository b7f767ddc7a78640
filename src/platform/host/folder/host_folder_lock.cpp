#include "platform/host/folder/host_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace kvo::host {
namespace {

std::runtime_error Failure(const std::string& what, const std::filesystem::path& path) {
  return std::runtime_error(what + " " + path.string() + ": " + std::strerror(errno));
}

// The process id the holder wrote; empty when there is none to read.
std::string HolderOf(int fd) {
  char text[32] = {};
  const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
  if (got <= 0) return {};
  std::string holder(text, static_cast<std::size_t>(got));
  const std::size_t end = holder.find_first_not_of("0123456789");
  return holder.substr(0, end);
}

}  // namespace

std::filesystem::path HostFolderLock::LockFile(const std::filesystem::path& home) {
  return home / "Data" / "kvohost.lock";
}

HostFolderLock::HostFolderLock(const std::filesystem::path& home) {
  const std::filesystem::path path = LockFile(home);
  fd_ = FileDescriptor(::open(path.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644));
  if (!fd_.IsOpen()) throw Failure("cannot open the lock file", path);
  while (::flock(fd_.Get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const bool held = errno == EWOULDBLOCK;
    const std::runtime_error failure = Failure("cannot lock", path);
    const std::string holder = held ? HolderOf(fd_.Get()) : std::string();
    fd_ = FileDescriptor();
    if (!held) throw failure;
    throw InUse("the host folder " + home.string() + " is in use by another kvohost" +
                (holder.empty() ? std::string() : " (process " + holder + ")") +
                "; stop it first, or give this one another --home");
  }
  const std::string holder = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd_.Get(), 0) != 0 || ::pwrite(fd_.Get(), holder.data(), holder.size(), 0) < 0) {
    // The lock holds all the same; only the message of a second host lacks the id.
  }
}

}  // namespace kvo::host
