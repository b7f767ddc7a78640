#pragma once

#include <time.h>

#include <chrono>

namespace kvo::host {

// The monotonic clock at the kernel's tick (a few milliseconds): read from
// memory the kernel updates, without the cost of the precise clock, for the
// web server's deadlines of seconds that it reads on every request.
struct CoarseClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<CoarseClock>;
  static constexpr bool is_steady = true;

  static time_point now() noexcept {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return time_point(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
  }
};

}  // namespace kvo::host
