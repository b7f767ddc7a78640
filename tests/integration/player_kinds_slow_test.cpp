// Nothing outside holds up the house: a Winamp busy for a while (as one
// reading a large playlist or waking a disk) holds up neither the device
// list nor another slot's commands, a playlist given to it meanwhile plays
// once it answers, and a Winamp that is only slow is never ended.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>

#include "platform/winmsg/winmsg.h"
#include "player_kinds_house.h"
#include "support/eventually.h"

namespace kvo::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The Winamp stand-in's own message: handle nothing for wParam milliseconds.
constexpr winmsg::Param kStall = 900;

// The longest the house may take to answer a device list or a command while
// a Winamp is busy: its usual time, far below any stall.
constexpr auto kUsualTime = 500ms;

// Two Winamps on this computer: slot 0 plays Party, slot 1 Jazz.
class SlowPlayerHousePlayers : public HousePlayers {
 protected:
  void MoreSettings() override {
    house_.Setting("PlayerCountWinamp", "2");
    house_.Setting("Winamp2", "1");
    house_.Setting("Winamp2Exe", house_.WinampProgram().native());
  }

  static Clock::duration Took(const std::function<void()>& step) {
    const Clock::time_point start = Clock::now();
    step();
    return Clock::now() - start;
  }

  // Slot 0's Winamp is busy for `stall`; meanwhile the device list, slot
  // 1's pause and a playlist for slot 0 are each answered in the usual time,
  // slot 1 pauses at once, and slot 0 plays the playlist once it answers,
  // its program never ended. `load` is the playlist device's unit, `first`
  // its first track.
  void ExpectStallHoldsUpNothing(std::chrono::milliseconds stall, int load, const std::string& first) {
    SCOPED_TRACE("a Winamp busy for " + std::to_string(stall.count()) + " ms");
    house_.SetIO("Q5", 2);  // slot 1 plays
    ASSERT_TRUE(house_.WaitForDevice("Q5", "playing", 5s)) << house_.DeviceString("Q5");
    const winmsg::Desktop desktop(house_.Windows());
    const winmsg::Hwnd window = desktop.FindWindow("kvoMusic0");
    ASSERT_NE(window, 0);
    const Clock::time_point busy_since = Clock::now();
    ASSERT_TRUE(desktop.PostMessage(window, winmsg::kWmUser, stall.count(), kStall));
    // The host meets the busy Winamp at once (a volume is asked of it after
    // each step) and at its polls (each second): the device list and the
    // other slot are timed across one, while it is busy; then a playlist is
    // given to it, still busy.
    EXPECT_LT(Took([&] { house_.SetIO("Q20", 40); }), kUsualTime) << "its own volume";
    const auto list_for = [&](Clock::duration period) {
      Clock::duration took{};
      EXPECT_TRUE(test::Throughout(
          [&] {
            took = Took([&] { house_.DeviceStrings(); });
            return took < kUsualTime;
          },
          period, 50ms))
          << "the device list took " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    };
    list_for(std::min<Clock::duration>(stall - 200ms, 1200ms));
    EXPECT_LT(Took([&] { house_.SetIO("Q5", 1); }), kUsualTime) << "the other slot's pause";
    EXPECT_LT(Took([&] { house_.SetIO("Q" + std::to_string(load), 0); }), kUsualTime) << "the load";
    list_for(300ms);
    EXPECT_TRUE(house_.WaitForDevice("Q5", "paused", 3s)) << house_.DeviceString("Q5");
    EXPECT_TRUE(house_.WaitForDevice("Q4", first, stall + 5s)) << house_.DeviceString("Q4");
    EXPECT_GE(Clock::now() - busy_since, stall) << "the load played before its Winamp answered";
    EXPECT_TRUE(house_.WaitForDevice("Q3", "playing", 5s)) << house_.DeviceString("Q3");
    EXPECT_EQ(Occurrences(house_.HostLog(), "its Winamp program was ended"), 0u);
  }

  void LoadBoth() {
    Load();
    ASSERT_TRUE(house_.WaitForDevice("Q4", "Abba - Dancing Queen")) << house_.DeviceString("Q4");
    house_.SetIO("Q42", 1);  // Jazz, on slot 1
    ASSERT_TRUE(house_.WaitForDevice("Q6", "Miles - So What")) << house_.DeviceString("Q6");
  }
};

TEST_P(SlowPlayerHousePlayers, AWinampBusyBrieflyHoldsUpNothing) {
  LoadBoth();
  ExpectStallHoldsUpNothing(300ms, 42, "Miles - So What");
  ExpectStallHoldsUpNothing(1s, 41, "Abba - Dancing Queen");
}

TEST_P(SlowPlayerHousePlayers, AWinampBusyLongHoldsUpNothingAndIsNotEnded) {
  LoadBoth();
  ExpectStallHoldsUpNothing(3s, 42, "Miles - So What");
  ExpectStallHoldsUpNothing(7s, 41, "Abba - Dancing Queen");
  // Found not answering once: past 5 s.
  EXPECT_EQ(Occurrences(house_.HostLog(), " is not answering"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SlowPlayerHousePlayers, ::testing::ValuesIn(CasesWhere([](const PlayerCase& c) {
                           return c.program == Program::kWinamp && !c.remote;
                         })),
                         CaseName);

}  // namespace
}  // namespace kvo::test
