/*
 * Measures the time from StartTime to StopTime and adds it to running figures, from which Average
 * and Report are worked out on demand. StopTime leaves the start tick alone, so a second StopTime
 * without a new StartTime measures from the same start.
 */
#include "runtime/stop_watch.h"

#include <chrono>

#include "common/vb.h"

namespace kvo::runtime {
namespace {
std::int64_t SystemTicks() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

StopWatch::StopWatch() : StopWatch(SystemTicks) {}

StopWatch::StopWatch(TickSource ticks) : ticks_(std::move(ticks)) {}

void StopWatch::StartTime() { start_ = static_cast<std::int32_t>(ticks_()); }

void StopWatch::StopTime() {
  const std::int32_t now = static_cast<std::int32_t>(ticks_());
  // The three checked results go into locals first; a throw here comes before any field is
  // assigned.
  const std::int32_t interval = CheckedLong(static_cast<long long>(now) - start_);
  const std::int32_t count = CheckedLong(static_cast<long long>(count_) + 1);
  const std::int32_t total = CheckedLong(static_cast<long long>(total_) + interval);
  last_ = interval;
  count_ = count;
  total_ = total;
  if (count_ == 1) {
    // The first interval sets both, otherwise the initial 0 would remain the minimum.
    min_ = max_ = interval;
  } else {
    if (interval < min_) min_ = interval;
    if (interval > max_) max_ = interval;
  }
}

std::int32_t StopWatch::Average() const {
  if (count_ == 0) return 0;
  // With total 5 and count 2, 2.5 becomes 2; with total 7, 3.5 becomes 4.
  return static_cast<std::int32_t>(BankersRound(static_cast<double>(total_) / count_));
}

std::string StopWatch::Report() const {
  return "Count=" + std::to_string(count_) + ", Last=" + std::to_string(last_) + ", Avg=" +
         std::to_string(Average()) + ", Max=" + std::to_string(max_) + ", Min=" + std::to_string(min_);
}

}  // namespace kvo::runtime
