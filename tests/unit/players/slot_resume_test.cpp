// What a slot keeps to give its restarted program again: positions the
// program answers are taken only within a playlist's range, states only
// those a slot comes back in.

#include "players/slot_resume.h"

#include <gtest/gtest.h>

#include <string>

namespace kvo {
namespace {

std::string Info(const std::string& status, const std::string& position) {
  return status + '\0' + position + '\0' + "200";
}

// A position out of a playlist's range (or no number) is not taken, and the
// steps from the one kept stay within the range.
TEST(SlotResumeTest, PositionsOutOfRangeAreNotTakenAndStepsStayInRange) {
  for (const char* position : {"2147483647", "-2147483648", "32767", "-1", "1x", ""}) {
    SCOPED_TRACE(position);
    SlotResume resume;
    resume.Loaded("Party.m3u");
    resume.Reported(Info("playing", "1"), 1);
    resume.Reported(Info("playing", position), 1);
    EXPECT_EQ(resume.Position(), 1);
    resume.Given(remote::MemberNamed("NextTrack"));
    EXPECT_EQ(resume.Position(), 2);
  }
  struct Range {
    std::int32_t first;
    const char* last;
  };
  for (const Range range : {Range{0, "32766"}, Range{1, "32767"}}) {
    SlotResume resume(range.first);
    resume.Loaded("Party.m3u");
    resume.Reported(Info("playing", range.last), 1);
    resume.Given(remote::MemberNamed("NextTrack"));
    EXPECT_EQ(resume.Item(), SlotResume::kMaxItems);
    resume.Reported(Info("playing", std::to_string(range.first)), 1);
    resume.Given(remote::MemberNamed("PrevTrack"));
    EXPECT_EQ(resume.Item(), 1);
  }
}

// A state on the way to another, as a media player reports between items,
// leaves the kept state as it was told or last answered: the slot is kept
// in a state it can come back in.
TEST(SlotResumeTest, AStateOnTheWayIsNotKept) {
  for (const char* passing : {"Transitioning", "Buffering", "Waiting", "Ready", "Reconnecting"}) {
    SCOPED_TRACE(passing);
    SlotResume resume;
    resume.Loaded("Party.m3u");
    resume.Reported(Info(passing, "0"), 1);
    ASSERT_TRUE(resume.ToKeep());
    EXPECT_EQ(resume.ToKeep()->status, "playing");
    resume.Reported(Info("paused", "1"), 1);
    resume.Reported(Info(passing, "1"), 1);
    EXPECT_EQ(resume.ToKeep()->status, "paused");
    EXPECT_EQ(resume.ToKeep()->position, 1);
  }
}

}  // namespace
}  // namespace kvo
