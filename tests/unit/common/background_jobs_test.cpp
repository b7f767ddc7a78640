#include "common/background_jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>

namespace kvo {
namespace {

TEST(BackgroundJobsTest, JobsRunApartAreCollectedOnceAndStopWithTheirOwner) {
  std::atomic<bool> release{false};
  std::atomic<int> stopped{0};
  {
    BackgroundJobs jobs(2, 1);
    const auto waiting = [&](const std::atomic<bool>& stop) {
      while (!release && !stop) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (stop) ++stopped;
      return BackgroundJobs::Outcome{"done", {{"step", "why"}}};
    };
    EXPECT_TRUE(jobs.Start("a", waiting));
    EXPECT_FALSE(jobs.Start("a", waiting));  // one job a key
    EXPECT_TRUE(jobs.Start("b", waiting));
    EXPECT_FALSE(jobs.Start("c", waiting));  // two at once at most
    EXPECT_TRUE(jobs.Running("a"));
    EXPECT_FALSE(jobs.Take("a"));
    release = true;
    while (jobs.Running("a") || jobs.Running("b")) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // One finished outcome is kept: the older one is dropped.
    EXPECT_TRUE(jobs.Start("c", [](const std::atomic<bool>&) { return BackgroundJobs::Outcome{"c", {}}; }));
    while (jobs.Running("c")) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(jobs.Take("a"));
    EXPECT_FALSE(jobs.Take("b"));
    const std::optional<BackgroundJobs::Outcome> c = jobs.Take("c");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->value, "c");
    EXPECT_FALSE(jobs.Take("c"));

    release = false;
    EXPECT_TRUE(jobs.Start("d", waiting));
    EXPECT_TRUE(jobs.Start("e", [](const std::atomic<bool>&) -> BackgroundJobs::Outcome { throw std::runtime_error("x"); }));
    while (jobs.Running("e")) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::optional<BackgroundJobs::Outcome> e = jobs.Take("e");
    ASSERT_TRUE(e);
    ASSERT_EQ(e->failures.size(), 1u);
    EXPECT_EQ(e->failures[0].why, "x");
  }
  EXPECT_EQ(stopped, 1);  // d, stopped by the owner's end
}

}  // namespace
}  // namespace kvo
