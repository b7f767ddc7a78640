#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kvo::runtime {

// Times repeated intervals in milliseconds and keeps their count, last,
// shortest, longest and average. Arithmetic is checked: an interval, count or
// total outside 32 bits throws VbError kErrOverflow and leaves the fields as
// they were. Created by host and user scripts; the plug-in itself makes none.
class StopWatch {
 public:
  using TickSource = std::function<std::int64_t()>;

  // Ticks are milliseconds since the system started, unless a source is given.
  StopWatch();
  explicit StopWatch(TickSource ticks);

  void StartTime();
  void StopTime();

  std::int32_t Count() const noexcept { return count_; }
  std::int32_t Last() const noexcept { return last_; }
  std::int32_t Min() const noexcept { return min_; }
  std::int32_t Max() const noexcept { return max_; }
  // Total / Count, halves to the even neighbour; 0 without intervals.
  std::int32_t Average() const;
  std::string Report() const;

 private:
  TickSource ticks_;
  std::int32_t start_ = 0;
  std::int32_t count_ = 0;
  std::int32_t total_ = 0;
  std::int32_t min_ = 0;
  std::int32_t max_ = 0;
  std::int32_t last_ = 0;
};

}  // namespace kvo::runtime
