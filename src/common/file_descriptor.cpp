#include "common/file_descriptor.h"

#include <unistd.h>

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

}  // namespace kvo
