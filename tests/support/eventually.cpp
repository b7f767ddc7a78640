#include "support/eventually.h"

#include <algorithm>
#include <thread>

namespace kvo::test {

namespace {

using Clock = std::chrono::steady_clock;

// Asks `answer` at once and every `interval` until it answers `until` (true)
// or `period` has passed (false, after a last asking at its end).
bool AskUntil(const std::function<bool()>& answer, bool until, Clock::duration period, Clock::duration interval) {
  const Clock::time_point end = Clock::now() + period;
  for (;;) {
    if (answer() == until) return true;
    const Clock::time_point now = Clock::now();
    if (now >= end) return false;
    std::this_thread::sleep_for(std::min(interval, end - now));
  }
}

}  // namespace

bool Eventually(const std::function<bool()>& holds, Clock::duration limit, Clock::duration interval) {
  return AskUntil(holds, true, limit, interval);
}

bool Throughout(const std::function<bool()>& holds, Clock::duration period, Clock::duration interval) {
  return !AskUntil(holds, false, period, interval);
}

}  // namespace kvo::test
