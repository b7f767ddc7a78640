// The CDJ player in the plug-in, driving the jukebox stand-in as a real
// process over the Slink-e socket: the start-up queue, playlists of the
// library, transport, search, the poll onto the host devices, the role
// devices and the spoken announcement, host text commands, and exit.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "common/text.h"
#include "common/vb.h"
#include "jukebox_library_files.h"
#include "platform/host/local_host.h"
#include "platform/winmsg/winmsg.h"
#include "players/cdj/jukebox_link.h"
#include "players/player.h"
#include "runtime/comm_and_timer.h"
#include "runtime/runtime_player_context.h"
#include "support/eventually.h"
#include "support/plugin_fixture.h"
#include "support/temp_folder.h"

namespace kvo::runtime {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> Fields(const Variant& record) { return Split(ToText(record), std::string_view("\0", 1)); }
std::vector<std::string> Fields(const PlaylistStatus& record) { return Fields(record.ToVariant()); }

class CDJPlayerTest : public test::PluginFixture {
 protected:
  void SetUp() override {
    ::setenv("KVO_WINDOWS_DIR", (folder_ / "windows").c_str(), 1);
    ::setenv("KVO_HOME", home_.c_str(), 1);  // as kvohost sets it for the programs it starts
    ::setenv("KVO_JUKEBOX_SPEED", "4", 1);
    desktop_.emplace(folder_ / "windows");
    library_ = test::MakeJukeboxLibrary(folder_, home_);
    // Installed as the jukebox program is.
    std::filesystem::create_directories(folder_ / "cdj");
    std::filesystem::create_symlink(std::filesystem::path(KVO_BIN_DIR) / "jukebox-standin", Exe());
    SetSettings({{"PlayerCountCDJ", "1"},
                 {"CDJ", "1"},
                 {"CDJExe", Exe().native()},
                 {"Vazodo_CDJ_DB", "default"},
                 {"PopulateTTFDevices", "1"},
                 {"HomeseerTTFCommands", "1"}});
    test::MakeAnyPlayerDevice(Host());
    StartPlugin(Timers::kRunning);
    // The test polls by hand; the jukebox's start-up timer stays the plug-in's.
    State().comm_and_timer->Timer1().SetEnabled(false);
    State().comm_and_timer->Timer2().SetEnabled(false);
    ASSERT_TRUE(State().slots.gPlayers[0]);
  }

  void TearDown() override {
    PluginFixture::TearDown();
    for (const winmsg::Hwnd window : desktop_->Windows()) desktop_->PostMessage(window, winmsg::kWmClose, 0, 0);
    test::Eventually([&] { return desktop_->Windows().empty(); }, 2s, 20ms);
    host_.reset();
    for (const char* variable : {"KVO_WINDOWS_DIR", "KVO_HOME", "KVO_JUKEBOX_SPEED"}) ::unsetenv(variable);
  }

  std::filesystem::path Exe() const { return folder_ / "cdj" / "cdj.exe"; }
  Player& CDJ() { return *State().slots.gPlayers[0]; }
  cdj::JukeboxLink& Link() { return State().PlayerContextOf().Jukebox(); }
  std::string DeviceString(const std::string& code) { return Host().DeviceString(code); }
  bool StatusIs(const std::string& word) {
    return RunUntil([&] { return CDJ().GetPlayerStatus() == word; });
  }
  // The jukebox answered every question about the playlist: the record is whole.
  bool PlaylistRead(std::size_t items) {
    return RunUntil([&] { return Fields(CDJ().GetPlaylistStatus()).size() == 13 + 5 * items + 1; });
  }

