/*
 * Caps the size of written files through the soft RLIMIT_FSIZE alone and keeps the hard limit as
 * it was, so that a cap can be raised again without privilege.
 */
#include "support/file_size_limit.h"

#include <signal.h>

#include <cstdlib>

namespace kvo::test {

void IgnoreFileSizeSignal() { ::signal(SIGXFSZ, SIG_IGN); }

WithFileSizeLimit::WithFileSizeLimit(std::uintmax_t bytes) {
  IgnoreFileSizeSignal();
  if (::getrlimit(RLIMIT_FSIZE, &saved_) != 0) std::abort();
  rlimit limited = saved_;
  limited.rlim_cur = static_cast<rlim_t>(bytes);
  if (::setrlimit(RLIMIT_FSIZE, &limited) != 0) std::abort();
}

WithFileSizeLimit::~WithFileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved_); }

void SetFileSizeLimit(pid_t process, std::uintmax_t bytes) {
  rlimit current{};
  if (::prlimit(process, RLIMIT_FSIZE, nullptr, &current) != 0) std::abort();
  // With 0 the soft limit goes back up to the hard one, the highest an unprivileged process may
  // set.
  current.rlim_cur = bytes == 0 ? current.rlim_max : static_cast<rlim_t>(bytes);
  if (::prlimit(process, RLIMIT_FSIZE, &current, nullptr) != 0) std::abort();
}

}  // namespace kvo::test
