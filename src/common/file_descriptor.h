#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kvo {

// An open file descriptor (a file, a socket), closed on destruction. Moving
// hands it on; -1 holds none.
class FileDescriptor {
 public:
  FileDescriptor() noexcept = default;
  explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();

  int Get() const noexcept { return fd_; }
  bool IsOpen() const noexcept { return fd_ >= 0; }
  // Gives up the descriptor without closing it.
  int Release() noexcept;
  // Closes the descriptor now: false when closing reports an error (a write
  // the system kept back failed).
  bool Close() noexcept;

 private:
  int fd_ = -1;
};

// Opens `path` without waiting for it to be opened (O_NONBLOCK: a FIFO
// would hold an open for reading until a writer comes), close-on-exec.
// `flags` say the access (O_RDONLY; with O_CREAT the file is made with mode
// 0644). Not open, with errno telling why, when it cannot be opened. The
// descriptor is left non-blocking: a read of a FIFO or a device finds what
// is there, or nothing, at once. Any thread.
FileDescriptor OpenWithoutWaiting(const char* path, int flags) noexcept;

// Writes all of `bytes` to `fd`: at its offset, or (given `offset`) from
// `offset` on without moving it. Goes on after a write that was interrupted
// or took a part. Returns how many bytes were written: all, or fewer when a
// write failed (errno tells why; ENOSPC for one that took nothing).
std::size_t WriteAll(int fd, std::string_view bytes, std::optional<off_t> offset = std::nullopt) noexcept;

// Appends what `fd` holds from its offset to its end to `bytes`, going on
// after a read that was interrupted or took a part. False when a read fails
// (errno tells why) or `bytes` would pass `max_bytes` (errno EFBIG; it then
// holds no more than that).
bool ReadAll(int fd, std::string& bytes, std::size_t max_bytes);

// Marks a descriptor close-on-exec, so that no program started keeps it (for
// descriptors a library opened without the flag, such as Asio's sockets).
// Any thread.
void SetCloseOnExec(int fd) noexcept;

}  // namespace kvo
