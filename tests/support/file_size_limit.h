#pragma once

// A full disk as a test can make one without mounting anything: a limit on
// the size of the files a process writes (RLIMIT_FSIZE). A write that would
// pass it fails, or writes only the part below it, as a write fails or
// stops short on a disk that is full; SIGXFSZ, which the kernel also sends,
// is ignored so that the failure is what the program sees.

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>

namespace kvo::test {

// While one lives, this process writes no file past `bytes`.
class WithFileSizeLimit {
 public:
  explicit WithFileSizeLimit(std::uintmax_t bytes);
  ~WithFileSizeLimit();
  WithFileSizeLimit(const WithFileSizeLimit&) = delete;
  WithFileSizeLimit& operator=(const WithFileSizeLimit&) = delete;

 private:
  rlimit saved_{};
};

// Sets the limit of a running child process; 0 lifts it. Aborts the test
// program when the limit cannot be set. The child must have been started
// with SIGXFSZ ignored (IgnoreFileSizeSignal before it starts: an ignored
// signal stays ignored across exec).
void SetFileSizeLimit(pid_t process, std::uintmax_t bytes);
void IgnoreFileSizeSignal();

}  // namespace kvo::test
