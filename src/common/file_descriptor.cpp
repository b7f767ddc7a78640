#include "common/file_descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

namespace kvo {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.Release();
  }
  return *this;
}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

int FileDescriptor::Release() noexcept { return std::exchange(fd_, -1); }

bool FileDescriptor::Close() noexcept { return ::close(Release()) == 0; }

FileDescriptor OpenWithoutWaiting(const char* path, int flags) noexcept {
  return FileDescriptor(::open(path, flags | O_NONBLOCK | O_CLOEXEC, 0644));
}

std::size_t WriteAll(int fd, std::string_view bytes, std::optional<off_t> offset) noexcept {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const char* from = bytes.data() + written;
    const std::size_t left = bytes.size() - written;
    const ssize_t got = offset ? ::pwrite(fd, from, left, *offset + static_cast<off_t>(written))
                               : ::write(fd, from, left);
    if (got > 0) {
      written += static_cast<std::size_t>(got);
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      if (got == 0) errno = ENOSPC;
      break;
    }
  }
  return written;
}

bool ReadAll(int fd, std::string& bytes, std::size_t max_bytes) {
  // Straight into the string's room (as much as a caller that knows the
  // size reserved), in reads as large as that room; a full string is read
  // into by a small read first, which tells the end without growing it.
  char probe[4096];
  for (;;) {
    const std::size_t held = bytes.size();
    const std::size_t room = bytes.capacity() - held;
    // One byte more than may be kept tells a file that passes the bound.
    const std::size_t allowed = max_bytes - std::min(max_bytes, held);
    const std::size_t wanted = std::min(room > 0 ? room : sizeof probe, allowed < SIZE_MAX ? allowed + 1 : allowed);
    ssize_t got = 0;
    if (room > 0) {
      bytes.resize(held + wanted);
      got = ::read(fd, bytes.data() + held, wanted);
      const int cause = errno;
      bytes.resize(held + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
      errno = cause;
    } else {
      got = ::read(fd, probe, wanted);
      if (got > 0) bytes.append(probe, static_cast<std::size_t>(got));
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (bytes.size() > max_bytes) {
      bytes.resize(max_bytes);
      errno = EFBIG;
      return false;
    }
  }
}

void SetCloseOnExec(int fd) noexcept {
  if (fd < 0) return;
  const int flags = ::fcntl(fd, F_GETFD);
  if (flags >= 0 && (flags & FD_CLOEXEC) == 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

}  // namespace kvo
