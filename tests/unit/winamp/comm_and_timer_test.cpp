// The timer window: its intervals, the heartbeat and the local poll.

#include <gtest/gtest.h>

#include "plugin/hspi.h"
#include "recording_player.h"
#include "runtime/comm_and_timer.h"
#include "support/host_fixture.h"

namespace kvo::runtime {
namespace {

// Seconds become milliseconds and are halved: 130 gives 65000, cut to 60000. Halves round to the
// even number, so 0.003 gives 1.5 and then 2, while 0.001 gives 0.5 and then 0, the same as no
// poll.
TEST(RemotePollInterval, HalfThePollTimeAtMostAMinuteNoneForZero) {
  const struct {
    double seconds;
    long long ms;
  } cases[] = {{5, 2500}, {130, 60000}, {0, 0}, {1, 500}, {0.003, 2}, {0.001, 0}};
  for (const auto& c : cases) EXPECT_EQ(RemotePollInterval(c.seconds).count(), c.ms) << c.seconds;
}

// Runs the timer handlers by calling them directly, so no test waits for a real interval. The
// players note their calls in calls_, in slot order.
class CommAndTimerTest : public test::HostFixture {
 protected:
  void SetUp() override {
    // The plug-in is connected to the host first; the slots are filled with recording players
    // after that.
    plugin_.RegisterCallback(Host());
    RuntimeState& state = plugin_.State();
    state.slots.gMaxPlayer = 2;
    for (int slot = 0; slot <= 2; ++slot) {
      auto player = std::make_shared<RecordingPlayer>(calls_);
      player->SetName("P" + std::to_string(slot));
      state.slots.Put(slot, player);
      // Slot 1 is disabled, so a poll that ignores the flag would show up as a "P1" call.
      state.slots.gPlayerEnabled[slot] = slot != 1;
    }
  }
  // Shuts the plug-in down while calls_ still exists; as the later member it is destroyed before
  // plugin_.
  void TearDown() override { plugin_.ShutdownIO(); }

  // Repeated calls reach the same window, so timer states last from one call to the next.
  CommAndTimer& Window() { return LoadCommAndTimer(plugin_.State()); }

  plugin::hspi plugin_;
  std::vector<std::string> calls_;
};

// The remote poll gets its interval on loading, half of 5 seconds, but stays off until a heartbeat
// finds a loaded remote player.
TEST_F(CommAndTimerTest, LoadStartsTheHeartbeatAndSetsTheRemotePollOff) {
  SetSetting("PollForStateChangeTime", "5");
  plugin_.State().settings.gPollForStateChangeTime = 5;
  CommAndTimer& window = Window();
  EXPECT_TRUE(window.Timer1().Enabled());
  EXPECT_EQ(window.Timer1().Interval().count(), 60000);
  EXPECT_FALSE(window.Timer3().Enabled());
  EXPECT_EQ(window.Timer3().Interval().count(), 2500);
  EXPECT_FALSE(window.CDJLoadTimeout().Enabled());
  EXPECT_EQ(window.CDJLoadTimeout().Interval().count(), 30000);
}

TEST_F(CommAndTimerTest, TheLocalPollAsksEveryEnabledPlayerUnlessDisconnected) {
  Window().Timer2_Timer();
  EXPECT_EQ(calls_, (std::vector<std::string>{"P0: GetPlayerInfo", "P2: GetPlayerInfo"}));
  calls_.clear();
  // An enabled slot without a player is skipped, and the poll goes on to the next slot.
  plugin_.State().slots.gPlayers[0].reset();
  Window().Timer2_Timer();
  EXPECT_EQ(calls_, (std::vector<std::string>{"P2: GetPlayerInfo"}));
  calls_.clear();
  plugin_.State().gDBDisconnected = true;
  Window().Timer2_Timer();
  EXPECT_TRUE(calls_.empty());
}

TEST_F(CommAndTimerTest, TheHeartbeatCountsWebActivityDownToMinusOne) {
  RuntimeState& state = plugin_.State();
  state.gWebActivity[0] = 5;
  state.gWebActivity[1] = 0;
  state.gWebActivity[2] = -1;
  // Six beats take the first count from 5 through 0 to -1. The other two show that -1 is the
  // floor.
  for (int beat = 0; beat < 6; ++beat) Window().Timer1_Timer();
  EXPECT_EQ(state.gWebActivity[0], -1);
  EXPECT_EQ(state.gWebActivity[1], -1);
  EXPECT_EQ(state.gWebActivity[2], -1);

  state.gWebActivity[0] = 3;
  // While the database is disconnected a beat leaves the counts alone, so 3 stays 3.
  state.gDBDisconnected = true;
  Window().Timer1_Timer();
  EXPECT_EQ(state.gWebActivity[0], 3);
}

TEST_F(CommAndTimerTest, TheRemotePollRunsWhileARemotePlayerIsLoaded) {
  RuntimeState& state = plugin_.State();
  state.gRemoteServer[2] = "DEN";
  // The slot needs a server name, a loaded remote and its enabled flag; the second heartbeat below
  // shows that losing the flag stops the timer.
  state.gRemoteLoaded[2] = true;
  Window().OneMinuteHeartbeat();
  EXPECT_TRUE(Window().Timer3().Enabled());
  state.slots.gPlayerEnabled[2] = false;  // a disabled remote slot does not count
  Window().OneMinuteHeartbeat();
  EXPECT_FALSE(Window().Timer3().Enabled());
}

TEST_F(CommAndTimerTest, HostEventsOnlyWhenAskedFor) {
  // With HomeseerTTFCommands on the window registers as the host's event
  // callback; host log events then reach it without harm, also after shutdown.
  SetSetting("HomeseerTTFCommands", "1");
  Window();
  Host().writelog("test", "an event for the callback");
  Window().HSEvent({Variant(std::int32_t{2}), Variant(""), Variant("Track_File_Cmd"), Variant("next")});
  // An event with fewer values than a command needs must be ignored without reading past its end.
  Window().HSEvent({Variant(std::int32_t{2})});
  // TearDown calls this again, so a second shutdown has to be harmless.
  plugin_.ShutdownIO();
  Host().writelog("test", "after the window is gone");
  for (const auto& line : LogLines()) EXPECT_EQ(line.find("HSEvent"), std::string::npos) << line;
}

}  // namespace
}  // namespace kvo::runtime
