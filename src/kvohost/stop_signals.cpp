#include "kvohost/stop_signals.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <system_error>

namespace kvo::host {
namespace {

// Set by the handler, read by any thread: lock-free, as a handler needs.
std::atomic<bool> g_asked{false};
static_assert(std::atomic<bool>::is_always_lock_free);
// The eventfd the handler writes to; -1 while no StopSignals exists.
std::atomic<int> g_descriptor{-1};
static_assert(std::atomic<int>::is_always_lock_free);

struct sigaction g_before_int {};
struct sigaction g_before_term {};

extern "C" void TakeStopSignal(int) {
  const int saved = errno;
  g_asked.store(true);
  const int descriptor = g_descriptor.load();
  if (descriptor >= 0) {
    const std::uint64_t one = 1;
    // Nothing to do when it cannot be written: it is readable already.
    [[maybe_unused]] const ssize_t written = ::write(descriptor, &one, sizeof one);
  }
  errno = saved;
}

}  // namespace

StopSignals::StopSignals() {
  const int descriptor = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (descriptor < 0) throw std::system_error(errno, std::generic_category(), "cannot watch the stop signals");
  g_descriptor.store(descriptor);
  struct sigaction action {};
  action.sa_handler = TakeStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  if (::sigaction(SIGINT, &action, &g_before_int) != 0 || ::sigaction(SIGTERM, &action, &g_before_term) != 0) {
    const int cause = errno;
    ::sigaction(SIGINT, &g_before_int, nullptr);
    g_descriptor.store(-1);
    ::close(descriptor);
    throw std::system_error(cause, std::generic_category(), "cannot watch the stop signals");
  }
}

StopSignals::~StopSignals() {
  ::sigaction(SIGINT, &g_before_int, nullptr);
  ::sigaction(SIGTERM, &g_before_term, nullptr);
  ::close(g_descriptor.exchange(-1));
}

int StopSignals::Descriptor() const noexcept { return g_descriptor.load(); }

bool StopSignals::Asked() noexcept { return g_asked.load(); }

}  // namespace kvo::host
