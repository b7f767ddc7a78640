#include "common/background_jobs.h"

#include <gtest/gtest.h>

#include <any>
#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/eventually.h"

namespace kvo {
namespace {

using namespace std::chrono_literals;
using Outcome = BackgroundJobs::Outcome;

// The outcome of `key` once its job has finished; nothing when it has not
// within ten seconds (or its outcome is gone).
std::optional<Outcome> TakeWhenDone(BackgroundJobs& jobs, const std::string& key) {
  std::optional<Outcome> outcome;
  test::Eventually([&] { return (outcome = jobs.Take(key)).has_value(); }, 10s, 2ms);
  return outcome;
}

Outcome Quick(const std::atomic<bool>&) { return {"quick", {}, {}}; }

TEST(BackgroundJobsTest, JobsRunApartAreCollectedOnceAndStopWithTheirOwner) {
  std::atomic<bool> release{false};
  std::atomic<int> stopped{0};
  {
    BackgroundJobs jobs(2, 2);
    const auto waiting = [&](const std::atomic<bool>& stop) {
      while (!release && !stop) std::this_thread::sleep_for(2ms);
      if (stop) ++stopped;
      return Outcome{"done", {{"step", "why"}}, std::string("made")};
    };
    EXPECT_TRUE(jobs.Start("a", waiting));
    EXPECT_FALSE(jobs.Start("a", waiting));  // one job a key
    EXPECT_TRUE(jobs.Start("b", waiting));
    EXPECT_FALSE(jobs.Start("c", waiting));  // two at once at most
    EXPECT_FALSE(jobs.Take("a"));            // still running
    release = true;
    const std::optional<Outcome> a = TakeWhenDone(jobs, "a");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->value, "done");
    ASSERT_EQ(a->failures.size(), 1u);
    EXPECT_EQ(a->failures[0].what, "step");
    EXPECT_EQ(std::any_cast<std::string>(a->made), "made");
    EXPECT_FALSE(jobs.Take("a"));  // collected once
    EXPECT_TRUE(TakeWhenDone(jobs, "b"));

    release = false;
    EXPECT_TRUE(jobs.Start("d", waiting));
    EXPECT_TRUE(jobs.Start("e", [](const std::atomic<bool>&) -> Outcome { throw std::runtime_error("x"); }));
    const std::optional<Outcome> e = TakeWhenDone(jobs, "e");
    ASSERT_TRUE(e);
    ASSERT_EQ(e->failures.size(), 1u);
    EXPECT_EQ(e->failures[0].what, "background job e");
    EXPECT_EQ(e->failures[0].why, "x");
  }
  EXPECT_EQ(stopped, 1);  // d, stopped by the owner's end
}

// A job its owner stops ends at its next look at the flag, and its outcome
// is dropped: its key can start anew.
TEST(BackgroundJobsTest, AJobStoppedByItsOwnerEndsAndLeavesNoOutcome) {
  BackgroundJobs jobs(2, 2);
  std::atomic<bool> ended{false};
  ASSERT_TRUE(jobs.Start("read", [&](const std::atomic<bool>& stop) {
    while (!stop) std::this_thread::sleep_for(2ms);
    ended = true;
    return Outcome{"stopped", {}, {}};
  }));
  jobs.Stop("read");
  EXPECT_TRUE(test::Eventually([&] { return ended.load(); }, 10s, 2ms));
  EXPECT_TRUE(test::Eventually([&] { return jobs.Start("read", Quick); }, 10s, 2ms));
  const std::optional<Outcome> read = TakeWhenDone(jobs, "read");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->value, "quick");
}

// A job's end is told from its thread once its owner can take its outcome
// (the owner's loop is handed the news), a stopped job's end too.
TEST(BackgroundJobsTest, AJobsEndIsToldOnceItsOutcomeCanBeTaken) {
  BackgroundJobs jobs(2, 2);
  std::atomic<int> told{0};
  ASSERT_TRUE(jobs.Start("quick", Quick, [&] { ++told; }));
  ASSERT_TRUE(test::Eventually([&] { return told.load() == 1; }, 10s, 2ms));
  const std::optional<Outcome> quick = jobs.Take("quick");
  ASSERT_TRUE(quick);
  EXPECT_EQ(quick->value, "quick");
  ASSERT_TRUE(jobs.Start(
      "stopped",
      [](const std::atomic<bool>& stop) {
        while (!stop) std::this_thread::sleep_for(2ms);
        return Outcome{};
      },
      [&] { ++told; }));
  jobs.Stop("stopped");
  EXPECT_TRUE(test::Eventually([&] { return told.load() == 2; }, 10s, 2ms));
}

// Past the outcomes kept, the oldest finished one is dropped uncollected.
TEST(BackgroundJobsTest, TheOldestUncollectedOutcomeIsDropped) {
  BackgroundJobs jobs(1, 1);
  ASSERT_TRUE(jobs.Start("x", Quick));
  // One job at a time: each start past the first shows the one before done.
  ASSERT_TRUE(test::Eventually([&] { return jobs.Start("y", Quick); }, 10s, 2ms));
  ASSERT_TRUE(test::Eventually([&] { return jobs.Start("z", Quick); }, 10s, 2ms));
  EXPECT_FALSE(jobs.Take("x"));
  const std::optional<Outcome> z = TakeWhenDone(jobs, "z");
  ASSERT_TRUE(z);
  EXPECT_EQ(z->value, "quick");
}

}  // namespace
}  // namespace kvo
