/*
 * Drives the plug-in object the way its host does: registration, start-up, shutdown, player calls
 * by name, menu choices, playlist devices and user scripts. Each test has a fresh plugin_ beside
 * the fixture's Host(), and results are read back through State(), the host's log lines or its
 * device list. Settings and script files have to be written before the RegisterCallback or InitIO
 * call that reads them. Several tests also write State() directly, to arrange player slots without
 * going through start-up.
 */
#include "plugin/hspi.h"

#include "common/vb.h"
#include "platform/db/database.h"
#include "players/player_registry.h"
#include "players/player_services.h"
#include "runtime/comm_and_timer.h"
#include "runtime/devices/device_layout.h"
#include "support/files.h"
#include "support/host_fixture.h"

namespace kvo::plugin {

using namespace runtime;
namespace {

class HspiTest : public test::HostFixture {
 protected:
  hspi plugin_;
};

TEST_F(HspiTest, RegistrationLogsTheVersionAndRegistersFourMenus) {
  plugin_.RegisterCallback(Host());
  EXPECT_TRUE(Logged("kvoMusic", "Version 1.11.58 Registered with Homeseer"));
  std::vector<std::string> texts;
  for (const auto& entry : Host().Menus()) {
    EXPECT_EQ(entry.plugin, "kvoMusic");
    texts.push_back(entry.text);
  }
  // Comparing whole vectors fixes the order and the number of the menus as well as their texts.
  EXPECT_EQ(texts, (std::vector<std::string>{"Setup and Tools", "Now Playing", "Playlist Picker", "Help"}));
  EXPECT_TRUE(plugin_.State().gIsHS2);  // the stand-in's default version is 2.0.0.0
}

TEST_F(HspiTest, ShowInMenuOffRegistersNothingButStillLogs) {
  // Both values must be stored before RegisterCallback, which acts on them: "0" leaves the menu
  // list empty, and host version 1.7.44 leaves gIsHS2 false.
  SetSetting("ShowInMenu", "0");
  Host().SaveINISetting("Settings", "Version", "1.7.44", "settings.ini");
  plugin_.RegisterCallback(Host());
  EXPECT_TRUE(Host().Menus().empty());
  EXPECT_TRUE(Logged("kvoMusic", "Version 1.11.58 Registered with Homeseer"));
  EXPECT_FALSE(plugin_.State().gIsHS2);
}

TEST_F(HspiTest, StartUpRunsOnceAndStartsTheTimerWindow) {
  SetSetting("debugMode", "1");
  plugin_.RegisterCallback(Host());
  EXPECT_EQ(plugin_.InitIO(0), "");
  // A reference, so the checks after the second InitIO see the live state and not a copy taken
  // after the first.
  RuntimeState& state = plugin_.State();
  EXPECT_TRUE(state.gIOInitialized);
  EXPECT_TRUE(state.settings.gDebugMode);
  EXPECT_EQ(state.settings.gAppPath, home_.string());
  EXPECT_EQ(state.gMaxDeviceUnit, 98);
  // An assertion that stops the test, because the next two lines dereference this pointer.
  ASSERT_TRUE(state.comm_and_timer);
  EXPECT_EQ(state.comm_and_timer->Timer2().Interval().count(), 2500);
  EXPECT_TRUE(state.comm_and_timer->Timer1().Enabled());

  // Changing the stored value between the calls is what would expose a second start-up: it would
  // turn gDebugMode off.
  SetSetting("debugMode", "0");
  EXPECT_EQ(plugin_.InitIO(0), "");
  EXPECT_TRUE(state.settings.gDebugMode);  // not read again
}

TEST_F(HspiTest, InitIOWithoutRegistrationFailsQuietly) {
  EXPECT_EQ(plugin_.InitIO(0), "");
  // gIOInitialized alone does not prove a full start-up: with no host it is set although no timer
  // window exists. ShutdownIO must then cope with that half-started state.
  EXPECT_TRUE(plugin_.State().gIOInitialized);
  EXPECT_FALSE(plugin_.State().comm_and_timer);
  plugin_.ShutdownIO();
}

TEST_F(HspiTest, InitX10BeforeInitIOKeepsTheStartUpFromRunning) {
  SetSetting("debugMode", "1");
  plugin_.RegisterCallback(Host());
  EXPECT_EQ(plugin_.InitX10(0), "");
  EXPECT_EQ(plugin_.InitIR(0), "");
  // The repeat checks that a second InitIR gives the same empty answer as the first.
  EXPECT_EQ(plugin_.InitIR(0), "");
  plugin_.InitIO(0);
  // The stored "1" was never read, so gDebugMode is still false, although the flag and the timer
  // window below are in place.
  EXPECT_FALSE(plugin_.State().settings.gDebugMode);
  EXPECT_TRUE(plugin_.State().gIOInitialized);
  EXPECT_TRUE(plugin_.State().comm_and_timer);
}

TEST_F(HspiTest, ShutdownWritesTheDebugLineAndReleasesTheHost) {
  SetSetting("debugMode", "1");
  plugin_.RegisterCallback(Host());
  plugin_.InitIO(0);
  // Both maps get an entry first, so finding them empty later shows that ShutdownIO cleared them.
  plugin_.State().web.gClientPlayers["10.0.0.5"] = 1;
  plugin_.State().web.gAspWaitList["held"] = [] {};
  plugin_.ShutdownIO();
  EXPECT_TRUE(Logged("kvoMusic Debug", "Shutdown IO Unloading Remote Servers"));
  EXPECT_FALSE(plugin_.State().host.HasHost());
  EXPECT_TRUE(plugin_.State().web.gClientPlayers.empty());
  EXPECT_TRUE(plugin_.State().web.gAspWaitList.empty());
  EXPECT_FALSE(plugin_.State().comm_and_timer);
  plugin_.ShutdownIO();  // a second shutdown finds nothing to release
}

TEST_F(HspiTest, BridgeRefusesSlotsWithThePartsMessages) {
  plugin_.RegisterCallback(Host());
  plugin_.GetProperty(Variant(std::int32_t{1}), Variant("Name"));  // before the settings are read
  EXPECT_TRUE(Logged("kvoMusic", "Get Property:  ID 1 is not in range 0 and 0"));
  RuntimeState& state = plugin_.State();
  // The upper bound is inclusive: with 1 here, IDs 0 and 1 are in range. Only slot 0 is filled and
  // enabled, so ID 1 passes the range check and is refused as not enabled, while 3, 9 and -1 fail
  // on range.
  state.slots.gMaxPlayer = 1;
  state.slots.Put(0, PlayerType::Winamp);
  state.slots.gPlayerEnabled[0] = true;

  EXPECT_TRUE(plugin_.GetProperty(Variant(std::int32_t{3}), Variant("Name")).IsEmpty());
  EXPECT_TRUE(Logged("kvoMusic", "Get Property:  ID 3 is not in range 0 and 1"));
  // An ID that is not a number is also refused as out of range, but GetProperty words it "Player
  // ID x" where a number gives "ID 3" after two spaces. Both spellings are matched literally.
  plugin_.GetProperty(Variant("x"), Variant("Name"));
  EXPECT_TRUE(Logged("kvoMusic", "Get Property: Player ID x is not in range 0 and 1"));
  plugin_.GetMethod(Variant(std::int32_t{1}), Variant("GetPlayerStatus"));
  EXPECT_TRUE(Logged("kvoMusic", "Get Method: Player ID 1 is not enabled on Setup page"));
  plugin_.SetMethod(Variant(std::int32_t{-1}), Variant("PlayPlayer"));
  EXPECT_TRUE(Logged("kvoMusic", "Set Method: Player ID -1 is not in range 0 and 1"));
  plugin_.SetProperty(Variant(std::int32_t{9}), Variant("Name"), Variant("x"));
  EXPECT_TRUE(Logged("kvoMusic", "Set Property: Player ID 9 is not in range 0 and 1"));
}

TEST_F(HspiTest, BridgeCallsMembersByNameWithTheirConversions) {
  plugin_.RegisterCallback(Host());
  RuntimeState& state = plugin_.State();
  state.slots.gMaxPlayer = 0;
  state.slots.Put(0, PlayerType::Winamp);
  state.slots.gPlayerEnabled[0] = true;

  // The text "5" reaches StopCount as the number 5. In the next call the number 7 reaches Name as
  // the text "7", and "name" finds the same member as "Name".
  plugin_.SetProperty(Variant(std::int32_t{0}), Variant("StopCount"), Variant("5"));
  EXPECT_EQ(state.slots.gPlayers[0]->StopCount(), 5);
  // Rounding 0.5 up would give slot 1, outside the range 0 to 0, and the name would not change.
  plugin_.SetProperty(Variant(0.5), Variant("name"), Variant(std::int32_t{7}));  // 0.5 rounds to slot 0
  EXPECT_EQ(plugin_.GetProperty(Variant(std::int32_t{0}), Variant("Name")), Variant("7"));

  // A member the Winamp player lacks is logged under the bridge member's name.
  plugin_.SetMethod(Variant(std::int32_t{0}), Variant("ExplodeAlbum"));
  bool logged = false;
  // rfind with position 0 matches only at the start of the line, so the error text that follows is
  // left open.
  for (const auto& line : LogLines()) logged |= line.rfind("kvoMusic\t SetMethod Line 0 ", 0) == 0;
  EXPECT_TRUE(logged);
}

TEST_F(HspiTest, MenuChoicesWithoutAHostObjectFailQuietly) {
  // Before registration and after shutdown there is no host object: the
  // choice fails in its trap (nothing can be logged) and nothing crashes.
  for (const char* menu : {"Help", "Now Playing", "Playlist Picker", "Setup and Tools"}) {
    EXPECT_TRUE(plugin_.SelectMenu(Variant(menu)).IsEmpty()) << menu;
  }
  plugin_.RegisterCallback(Host());
  // Shutdown drops the host again, so this choice meets the same missing host from a plug-in that
  // once had one.
  plugin_.ShutdownIO();
  EXPECT_TRUE(plugin_.SelectMenu(Variant("Help")).IsEmpty());
}

TEST_F(HspiTest, MenuChoicesCompareExactly) {
  plugin_.RegisterCallback(Host());
  plugin_.SelectMenu(Variant("setup and tools"));
  plugin_.SelectMenu(Variant("Playlist Picker"));  // no picker pages: nothing opens, nothing logged
  for (const auto& line : LogLines()) EXPECT_EQ(line.find("SelectMenu"), std::string::npos) << line;
}

TEST_F(HspiTest, PlaylistDevicesComeFromTheLibraryDatabase) {
  // These settings give the plug-in one Winamp player, and InitIO has to find them already stored.
  SetSetting("PlayerCountWinamp", "1");
  SetSetting("Winamp1", "1");
  plugin_.RegisterCallback(Host());
  plugin_.InitIO(0);
  RuntimeState& state = plugin_.State();
  {
    // The path comes from the state, so InitIO must run first. The block ends this connection
    // before BuildPlaylistDevices runs.
    db::Database database = db::Database::Open(state.settings.gLibraryDatabase);
    // The two rows have opposite flags: Device 1 makes Rock.m3u a host device, while Browser 1
    // with Device 0 does not make Jazz.m3u one.
    database.ExecuteCommand("INSERT INTO Playlists (Filename, Device, Browser) VALUES (?, 1, 0)", "Rock.m3u");
    database.ExecuteCommand("INSERT INTO Playlists (Filename, Device, Browser) VALUES (?, 0, 1)", "Jazz.m3u");
  }
  state.gHouseCode = "M";  // the setup window gives the plug-in its house code
  BuildPlaylistDevices(state);
  bool rock = false;
  bool jazz = false;
  for (const auto& device : Host().GetDeviceList()) {
    rock |= ToText(device->Get("Name")) == "Rock.m3u";
    jazz |= ToText(device->Get("Name")) == "Jazz.m3u";
  }
  EXPECT_TRUE(rock);
  EXPECT_FALSE(jazz);
}

// The scripts' "cv" is the plug-in itself: any member of the host interface,
// with or without the object's name, properties read and written.
TEST_F(HspiTest, TheUserScriptCallsAnyMemberOfThePlugin) {
  test::WriteFile(home_ / "Scripts" / "kvoMusic" / "kvoMusicPlayer.txt",
                  "function Init(list)\n"
                  "  cv.link(\"from the script\")\n"
                  "  hs.writelog(\"probe\", cv.Capabilities() .. \"|\" .. cv.Name() .. \"|\" .. cv.LINK() .. \"|\" ..\n"
                  "    tostring(cv.HasOptions()) .. \"|\" .. MaxKeys() .. \"|\" .. cv.InitIR(0) .. \"|\" .. IRPortType())\n"
                  "  cv.SetIOPlayer(0, 1)\n"
                  "  cv:SetIOVolume(0, 40)\n"
                  "end\n");
  SetSetting("ScriptEnable", "1");
  plugin_.RegisterCallback(Host());
  plugin_.InitIO(0);
  // The fields follow the script's order, and the two adjacent bars enclose InitIR's empty answer.
  // link written with an argument is read back through LINK without one, and MaxKeys and
  // IRPortType are reached without "cv".
  EXPECT_TRUE(Logged("probe", "4|kvoMusic|from the script|true|25||1"));
  EXPECT_EQ(plugin_.link(), "from the script");
  EXPECT_TRUE(plugin_.State().gIRInitialized);
  // SetIOPlayer and SetIOVolume run after the probe line is written, so a failure in them would
  // show only here.
  EXPECT_FALSE(LoggedStarting("kvoMusic", "Script Run Error"));
}

// The user script creates stopwatches of its own; each keeps its own figures.
TEST_F(HspiTest, TheUserScriptCreatesStopwatches) {
  test::WriteFile(home_ / "Scripts" / "kvoMusic" / "kvoMusicPlayer.txt",
                  "function Init(list)\n"
                  "  local a, b = StopWatch(), StopWatch()\n"
                  "  a:StartTime()\n"
                  "  a.StopTime()\n"
                  "  a:StopTime()\n"
                  "  hs.writelog(\"probe\", a.Count() .. \"|\" .. b:count() .. \"|\" .. b.Report())\n"
                  "  a, b = nil, nil\n"
                  "  collectgarbage()\n"
                  "end\n");
  SetSetting("ScriptEnable", "1");
  plugin_.RegisterCallback(Host());
  plugin_.InitIO(0);
  // Stopwatch a counts its two StopTime calls, made once with a dot and once with a colon, though
  // it was started once; b stays at 0. Dropping both and collecting garbage comes after this line,
  // so the check below covers it.
  EXPECT_TRUE(Logged("probe", "2|0|Count=0, Last=0, Avg=0, Max=0, Min=0"));
  EXPECT_FALSE(LoggedStarting("kvoMusic", "Script Run Error"));
}

}  // namespace
}  // namespace kvo::plugin
