#pragma once

// Says a repeated event once per period: the first event of a key (a reason
// and a peer address) is logged, and the same key again only after the
// period has passed since it was last logged. Keeps at most kMaxKeys keys;
// while that many were logged within the period, a new key is not logged
// either, so a flood from many addresses stays bounded too. Host thread only.

#include <chrono>
#include <cstddef>
#include <string>
#include <unordered_map>

namespace kvo::server {

class LogThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kMaxKeys = 1024;

  explicit LogThrottle(Clock::duration period) noexcept : period_(period) {}

  // True when the event of `key` at `now` is to be logged; remembers it.
  bool ShouldLog(const std::string& key, Clock::time_point now);

 private:
  // Forgets the keys last logged a period or more before `now`.
  void Forget(Clock::time_point now);

  Clock::duration period_;
  std::unordered_map<std::string, Clock::time_point> logged_;  // key → when it was last logged
};

}  // namespace kvo::server
