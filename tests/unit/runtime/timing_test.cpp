/*
 * Checks the timing and version helpers against tables of exact results, and the stop watch
 * against a clock moved by hand. Each watch reads the local `now` through a lambda, so a test sets
 * `now` before StartTime or StopTime to fix the ticks measured.
 */
#include <gtest/gtest.h>

#include "common/vb_error.h"
#include "runtime/comm_and_timer.h"
#include "runtime/devices/host_version.h"
#include "runtime/stop_watch.h"

namespace kvo::runtime {
namespace {

TEST(LocalPollInterval, HalfThePollTimeWithinOneToSixtySeconds) {
  // A half outside 1000 to 60000 ms becomes 1000, not the nearer bound: 121 s gives 60500 ms,
  // hence 1000. Ties go to the even number: 1000.5 becomes 1000 and 1001.5 becomes 1002.
  const struct {
    double seconds;
    long long ms;
  } cases[] = {{5, 2500}, {1, 1000}, {120, 60000}, {121, 1000}, {0, 1000}, {-3, 1000}, {2.001, 1000}, {2.003, 1002}};
  for (const auto& c : cases) EXPECT_EQ(LocalPollInterval(c.seconds).count(), c.ms) << c.seconds;
}

TEST(HostVersion, NumberAndGeneration) {
  // The first part counts 100000, the second 1000 and the third 1, so 1.7.44 gives 100000 + 7000 +
  // 44. A fourth part is ignored; fewer than three parts give 0.
  const struct {
    const char* text;
    std::int32_t number;
  } cases[] = {{"2.5.0.81", 205000}, {"1.7.44", 107044}, {"1.6.100", 106100}, {"2.0", 0}, {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(HostVersionNumber(c.text), c.number) << c.text;
  EXPECT_THROW(HostVersionNumber("1.33.0"), VbError);  // minor * 1000 overflows 16 bits

  EXPECT_TRUE(IsNewerHostGeneration("2.0.0.0"));
  EXPECT_FALSE(IsNewerHostGeneration("1.7.44"));
  EXPECT_FALSE(IsNewerHostGeneration("x2"));
  EXPECT_FALSE(IsNewerHostGeneration(""));
}

TEST(StopWatch, StatisticsAndReport) {
  std::int64_t now = 0;
  StopWatch watch([&] { return now; });
  EXPECT_EQ(watch.Report(), "Count=0, Last=0, Avg=0, Max=0, Min=0");

  watch.StartTime();
  now = 10;
  watch.StopTime();
  watch.StartTime();
  now = 40;
  watch.StopTime();
  EXPECT_EQ(watch.Report(), "Count=2, Last=30, Avg=20, Max=30, Min=10");
}

TEST(StopWatch, AverageRoundsHalvesToEven) {
  // The averages are 1.5 and 2.5; rounding halves up would turn the second into 3.
  const struct {
    std::int64_t first, second;
    std::int32_t average;
  } cases[] = {{1, 2, 2}, {2, 3, 2}};
  for (const auto& c : cases) {
    std::int64_t now = 0;
    StopWatch watch([&] { return now; });
    now = c.first;
    watch.StopTime();  // no StartTime: measured from tick 0
    now = 0;
    watch.StartTime();
    now = c.second;
    watch.StopTime();
    EXPECT_EQ(watch.Average(), c.average);
  }
}

TEST(StopWatch, OverflowLeavesFieldsUnchanged) {
  std::int64_t now = 0;
  StopWatch watch([&] { return now; });
  watch.StartTime();
  // The largest signed 32-bit value still fits, so the 5 ticks of the second run are what
  // overflows the total.
  now = 2147483647;
  watch.StopTime();
  now = 0;
  watch.StartTime();
  now = 5;
  EXPECT_THROW(watch.StopTime(), VbError);  // the total would overflow
  EXPECT_EQ(watch.Count(), 1);
  EXPECT_EQ(watch.Last(), 2147483647);
}

}  // namespace
}  // namespace kvo::runtime
