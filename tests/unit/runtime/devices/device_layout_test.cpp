/*
 * Checks the layout of the plug-in's devices: the button and value texts, the unit each player
 * slot uses, and the builds that bring the host's table in line with players and playlists.
 * BuildPlayerDevices fills the low units from state_.slots, and BuildPlaylistDevices works from
 * unit 50 up, with rows passed in or read from the library database. Both need a house code and
 * can be run again over devices that already exist. The tests therefore often build, change the
 * state, build once more and compare the table.
 */
#include "runtime/devices/device_layout.h"

#include <stdexcept>

#include "device_fixture.h"
#include "platform/db/database.h"
#include "platform/host/host_tables.h"

namespace kvo::runtime {
namespace {

using LayoutHosts = BothHosts;
using ValueNames = std::vector<std::pair<std::string, double>>;

// Separators of the host texts: kOne stands between entries, kTwo between the two parts of one
// entry.
const std::string kOne(1, '\x01');
const std::string kTwo(1, '\x02');

TEST(DeviceTexts, ButtonsAndValueNamesOfAnyPlayer) {
  EXPECT_EQ(ButtonsText("All Players", {"Stop", "Pause", "Play"}),
            "kvoMusic" + kTwo + "All Players Stop" + kOne + "kvoMusic" + kTwo + "All Players Pause" + kOne +
                "kvoMusic" + kTwo + "All Players Play");
  // Here the label comes first and its value second, counted from 0 in the order given.
  EXPECT_EQ(ActionValueNamesText("All Players", {"Stop", "Pause", "Play"}),
            "All Players Stop" + kTwo + "0" + kOne + "All Players Pause" + kTwo + "1" + kOne + "All Players Play" +
                kTwo + "2");
  EXPECT_EQ(ButtonsText("x", {}), "");
}

// The units follow from the slot: Status is 3 + 2 * slot, Playlist Status 4 + 2 * slot, Volume 20
// + slot and Playlist 30 + slot. The ranges run into each other for higher slots: slot 8's
// Playlist Status would be 4 + 16 = 20, which is slot 0's Volume. The lower slot keeps such a
// unit. Playlist units end at 49, as 50 and up belong to the playlist devices.
TEST(DeviceTexts, UnitsOfTheSlots) {
  struct Case {
    int slot;
    PlayerDevice kind;
    int unit;
    bool owned;
  };
  const Case cases[] = {
      {0, PlayerDevice::Status, 3, true},
      {0, PlayerDevice::PlaylistStatus, 4, true},
      {0, PlayerDevice::Volume, 20, true},
      {0, PlayerDevice::Playlist, 30, true},
      {7, PlayerDevice::Status, 17, true},
      {7, PlayerDevice::PlaylistStatus, 18, true},
      {7, PlayerDevice::Volume, 27, true},
      {7, PlayerDevice::Playlist, 37, true},
      {8, PlayerDevice::Status, 19, true},
      {8, PlayerDevice::PlaylistStatus, 20, false},
      {8, PlayerDevice::Volume, 28, true},
      {9, PlayerDevice::Status, 21, false},
      {10, PlayerDevice::Volume, 30, false},
      {10, PlayerDevice::Playlist, 40, true},
      {11, PlayerDevice::Playlist, 41, true},
      {16, PlayerDevice::PlaylistStatus, 36, false},
      {20, PlayerDevice::Playlist, 50, false},
      {19, PlayerDevice::Playlist, 49, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlayerDeviceUnit(c.slot, c.kind), c.unit) << c.slot;
    EXPECT_EQ(SlotOwnsUnit(c.slot, c.kind), c.owned) << c.slot << " unit " << c.unit;
  }
}

TEST_P(LayoutHosts, PlayerDevicesOfAvailablePlayers) {
  AddPlayer(0, "Alpha");
  AddPlayer(1, "Beta");
  BuildPlayerDevices(state_);
  EXPECT_EQ(Field("M1", "Name"), "Any Player");
  EXPECT_EQ(Field("M1", "Buttons"), ButtonsText("All Players", {"Stop", "Pause", "Play"}));
  EXPECT_EQ(Device("M1")->value_names,
            (ValueNames{{"All Players Stop", 0}, {"All Players Pause", 1}, {"All Players Play", 2}}));
  EXPECT_EQ(Field("M2", "Name"), "Any Playlist");
  EXPECT_EQ(Device("M2")->value_names,
            (ValueNames{{"All Playlists Play 1", 0}, {"All Playlists Play 5", 1}, {"All Playlists Skip 10", 2}}));
  const std::pair<const char*, const char*> named[] = {
      {"M3", "Alpha Status"},
      {"M4", "Alpha Playlist Status"},
      {"M20", "Alpha Volume"},
      {"M30", "Alpha Playlist"},
      {"M5", "Beta Status"},
      {"M6", "Beta Playlist Status"},
      {"M21", "Beta Volume"},
      {"M31", "Beta Playlist"},
  };
  for (const auto& [code, name] : named) {
    EXPECT_EQ(Field(code, "Name"), name) << code;
    EXPECT_EQ(Field(code, "location"), "Music") << code;
    EXPECT_EQ(Field(code, "interface"), "kvoMusic") << code;
  }
  EXPECT_EQ(Field("M5", "Buttons"), "kvoMusic" + kTwo + "Beta Stop" + kOne + "kvoMusic" + kTwo + "Beta Pause" + kOne +
                                        "kvoMusic" + kTwo + "Beta Play");
  EXPECT_EQ(Device("M6")->value_names, (ValueNames{{"Beta Play 1", 0}, {"Beta Play 5", 1}, {"Beta Skip 10", 2}}));
  // Volume devices carry no buttons.
  EXPECT_EQ(Field("M21", "Buttons"), "");
  // Two devices for any player and any playlist, plus four for each of the two players.
  EXPECT_EQ(Host().DeviceCount(), 10);
}

TEST_P(LayoutHosts, ARebuildKeepsNamesAndFollowsAvailability) {
  TestPlayer& alpha = AddPlayer(0, "Alpha");
  TestPlayer& beta = AddPlayer(1, "Beta");
  BuildPlayerDevices(state_);
  // A device keeps the name it was made with, while its button texts follow the player's current
  // name.
  alpha.SetName("Renamed");
  // An unavailable player loses its Status and Playlist Status devices; Volume and Playlist stay
  // in the table.
  beta.SetAvailable(false);
  BuildPlayerDevices(state_);
  EXPECT_EQ(Field("M3", "Name"), "Alpha Status");
  EXPECT_EQ(Field("M3", "Buttons"), ButtonsText("Renamed", {"Stop", "Pause", "Play"}));
  EXPECT_EQ(Device("M5"), nullptr);
  EXPECT_EQ(Device("M6"), nullptr);
  EXPECT_EQ(Field("M21", "Name"), "Beta Volume");
  EXPECT_EQ(Field("M31", "Name"), "Beta Playlist");
}

TEST_P(LayoutHosts, NoHouseCodeNoDevices) {
  AddPlayer(0, "Alpha");
  MakeDevice("M98", "Rock.m3u");
  // Without a house code no device code can be formed, so the builds must neither add devices nor
  // touch the buttons of M98.
  state_.gHouseCode.clear();
  BuildPlayerDevices(state_);
  BuildPlaylistDevices(state_, {{"M98", "Rock.m3u"}});
  EXPECT_EQ(PlaylistDeviceCode(state_, "Music", "Jazz.m3u"), "");
  EXPECT_EQ(Host().DeviceCount(), 1);
  EXPECT_EQ(Field("M98", "Buttons"), "");
}

TEST_P(LayoutHosts, AMissingPlayerObjectLeavesItsSlotAlone) {
  AddPlayer(0, "Alpha");
  AddPlayer(1, "Beta");
  MakeDevice("M5", "Old Status");
  // gMaxPlayer still covers slot 1, so the build meets the empty pointer. It logs this and goes
  // on; M5 is not deleted as it would be for an unavailable player, and slot 0 still gets its
  // devices.
  state_.slots.gPlayers[1].reset();
  BuildPlayerDevices(state_);
  EXPECT_EQ(Field("M5", "Name"), "Old Status");
  EXPECT_EQ(Device("M6"), nullptr);
  EXPECT_NE(Device("M3"), nullptr);
  EXPECT_TRUE(Logged("BuildPlayerDevices"));
}

TEST_P(LayoutHosts, HigherSlotsNeverTakeAUnitOfALowerSlot) {
  // Slot 8 is the lowest slot with a clash, at unit 20 alone; its other three units are its own.
  for (int slot = 0; slot <= 8; ++slot) AddPlayer(slot, "P" + std::to_string(slot));
  BuildPlayerDevices(state_);
  EXPECT_EQ(Field("M19", "Name"), "P8 Status");
  EXPECT_EQ(Field("M28", "Name"), "P8 Volume");
  EXPECT_EQ(Field("M38", "Name"), "P8 Playlist");
  // Unit 20 stays slot 0's Volume device, without slot 8's buttons.
  EXPECT_EQ(Field("M20", "Name"), "P0 Volume");
  EXPECT_EQ(Field("M20", "Buttons"), "");
  EXPECT_TRUE(Device("M20")->value_names.empty());
  EXPECT_TRUE(Logged("BuildPlayerDevices slot 8 has no device at unit 20"));
  // An unavailable slot 8 does not delete slot 0's device either, and is
  // not logged.
  state_.slots.gPlayers[8]->SetAvailable(false);
  BuildPlayerDevices(state_);
  EXPECT_EQ(Device("M19"), nullptr);
  EXPECT_EQ(Field("M20", "Name"), "P0 Volume");
  // Counts over both builds: the first logs the one refusal, and the second must add none. Each
  // bool adds 0 or 1.
  int refusals = 0;
  for (const std::string& message : Messages("kvoMusic")) refusals += message.starts_with("BuildPlayerDevices slot");
  EXPECT_EQ(refusals, 1);
}

TEST_P(LayoutHosts, PlaylistDevicesCarryTheEnabledPlayers) {
  AddPlayer(0, "Alpha");
  AddPlayer(1, "Beta", false);
  AddPlayer(2, "Gamma");
  // The value is the slot number, not the place in the list: Beta is disabled and left out, yet
  // Gamma keeps 2.
  EXPECT_EQ(DefinePlaylistDeviceValues(state_), "Alpha" + kTwo + "0" + kOne + "Gamma" + kTwo + "2");
  EXPECT_EQ(UpdatePlaylistButton(state_, "Rock.m3u"),
            "kvoMusic" + kTwo + "Rock.m3u @ Alpha" + kOne + "kvoMusic" + kTwo + "Rock.m3u @ Gamma");

  MakeDevice("M98", "Rock.m3u");
  MakeDevice("M90", "Jazz.m3u");  // found again by location and name
  // Three ways to a device: M98 is found by its stored code, Jazz.m3u by location and name at M90
  // because no M12 exists, and Blues.m3u has no code and gets a new device. M98 is taken by then,
  // so that one lands on M97.
  BuildPlaylistDevices(state_, {{"M98", "Rock.m3u"}, {"M12", "Jazz.m3u"}, {"", "Blues.m3u"}});
  EXPECT_EQ(Device("M98")->value_names, (ValueNames{{"Alpha", 0}, {"Gamma", 2}}));
  EXPECT_EQ(Field("M98", "Buttons"), UpdatePlaylistButton(state_, "Rock.m3u"));
  EXPECT_EQ(Field("M90", "Buttons"), UpdatePlaylistButton(state_, "Jazz.m3u"));
  EXPECT_EQ(Device("M12"), nullptr);
  // A playlist without a device gets the highest free unit.
  EXPECT_EQ(Field("M97", "Name"), "Blues.m3u");
  EXPECT_EQ(Field("M97", "Buttons"), UpdatePlaylistButton(state_, "Blues.m3u"));
  // A stored unit below 50 gets neither values nor buttons.
  MakeDevice("M49", "Low.m3u");
  // Unit 49 is still in the range of the player devices, so the row is passed over although the
  // device exists.
  BuildPlaylistDevices(state_, {{"M49", "Low.m3u"}});
  EXPECT_EQ(Field("M49", "Buttons"), "");
  EXPECT_TRUE(Device("M49")->value_names.empty());
}

TEST_P(LayoutHosts, PlaylistDevicesAboveTheTopUnitAreSkipped) {
  Host().SaveINISetting("Settings", "Version", "1.6.100", "settings.ini");
  // Set together with the version, because the search for a free unit goes by the version text and
  // would otherwise disagree with this limit.
  state_.gMaxDeviceUnit = 63;
  AddPlayer(0, "Alpha");
  MakeDevice("M70", "High.m3u");
  BuildPlaylistDevices(state_, {{"M70", "High.m3u"}, {"M63", "Top.m3u"}});
  EXPECT_EQ(Field("M70", "Buttons"), "");
  // The top unit itself is allowed. M63 has no device before the build, and 63 is also the highest
  // free unit on this version.
  EXPECT_EQ(Field("M63", "Name"), "Top.m3u");
  EXPECT_EQ(Field("M63", "Buttons"), "kvoMusic" + kTwo + "Top.m3u @ Alpha");
}

TEST_P(LayoutHosts, PlaylistRowsComeThroughTheSource) {
  AddPlayer(0, "Alpha");
  BuildPlaylistDevices(state_);  // no library database: nothing
  EXPECT_EQ(Host().DeviceCount(), 0);
  // The folder does not exist, so the library cannot be opened; the build has to log that and
  // leave the table empty.
  state_.settings.gLibraryDatabase = (home_ / "missing" / "library.db").string();
  BuildPlaylistDevices(state_);
  EXPECT_TRUE(Logged("BuildPlaylistDevices"));
  EXPECT_EQ(Host().DeviceCount(), 0);
  state_.settings.gLibraryDatabase = (home_ / "library.db").string();
  {
    // Created in a block of its own, so that this connection is out of scope before the build
    // reads the file.
    db::Database library = db::Database::Open(state_.settings.gLibraryDatabase, db::OpenMode::kCreate);
    library.ExecuteCommand("CREATE TABLE Playlists (ID INTEGER PRIMARY KEY, DeviceCode TEXT, Filename TEXT, Device INTEGER)");
    library.ExecuteCommand("INSERT INTO Playlists (DeviceCode, Filename, Device) VALUES ('M60', 'Pop.m3u', 1)");
    library.ExecuteCommand("INSERT INTO Playlists (DeviceCode, Filename, Device) VALUES ('M61', 'Jazz.m3u', 0)");
  }
  BuildPlaylistDevices(state_);
  // The row stores M60, but no such device exists. The playlist gets the highest free unit and not
  // the stored code.
  EXPECT_EQ(Field("M98", "Name"), "Pop.m3u");
}

// Runs the LayoutHosts tests on both generations; the DeviceTexts tests need no host and run once.
INSTANTIATE_TEST_SUITE_P(Generations, LayoutHosts, ::testing::Bool(), HostName);

}  // namespace
}  // namespace kvo::runtime
