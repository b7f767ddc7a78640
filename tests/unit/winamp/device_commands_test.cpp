// Device commands and button presses on recording players in a plug-in on a
// stand-in host.

#include <gtest/gtest.h>

#include "platform/host/host_application.h"
#include "plugin/hspi.h"
#include "recording_player.h"
#include "runtime/devices/device_helpers.h"
#include "support/files.h"
#include "support/host_fixture.h"
#include "support/temp_folder.h"

namespace kvo::runtime {
namespace {

// Ten recording players write to one shared call log. A test issues a device command or a button
// press, then compares the log with the calls that should have followed, in order across players.
// SetUp fills the plug-in's state by hand, and TearDown shuts the plug-in down while the members
// are still alive.
class DeviceCommandsTest : public test::HostFixture {
 protected:
  void SetUp() override {
    plugin_.RegisterCallback(Host());
    RuntimeState& state = plugin_.State();
    state.gHouseCode = "Q";
    // Playlist devices are scanned downwards from this unit, which is why the tests put them at
    // 98, 97 and 96 and leave 95 empty as a gap.
    state.gMaxDeviceUnit = 98;
    state.settings.gAutoShuffle = true;
    state.settings.PlaylistPath2 = playlists_.Path().native() + "/";
    // Slots 0 to 9: "Winamp 1" .. "Winamp 10"; slot 2 disabled.
    state.slots.gMaxPlayer = 9;
    for (int slot = 0; slot <= 9; ++slot) {
      auto player = std::make_shared<RecordingPlayer>(calls_);
      player->SetName("Winamp " + std::to_string(slot + 1));
      // Slot 2 is switched off in two places, in the player here and in the slot table below, so
      // that both agree.
      player->SetAvailable(slot != 2);
      state.slots.Put(slot, player);
      state.slots.gPlayerEnabled[slot] = slot != 2;
    }
  }
  void TearDown() override { plugin_.ShutdownIO(); }

  void SetIO(const std::string& house_code, const std::string& unit, std::int16_t command, std::int16_t value) {
    plugin_.SetIO(Variant(), house_code, unit, command, value, 0, 0);
  }
  // A playlist device, its playlist's file in the .m3u folder.
  void Device(int unit, const std::string& name, const std::string& text = {}) {
    // A name with a slash gets no file: the path built from it would lie outside the playlist
    // folder.
    if (name.find('/') == std::string::npos) test::WriteFile(playlists_.Path() / (name + ".m3u"), test::OnMusicDisk("#EXTM3U\n/music/a.mp3\n", playlists_.Path()));
    // An empty result counts as a failed assignment. A failing ASSERT leaves this helper but not
    // the test that called it.
    ASSERT_FALSE(AssignSpecificDevice(plugin_.State(), "Q" + std::to_string(unit), "Music", name, "kvoMusic").empty());
    Host().SetDeviceString("Q" + std::to_string(unit), text);
  }
  // Hands over the log and empties it, so an expectation sees just the calls made since the one
  // before.
  std::vector<std::string> Calls() { return std::exchange(calls_, {}); }
  test::TempFolder playlists_{"m3u"};
  // Builds the expected log of a call that goes to all enabled players: slot 0 gives "Winamp 1:
  // ...", slot 2 is left out, slot 9 comes last, nine entries in all.
  std::vector<std::string> Every(const std::string& call) {
    std::vector<std::string> all;
    for (int slot = 0; slot <= 9; ++slot) {
      if (slot != 2) all.push_back("Winamp " + std::to_string(slot + 1) + ": " + call);
    }
    return all;
  }

