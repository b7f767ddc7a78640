// Repeated events said once per period and key, with a bounded memory.

#include "server/log_throttle.h"

#include <gtest/gtest.h>

#include <string>

namespace kvo::server {
namespace {

using namespace std::chrono_literals;
using Clock = LogThrottle::Clock;

TEST(LogThrottle, SaysEachKeyOncePerPeriod) {
  LogThrottle throttle(60s);
  const Clock::time_point t0{};
  struct Step {
    const char* key;
    Clock::duration at;
    bool logged;
  };
  const Step steps[] = {
      {"refused 10.0.0.9", 0s, true},
      {"refused 10.0.0.9", 1s, false},
      {"refused 10.0.0.8", 1s, true},
      {"full 10.0.0.9", 2s, true},
      {"refused 10.0.0.9", 59s, false},
      {"refused 10.0.0.9", 60s, true},
      {"refused 10.0.0.9", 119s, false},
      {"refused 10.0.0.9", 120s, true},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(throttle.ShouldLog(step.key, t0 + step.at), step.logged) << step.key << " at " << step.at.count();
  }
}

TEST(LogThrottle, ManyKeysStayBoundedAndAreForgottenAfterThePeriod) {
  LogThrottle throttle(10s);
  const Clock::time_point t0{};
  for (std::size_t i = 0; i < LogThrottle::kMaxKeys; ++i) {
    ASSERT_TRUE(throttle.ShouldLog("refused " + std::to_string(i), t0));
  }
  // Full within the period: a new address is not logged either.
  EXPECT_FALSE(throttle.ShouldLog("refused new", t0 + 5s));
  EXPECT_FALSE(throttle.ShouldLog("refused 0", t0 + 5s));
  // A period later the old keys are forgotten and room is made.
  EXPECT_TRUE(throttle.ShouldLog("refused new", t0 + 10s));
  EXPECT_TRUE(throttle.ShouldLog("refused 0", t0 + 10s));
}

}  // namespace
}  // namespace kvo::server
