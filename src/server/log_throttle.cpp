/*
 * Decides whether a repeated event is due for logging again.
 */
#include "server/log_throttle.h"

namespace kvo::server {

bool LogThrottle::ShouldLog(const std::string& key, Clock::time_point now) {
  if (const auto it = logged_.find(key); it != logged_.end()) {
    // A refusal keeps the old time, so constant repeats still get through once per period.
    if (now - it->second < period_) return false;
    it->second = now;
    return true;
  }
  // Expired keys are swept only when the table is full.
  if (logged_.size() >= kMaxKeys) Forget(now);
  if (logged_.size() >= kMaxKeys) return false;
  logged_.emplace(key, now);
  return true;
}

void LogThrottle::Forget(Clock::time_point now) {
  std::erase_if(logged_, [&](const auto& entry) { return now - entry.second >= period_; });
}

}  // namespace kvo::server