  plugin::hspi plugin_;
  std::vector<std::string> calls_;
};

TEST_F(DeviceCommandsTest, UnitsDecodeToPlayersAndActions) {
  // Slot s has its Status device at unit 2s + 3 and its Playlist Status device at 2s + 4, so units
  // 5 and 6 belong to slot 1. Volume devices sit at 20 + s, so unit 25 is slot 5. By the first
  // rule unit 20 would be slot 8's Playlist Status, but the Volume device of slot 0 takes it.
  // Status values 0, 1 and 2 stop, pause and play; on Playlist Status they set a stop count of 1,
  // 5 and 10.
  const struct {
    const char* house_code;
    const char* unit;
    std::int16_t command;
    std::int16_t value;
    std::vector<std::string> expected;
  } cases[] = {
      {"R", "3", 19, 1, {}},                         // another house code
      {"Q", "3", 17, 1, {}},                         // another command
      {"Q", "3", 19, 1, {"Winamp 1: PausePlayer"}},  // Status device of slot 0
      {"Q", "3", 19, 0, {"Winamp 1: StopPlayer"}},
      {"Q", "5", 19, 2, {"Winamp 2: PlayPlayer"}},
      {"Q", "3", 19, 3, {}},                          // no such value
      {"Q", "4", 19, 2, {"Winamp 1: StopCount 10"}},  // Playlist Status device of slot 0
      {"Q", "4", 19, 0, {"Winamp 1: StopCount 1"}},
      {"Q", "6", 19, 1, {"Winamp 2: StopCount 5"}},
      {"Q", "4", 19, 3, {}},
      {"Q", "25", 19, 40, {"Winamp 6: SetVolume 40"}},  // Volume device of slot 5
      {"Q", "20", 19, 150, {"Winamp 1: SetVolume 150"}},
      {"Q", "19", 19, 2, {"Winamp 9: PlayPlayer"}},  // 19 is slot 8's Status unit
  };
  for (const auto& c : cases) {
    SetIO(c.house_code, c.unit, c.command, c.value);
    EXPECT_EQ(Calls(), c.expected) << c.house_code << c.unit << " " << c.command << " " << c.value;
  }
  // Units 1 and 2 act on every enabled player, in slot order.
  SetIO("Q", "1", 19, 0);
  EXPECT_EQ(Calls(), Every("StopPlayer"));
  SetIO("Q", "2", 19, 1);
  EXPECT_EQ(Calls(), Every("StopCount 5"));
}

TEST_F(DeviceCommandsTest, APlaylistDevicePlaysOnTheSlotItsValueNames) {
  Device(98, "Party");
  Device(97, "Jazz", "Winamp 2");
  Device(96, "Rock", "Winamp 3");
  Device(94, "Beyond a gap", "Winamp 2");  // unit 95 has no device: the scan stops there
  // The value is a slot index, so 1 means "Winamp 2". That name goes to Q98 and is cleared from
  // Q97, which showed it before; Q96 names another player and keeps its text.
  SetIO("Q", "98", 19, 1);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Winamp 2: LoadPlaylist Party.m3u", "Winamp 2: ShufflePlaylist",
                                               "Winamp 2: PlayPlaylist"}));
  EXPECT_EQ(Host().DeviceString("Q98"), "Winamp 2");
  EXPECT_EQ(Host().DeviceString("Q97"), "");
  EXPECT_EQ(Host().DeviceString("Q96"), "Winamp 3");
  EXPECT_EQ(Host().DeviceString("Q94"), "Winamp 2");

  plugin_.State().settings.gAutoShuffle = false;
  SetIO("Q", "97", 19, 0);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Winamp 1: LoadPlaylist Jazz.m3u", "Winamp 1: PlayPlaylist"}));
}

TEST_F(DeviceCommandsTest, APlaylistDeviceRefusesBadSlotsAndNames) {
  Device(98, "Party");
  Device(97, "../../etc/passwd");
  // The highest slot is 9, so 10 is the first value out of range.
  SetIO("Q", "98", 19, 10);
  EXPECT_TRUE(Logged("kvoMusic", "Setio out of range Player=10, DC=Q98"));
  SetIO("Q", "93", 19, 0);  // no such device
  EXPECT_TRUE(Logged("kvoMusic", "Setio out of range Player=0, DC=Q93"));
  SetIO("Q", "98", 19, 2);  // slot 2 is disabled
  EXPECT_TRUE(Logged("kvoMusic", "Player 2 is no longer available"));
  // The name is refused when the device is used, not when it is assigned: the Device call above
  // succeeded with it.
  SetIO("Q", "97", 19, 0);
  EXPECT_TRUE(Logged("kvoMusic", "Playlist name refused=../../etc/passwd"));
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(Host().DeviceString("Q97"), "");
}

