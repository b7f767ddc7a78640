// What a remote slot keeps to give a restarted server again: positions the
// server answers are taken only within a playlist's range.

#include "players/remote_resume.h"

#include <gtest/gtest.h>

#include <string>

namespace kvo {
namespace {

std::string Info(const std::string& status, const std::string& position) {
  return status + '\0' + position + '\0' + "200";
}

// A position out of a playlist's range (or no number) is not taken, and the
// steps from the one kept stay within the range.
TEST(RemoteResumeTest, PositionsOutOfRangeAreNotTakenAndStepsStayInRange) {
  for (const char* position : {"2147483647", "-2147483648", "32767", "-1", "1x", ""}) {
    SCOPED_TRACE(position);
    RemoteResume resume;
    resume.Loaded("Party.m3u");
    resume.Reported(Info("playing", "1"), 1);
    resume.Reported(Info("playing", position), 1);
    EXPECT_EQ(resume.Position(), 1);
    resume.Stepped(1);
    EXPECT_EQ(resume.Position(), 2);
  }
  RemoteResume resume;
  resume.Loaded("Party.m3u");
  resume.Reported(Info("playing", "32766"), 1);
  resume.Stepped(1);
  EXPECT_EQ(resume.Position(), RemoteResume::kMaxPosition);
  resume.Reported(Info("playing", "0"), 1);
  resume.Stepped(-1);
  EXPECT_EQ(resume.Position(), 0);
}

}  // namespace
}  // namespace kvo