  test::TempFolder temp_{"cdj"};
  std::filesystem::path folder_ = temp_.Path();
  std::optional<winmsg::Desktop> desktop_;
  test::JukeboxLibraryFiles library_;
};

TEST_F(CDJPlayerTest, APlaylistLoadedBeforeTheJukeboxRunsIsQueuedUntilItsStartup) {
  EXPECT_EQ(CDJ().Name(), "CDJ");
  EXPECT_TRUE(State().gSlinkeInitialized);                                   // set up by the timer window with HomeseerTTFCommands on
  EXPECT_EQ(State().settings.gLibraryDatabase, library_.database.native());  // the jukebox's options

  CDJ().LoadPlaylist("Party.pla");
  // Until the jukebox reports its start-up, the commands wait in order.
  const auto& queue = Link().gSlinkeQueue();
  ASSERT_EQ(queue.size(), 3u);
  EXPECT_EQ(queue[0].Data, "cdj:playlist_stop");
  EXPECT_EQ(queue[1].Data, "cdj:playlist_clear");
  EXPECT_EQ(queue[2].Data, "cdj:playlist_load[Party.pla]");
  EXPECT_TRUE(State().comm_and_timer->CDJLoadTimeout().Enabled());

  ASSERT_TRUE(PlaylistRead(3));
  EXPECT_TRUE(Link().gSlinkeQueue().empty());
  EXPECT_FALSE(State().comm_and_timer->CDJLoadTimeout().Enabled());
  EXPECT_EQ(desktop_->FindWindowsLike("Afx:400000:8:", "CDJ").size(), 1u);
  const std::vector<std::string> playlist = Fields(CDJ().GetPlaylistStatus());
  EXPECT_TRUE(playlist[2].ends_with("pla-Party.pla")) << playlist[2];  // cleaned as names are
  EXPECT_EQ(playlist[3], "Party.pla");
  EXPECT_EQ(playlist[13 + 3], "Gold");
  EXPECT_EQ(playlist[13 + 4], "Dancing Queen");
  EXPECT_EQ(playlist[13 + 5 + 2], "Queen");
  EXPECT_EQ(playlist[13 + 10], "true");  // the whole album can be exploded
  EXPECT_EQ(DeviceString("z61"), "Using Player : CDJ stand-in");
}

TEST_F(CDJPlayerTest, TransportSearchAndThePollReachTheDevices) {
  CDJ().LoadPlaylist("Party.pla");
  ASSERT_TRUE(PlaylistRead(3));
  CDJ().PlayPlaylist();
  ASSERT_TRUE(StatusIs("playing"));
  ASSERT_TRUE(RunUntil([&] { return CDJ().PlaylistIndex() == "1"; }));

  // One poll sets the slot's devices; the next switches the Status device off.
  EXPECT_EQ(ToText(CDJ().GetPlayerInfo()), std::string("playing\0"
                                                       "1\0",
                                                       10));
  EXPECT_EQ(DeviceString("Q3"), "playing");
  EXPECT_EQ(DeviceString("Q1"), "playing");
  EXPECT_TRUE(Host().IsON("Q3"));
  EXPECT_TRUE(Host().IsON("Q1"));
  CDJ().GetPlayerInfo();
  EXPECT_FALSE(Host().IsON("Q3"));

  CDJ().NextTrack();
  ASSERT_TRUE(RunUntil([&] { return CDJ().PlaylistIndex() == "2"; }));
  ASSERT_TRUE(RunUntil([&] { return Fields(CDJ().GetCurrentStatus())[6] == "Bicycle Race"; }));
  CDJ().PausePlayer();
  ASSERT_TRUE(StatusIs("paused"));
  CDJ().PausePlayer();
  ASSERT_TRUE(StatusIs("playing"));
  CDJ().StopPlayer();
  ASSERT_TRUE(StatusIs("stopped"));
  EXPECT_EQ(DeviceString("z63"), "stopped");

  CDJ().Search("o");
  ASSERT_TRUE(StatusIs("playing"));
  ASSERT_TRUE(PlaylistRead(2));  // the two tracks found
  EXPECT_EQ(Fields(CDJ().GetPlaylistStatus())[13 + 4], "SOS");
  ASSERT_TRUE(RunUntil([&] { return DeviceString("z59").find("Waterloo") != std::string::npos; }));
}

TEST_F(CDJPlayerTest, TheAnnouncementHostTextCommandsAndExit) {
  Host().writelog("Track_File_Cmd", "voiceon");
  ASSERT_TRUE(RunUntil([&] { return Link().State().voice; }));
  CDJ().LoadPlaylist("Party.pla");
  ASSERT_TRUE(PlaylistRead(3));
  CDJ().PlayPlaylist();
  ASSERT_TRUE(RunUntil([&] { return Logged("Speak", "Now Playing. Dancing Queen. by Abba. on Gold."); }));
  EXPECT_EQ(DeviceString("z18"), "<pre>You can dance</pre>");
  EXPECT_EQ(DeviceString("z10"), "Gold");  // the track fields from the explode device's unit on
  EXPECT_EQ(DeviceString("z12"), "Dancing Queen");
  const std::vector<std::string> current = Fields(CDJ().GetCurrentStatus());
  ASSERT_EQ(current.size(), 10u);
  EXPECT_EQ(current[1], "GOLD0001");
  EXPECT_EQ(current[4], "Abba");
  EXPECT_EQ(current[7], "0:04");

  // A host log event of type "Track_File_Cmd" commands the jukebox.
  Host().writelog("Track_File_Cmd", "next");
  ASSERT_TRUE(RunUntil([&] { return Fields(CDJ().GetCurrentStatus())[6] == "Bicycle Race"; }));
  Host().writelog("Track_File_Cmd", "exit");
  ASSERT_TRUE(StatusIs("sleeping")) << CDJ().GetPlayerStatus();  // the jukebox says it shuts down
  EXPECT_TRUE(RunUntil([&] { return desktop_->FindWindowsLike("Afx:400000:8:").empty(); }));
  EXPECT_EQ(DeviceString("z9"), "");  // the role devices are blanked
}

}  // namespace
}  // namespace kvo::runtime
