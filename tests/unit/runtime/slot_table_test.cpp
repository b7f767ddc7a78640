/*
 * Checks how the configured player counts become a row of numbered slots, and how those slots
 * behave when the settings are read again. FillPlayerSlots lays the players out type by type and
 * works out the totals and the first slot of each type; SetUpSlot and GetWinampName then work on
 * slots that are already filled. The tests share no state, but within a test the order matters,
 * because a later filling is judged against the players left by the one before. Winamp windows are
 * played by real message windows on threads of their own.
 */
#include "runtime/slots/slot_table.h"

#include <cstdlib>
#include <memory>
#include <thread>
#include <utility>

#include "common/asio.h"
#include "platform/winmsg/winmsg.h"
#include "players/player.h"
#include "players/player_registry.h"
#include "players/winamp/winamp_format.h"
#include "plugin/hspi.h"
#include "support/host_fixture.h"
#include "support/temp_folder.h"

namespace kvo::runtime {
namespace {

class SlotTableTest : public test::HostFixture {
 protected:
  // The plug-in is registered with the host on the first call only, so later calls return the same
  // state and the players in its slots stay.
  RuntimeState& State() {
    if (!registered_) {
      plugin_.RegisterCallback(Host());
      registered_ = true;
    }
    return plugin_.State();
  }
  void Count(const std::string& type, int n) { SetSetting("PlayerCount" + type, std::to_string(n)); }

