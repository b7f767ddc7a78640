#include "runtime/slots/slot_table.h"

#include "players/player.h"
#include "runtime/hspi.h"
#include "support/host_fixture.h"

namespace kvo::runtime {
namespace {

class SlotTableTest : public test::HostFixture {
 protected:
  RuntimeState& State() {
    if (!registered_) {
      plugin_.RegisterCallback(Host());
      registered_ = true;
    }
    return plugin_.State();
  }
  void Count(const std::string& type, int n) { SetSetting("PlayerCount" + type, std::to_string(n)); }

  hspi plugin_;
  bool registered_ = false;
};

TEST(PlayerKey, NumberedForWinampAndWMPAlwaysAndOthersFromTheSecond) {
  const struct {
    int type, n;
    const char* key;
  } cases[] = {{0, 1, "CDJ"},    {0, 2, "CDJ2"},    {1, 1, "Audrey"}, {2, 1, "Winamp1"}, {3, 2, "WMP2"},
               {4, 1, "SliMP3"}, {4, 2, "SliMP32"}, {5, 1, "Custom"}, {5, 2, "Custom2"}};
  for (const auto& c : cases) EXPECT_EQ(PlayerKey(c.type, c.n), c.key);
}

TEST_F(SlotTableTest, FillsSlotsTypeByType) {
  Count("CDJ", 1);
  Count("Winamp", 2);
  SetSetting("CDJ", "1");
  SetSetting("CDJExe", "/opt/cdj");
  SetSetting("Winamp1", "True");  // only "1" enables
  SetSetting("Winamp2", "1");
  SetSetting("Winamp2Exe", "//den/c/winamp.exe");
  RuntimeState& state = State();
  FillPlayerSlots(state);

  EXPECT_EQ(state.gPlayerCountList, "1|0|2|0|0|0");
  EXPECT_EQ(state.gMaxPlayer, 2);
  EXPECT_EQ(state.gPlayerTotal, 3);
  EXPECT_EQ(state.gFirstCDJ, 0);
  EXPECT_EQ(state.gFirstWinamp, 1);
  EXPECT_EQ(state.gFirstAudrey, -1);
  EXPECT_EQ(state.gFirstCustom, -1);
  ASSERT_TRUE(state.gPlayers[0] && state.gPlayers[1] && state.gPlayers[2]);
  EXPECT_EQ(state.gPlayers[0]->ID(), "0");
  EXPECT_EQ(state.gPlayers[1]->ID(), "2");
  EXPECT_TRUE(state.gPlayerEnabled[0]);
  EXPECT_FALSE(state.gPlayerEnabled[1]);
  EXPECT_TRUE(state.gPlayerEnabled[2]);
  EXPECT_EQ(state.gExe[0], "/opt/cdj");
  EXPECT_EQ(state.gExe[2], "//den/c/winamp.exe");
  EXPECT_FALSE(state.gPlayers[3]);
}

TEST_F(SlotTableTest, NoPlayerKeepsAnUnsetWinampInSlotZero) {
  RuntimeState& state = State();
  FillPlayerSlots(state);
  EXPECT_EQ(state.gPlayerTotal, 0);
  EXPECT_EQ(state.gMaxPlayer, 0);
  EXPECT_EQ(state.gPlayerCountList, "0|0|0|0|0|0");
  ASSERT_TRUE(state.gPlayers[0]);
  EXPECT_EQ(state.gPlayers[0]->ID(), "2");
  EXPECT_FALSE(state.gPlayerEnabled[0]);
  EXPECT_EQ(state.gFirstWinamp, -1);
}

TEST_F(SlotTableTest, CountsAboveTwentyOneAreCutAndStaleSlotsEmptied) {
  Count("SliMP3", 2);
  RuntimeState& state = State();
  FillPlayerSlots(state);
  EXPECT_EQ(state.gFirstSliMP3, 0);
  EXPECT_TRUE(state.gPlayers[1]);

  Count("SliMP3", 0);
  Count("Winamp", 15);
  Count("Custom", 10);
  SetSetting("PlayerCountWMP", "abc");  // not numeric: 0
  FillPlayerSlots(state);
  EXPECT_EQ(state.gPlayerTotal, 21);
  EXPECT_EQ(state.gMaxPlayer, 20);
  EXPECT_EQ(state.gFirstCustom, 15);
  EXPECT_EQ(state.gPlayerCountList, "0|0|15|0|0|10");
  EXPECT_TRUE(state.gPlayers[20]);
  EXPECT_TRUE(Logged("kvoMusic", "GetIni: more than 21 players configured; players above slot 20 are left out"));

  Count("Winamp", 1);
  Count("Custom", 0);
  FillPlayerSlots(state);
  EXPECT_TRUE(state.gPlayers[0]);
  EXPECT_FALSE(state.gPlayers[1]);
  EXPECT_FALSE(state.gPlayers[20]);
}

TEST_F(SlotTableTest, DefaultPlayerMatchesTheNameExactly) {
  Count("Winamp", 2);
  RuntimeState& state = State();
  FillPlayerSlots(state);
  state.gPlayers[1]->SetName("Den");
  EXPECT_EQ(FindDefaultPlayer(state, "Den"), 1);
  EXPECT_EQ(FindDefaultPlayer(state, "den"), 0);
  EXPECT_EQ(FindDefaultPlayer(state, "Kitchen"), 0);
}

}  // namespace
}  // namespace kvo::runtime
