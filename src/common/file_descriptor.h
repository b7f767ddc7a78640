#pragma once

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

}  // namespace kvo