TEST_F(DeviceCommandsTest, ButtonsMatchAWholePlayerName) {
  plugin_.ButtonPress(Variant("Winamp 1 Skip 10"));
  EXPECT_EQ(Calls(), std::vector<std::string>{"Winamp 1: StopCount 10"});
  // This text also begins with "Winamp 1", so a plain prefix match would stop the wrong player.
  plugin_.ButtonPress(Variant("Winamp 10 Stop"));
  EXPECT_EQ(Calls(), std::vector<std::string>{"Winamp 10: StopPlayer"});
  plugin_.ButtonPress(Variant("Winamp 3 Play 1"));  // a disabled player's own button still works
  EXPECT_EQ(Calls(), std::vector<std::string>{"Winamp 3: StopCount 1"});
  plugin_.ButtonPress(Variant("All Players Pause"));
  EXPECT_EQ(Calls(), Every("PausePlayer"));
  plugin_.ButtonPress(Variant("All Playlists Play 5"));
  EXPECT_EQ(Calls(), Every("StopCount 5"));

  plugin_.ButtonPress(Variant("Winamp 1 Rewind"));
  // The log shows the button's text in lower case but the player's name as it was set.
  EXPECT_TRUE(Logged("kvoMusic", "Button winamp 1 rewind for Player Winamp 1 not recognized"));
  plugin_.ButtonPress(Variant("Winamp 11 Stop"));
  plugin_.ButtonPress(Variant("Winamp 1x Stop"));
  EXPECT_TRUE(Logged("kvoMusic", "Button Press not recognized=Winamp 11 Stop"));
  EXPECT_TRUE(Logged("kvoMusic", "Button Press not recognized=Winamp 1x Stop"));
  EXPECT_TRUE(Calls().empty());
}

TEST_F(DeviceCommandsTest, APlaylistButtonPlaysItAndNamesThePlayerOnItsDevice) {
  Device(98, "Party", "Winamp 2");
  Device(97, "Jazz", "Winamp 2");
  plugin_.ButtonPress(Variant("Party @ Winamp 2"));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Winamp 2: LoadPlaylist Party.m3u", "Winamp 2: ShufflePlaylist",
                                               "Winamp 2: PlayPlaylist"}));
  EXPECT_EQ(Host().DeviceString("Q98"), "Winamp 2");
  EXPECT_EQ(Host().DeviceString("Q97"), "Winamp 2");  // a button leaves the other devices alone

  // The blanks at both ends are dropped before the player is looked up, as the logged name shows.
  plugin_.ButtonPress(Variant(" Jazz @ Nobody "));
  EXPECT_TRUE(Logged("kvoMusic", "Button Press Player not recognized=Nobody"));
  plugin_.ButtonPress(Variant("a/../../b @ Winamp 1"));
  EXPECT_TRUE(Logged("kvoMusic", "Playlist name refused=a/../../b"));
  EXPECT_TRUE(Calls().empty());
}

TEST_F(DeviceCommandsTest, ASlotWithoutPlayerIsLoggedNotThrown) {
  plugin_.State().slots.gPlayers[4].reset();
  plugin_.SetIOPlayer(4, 1);
  plugin_.SetIOPlaylist(4, 1);
  plugin_.SetIOVolume(4, 1);
  // Unit 11 is slot 4's Status device (2 * 4 + 3), so this command reaches the emptied slot by way
  // of the unit decoding.
  SetIO("Q", "11", 19, 2);
  const auto logged = [&](const std::string& prefix) {
    for (const auto& line : LogLines()) {
      // A match at position 0 makes this a prefix test; the rest of the logged line is left open.
      if (line.rfind("kvoMusic\t" + prefix, 0) == 0) return true;
    }
    return false;
  };
  EXPECT_TRUE(logged("SetIOPlayer"));
  EXPECT_TRUE(logged("SetIOPlaylist"));
  EXPECT_TRUE(logged("SetIOVolume"));
  // The blank after the name matters: without it a SetIOPlayer line would satisfy this check too.
  EXPECT_TRUE(logged("SetIO "));
}

}  // namespace
}  // namespace kvo::runtime
