#include "support/eventually.h"

#include <algorithm>
#include <thread>

namespace kvo::test {

bool Eventually(const std::function<bool()>& holds, std::chrono::steady_clock::duration limit,
                std::chrono::steady_clock::duration interval) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + limit;
  for (;;) {
    if (holds()) return true;
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return false;
    std::this_thread::sleep_for(std::min(interval, deadline - now));
  }
}

}  // namespace kvo::test