  plugin::hspi plugin_;
  bool registered_ = false;
};

// Winamp and WMP carry a number from the first player on, the other kinds from the second: the
// first CDJ is "CDJ" and the next "CDJ2", but the first Winamp is already "Winamp1".
TEST(PlayerKey, NumberedForWinampAndWMPAlwaysAndOthersFromTheSecond) {
  const struct {
    int type, n;
    const char* key;
  } cases[] = {{0, 1, "CDJ"}, {0, 2, "CDJ2"}, {1, 1, "Audrey"}, {2, 1, "Winamp1"}, {3, 2, "WMP2"}, {4, 1, "SliMP3"}, {4, 2, "SliMP32"}, {5, 1, "Custom"}, {5, 2, "Custom2"}};
  for (const auto& c : cases) EXPECT_EQ(SlotSettingsKey(KindOf(static_cast<PlayerType>(c.type)), c.n), c.key);
}

// The count list runs in the order of the type numbers: CDJ, Audrey, Winamp, WMP, SliMP3, Custom.
// One CDJ takes slot 0 and the two Winamps slots 1 and 2, so the highest slot is 2 while the total
// is 3. A type without players has -1 as its first slot.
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
  EXPECT_EQ(state.slots.gMaxPlayer, 2);
  EXPECT_EQ(state.slots.gPlayerTotal, 3);
  EXPECT_EQ(state.slots.gFirstCDJ, 0);
  EXPECT_EQ(state.slots.gFirstWinamp, 1);
  EXPECT_EQ(state.slots.gFirstAudrey, -1);
  EXPECT_EQ(state.slots.gFirstCustom, -1);
  ASSERT_TRUE(state.slots.gPlayers[0] && state.slots.gPlayers[1] && state.slots.gPlayers[2]);
  EXPECT_EQ(state.slots.gPlayers[0]->ID(), "0");
  EXPECT_EQ(state.slots.gPlayers[1]->ID(), "2");
  EXPECT_TRUE(state.slots.gPlayerEnabled[0]);
  EXPECT_FALSE(state.slots.gPlayerEnabled[1]);
  EXPECT_TRUE(state.slots.gPlayerEnabled[2]);
  EXPECT_EQ(state.slots.gExe[0], "/opt/cdj");
  EXPECT_EQ(state.slots.gExe[2], "//den/c/winamp.exe");
  EXPECT_FALSE(state.slots.gPlayers[3]);
}

// Slot 0 is filled even with nothing configured, so code that reads the first slot finds a player.
// The highest slot is 0 here as it would be with one player; only the total of 0 tells the two
// cases apart.
TEST_F(SlotTableTest, NoPlayerKeepsAnUnsetWinampInSlotZero) {
  RuntimeState& state = State();
  FillPlayerSlots(state);
  EXPECT_EQ(state.slots.gPlayerTotal, 0);
  EXPECT_EQ(state.slots.gMaxPlayer, 0);
  EXPECT_EQ(state.gPlayerCountList, "0|0|0|0|0|0");
  ASSERT_TRUE(state.slots.gPlayers[0]);
  EXPECT_EQ(state.slots.gPlayers[0]->ID(), "2");
  EXPECT_FALSE(state.slots.gPlayerEnabled[0]);
  EXPECT_EQ(state.slots.gFirstWinamp, -1);
}

TEST_F(SlotTableTest, CountsAboveTwentyOneAreCutAndStaleSlotsEmptied) {
  Count("SliMP3", 2);
  RuntimeState& state = State();
  FillPlayerSlots(state);
  EXPECT_EQ(state.slots.gFirstSliMP3, 0);
  EXPECT_TRUE(state.slots.gPlayers[1]);

  Count("SliMP3", 0);
  Count("Winamp", 15);
  Count("Custom", 10);
  SetSetting("PlayerCountWMP", "abc");  // not numeric: 0
  FillPlayerSlots(state);
  // 15 and 10 make 25, but the slots end at 20. The Custom players start at slot 15, so six of
  // them fit and four are left out, while the count list still shows the configured 10.
  EXPECT_EQ(state.slots.gPlayerTotal, 21);
  EXPECT_EQ(state.slots.gMaxPlayer, 20);
  EXPECT_EQ(state.slots.gFirstCustom, 15);
  EXPECT_EQ(state.gPlayerCountList, "0|0|15|0|0|10");
  EXPECT_TRUE(state.slots.gPlayers[20]);
  EXPECT_TRUE(Logged("kvoMusic", "GetIni: more than 21 players configured; players above slot 20 are left out"));

  // Shrinking to one player must empty slots 1 to 20, or players from the earlier filling would
  // stay reachable.
  Count("Winamp", 1);
  Count("Custom", 0);
  FillPlayerSlots(state);
  EXPECT_TRUE(state.slots.gPlayers[0]);
  EXPECT_FALSE(state.slots.gPlayers[1]);
  EXPECT_FALSE(state.slots.gPlayers[20]);
}

// A reading of the settings keeps each player whose slot settings (kind,
// number among its kind, enabled flag, program path) and library database
// are as they were, and makes the others anew, saying so.
TEST_F(SlotTableTest, AReadingKeepsThePlayersWhoseSettingsDidNotChange) {
  Count("CDJ", 1);
  Count("Winamp", 2);
  SetSetting("Winamp1", "1");
  SetSetting("Winamp2", "1");
  SetSetting("Winamp2Exe", "/opt/winamp.exe");
  RuntimeState& state = State();
  // One full reading: the slots are filled first and then each is set up. The returned pointers
  // keep the old players alive, so a new player cannot land at an old one's address and pass for
  // the same object.
  const auto fill = [&] {
    FillPlayerSlots(state);
    for (const PlayerType type : {PlayerType::CDJ, PlayerType::Winamp}) {
      state.slots.ForSlotsOf(type, [&](int slot, int ordinal) { SetUpSlot(state, type, slot, ordinal); });
    }
    return std::vector<std::shared_ptr<Player>>{state.slots.gPlayers[0], state.slots.gPlayers[1], state.slots.gPlayers[2]};
  };
  const auto made_anew = [&](const std::string& line) { return Logged("kvoMusic", line); };
  const std::vector<std::shared_ptr<Player>> first = fill();
  // Nothing was there to keep on the first filling.
  EXPECT_FALSE(state.gSlotKept[1]);

  EXPECT_EQ(fill(), first);
  EXPECT_TRUE(state.gSlotKept[0] && state.gSlotKept[1] && state.gSlotKept[2]);
  EXPECT_FALSE(made_anew("Winamp 1 (slot 1) is made anew: its settings changed"));

  // Both spellings lead to the same file, but the setting's text differs, and that is enough to
  // replace the player. Winamp 1 in slot 1 is not touched by it.
  SetSetting("Winamp2Exe", "/opt/./winamp.exe");
  std::vector<std::shared_ptr<Player>> now = fill();
  EXPECT_EQ(now[1], first[1]);
  EXPECT_NE(now[2], first[2]);
  EXPECT_FALSE(state.gSlotKept[2]);
  EXPECT_TRUE(made_anew("Winamp 2 (slot 2) is made anew: its settings changed"));

  // Without the jukebox the Winamps move down a slot: both are made anew.
  Count("CDJ", 0);
  const std::vector<std::shared_ptr<Player>> moved = fill();
  EXPECT_NE(moved[0], now[1]);
  // The line names the slot the player had before the move, as Winamp 1 now sits in slot 0.
  EXPECT_TRUE(made_anew("Winamp 1 (slot 1) is made anew: its settings changed"));

  // Here no slot setting changes, only the database path, and the line gives that as the reason.
  state.settings.gLibraryDatabase = "/elsewhere/kvoMusic.mdb";
  const std::vector<std::shared_ptr<Player>> other_library = fill();
  EXPECT_NE(other_library[0], moved[0]);
  EXPECT_TRUE(made_anew("Winamp 1 (slot 0) is made anew: the library database changed"));
}

// The whole row of slots is searched for the exact name before the loose comparison counts. "D E
// N" fits both "den" and "Den" loosely, and the lower slot wins.
TEST_F(SlotTableTest, DefaultPlayerMatchesTheNameThenTheNameWithoutBlanksOrCase) {
  Count("Winamp", 3);
  RuntimeState& state = State();
  FillPlayerSlots(state);
  state.slots.gPlayers[1]->SetName("den");
  state.slots.gPlayers[2]->SetName("Den");
  const std::pair<const char*, int> cases[] = {
      {"Den", 2},  // the exact name wins over an earlier loose match
      {"den", 1},
      {"D E N", 1},    // a caption with blanks finds the stored name
      {"Kitchen", 0},  // no match: the first slot
  };
  for (const auto& [name, slot] : cases) EXPECT_EQ(FindDefaultPlayer(state, name), slot) << name;
}

// A window of the default windows folder that answers on a thread of its
// own, as a program's would; closed on that thread.
struct AnsweringWindow {
  explicit AnsweringWindow(std::int16_t slot)
      : window(std::make_unique<winmsg::Window>(context, winmsg::Desktop::Default(), winamp::WinampClassName(slot),
                                                "Winamp", [](const winmsg::Message&) { return winmsg::Result{}; })) {}
  ~AnsweringWindow() {
    // The closing is posted while the work guard still holds, so run() cannot return before it.
    // Dropping the guard then lets the thread finish, and the join makes sure the window is gone
    // when the destructor ends.
    boost::asio::post(context, [this] { window.reset(); });
    work.reset();
    answering.join();
  }
  winmsg::Hwnd Handle() const { return window->Handle(); }
  boost::asio::io_context context;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work = boost::asio::make_work_guard(context);
  std::thread answering{[this] { context.run(); }};
  std::unique_ptr<winmsg::Window> window;
};

// A Winamp slot set up again finds the window its program has open at that
// moment, however often it was set up before without one: a window opened,
// closed and opened again after earlier set-ups, beside another slot's.
TEST_F(SlotTableTest, SettingUpAWinampSlotAgainSeesItsWindowComeAndGo) {
  // Declared before the windows, so that the folder outlasts them.
  test::TempFolder windows("windows");
  ::setenv("KVO_WINDOWS_DIR", windows.Path().c_str(), 1);
  Count("Winamp", 2);
  SetSetting("Winamp1", "1");
  SetSetting("Winamp2", "1");
  RuntimeState& state = State();
  FillPlayerSlots(state);
  const auto handle = [&](int slot) { return state.slots.gPlayers[slot]->Handle(); };

  // Two looks without a window come first, so that a remembered "not found" would show up in the
  // later checks.
  GetWinampName(state, 1);
  GetWinampName(state, 1);
  EXPECT_EQ(handle(1), 0);
  // This window carries the class name of slot 0, so slot 1 must not take it.
  const AnsweringWindow other(0);
  GetWinampName(state, 1);
  EXPECT_EQ(handle(1), 0) << "another slot's window";
  auto window = std::make_unique<AnsweringWindow>(1);
  GetWinampName(state, 0);  // the other slot's look leaves this one's change to see
  EXPECT_EQ(handle(0), other.Handle());
  GetWinampName(state, 1);
  EXPECT_EQ(handle(1), window->Handle());
  // The reset waits for the window's thread, so the window is certainly closed before the next
  // look.
  window.reset();
  GetWinampName(state, 1);
  EXPECT_EQ(handle(1), 0);
  // A further look finds nothing before the window opens again, so the second opening must be
  // noticed just like the first.
  GetWinampName(state, 1);
  window = std::make_unique<AnsweringWindow>(1);
  GetWinampName(state, 1);
  EXPECT_EQ(handle(1), window->Handle());
  ::unsetenv("KVO_WINDOWS_DIR");
}

}  // namespace
}  // namespace kvo::runtime
