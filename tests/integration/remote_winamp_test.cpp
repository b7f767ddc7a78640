// A remote Winamp end to end: the plug-in on the host stand-in, its remote
// link over 127.0.0.1 to a real kvoMusicServer process, which starts the
// Winamp stand-in in its own windows folder. Commands reach Winamp, its state
// reaches the slot's devices, and a server restart is survived.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "common/vb.h"
#include "platform/winmsg/winmsg.h"
#include "players/player.h"
#include "runtime/comm_and_timer.h"
#include "runtime/remote/remote_link.h"
#include "support/eventually.h"
#include "support/files.h"
#include "support/plugin_fixture.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace kvo::runtime {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class RemoteWinampEndToEnd : public test::PluginFixture {
 protected:
  void SetUp() override {
    fs::create_directories(folder_ / "winamp");
    fs::create_directories(folder_ / "m3u");
    fs::create_directories(folder_ / "windows");
    desktop_.emplace(folder_ / "windows");
    fs::create_symlink(fs::path(KVO_BIN_DIR) / "winamp-standin", folder_ / "winamp" / "winamp.exe");
    test::WriteFile(folder_ / "m3u" / "Party.m3u", test::OnMusicDisk("#EXTM3U\n#EXTINF:245,Abba - Dancing Queen\n/music/Abba/Gold/Abba - Dancing Queen.mp3\n"
                                                                     "#EXTINF:200,Abba - SOS\n/music/Abba/Gold/Abba - SOS.mp3\n",
                                                                     folder_ / "music"));
    StartServer(0);
    SetSettings({{"PlayerCountWinamp", "1"},
                 {"Winamp1", "1"},
                 {"Winamp1Exe", "//MUSICPC" + (folder_ / "winamp" / "winamp.exe").native()},
                 {"PlayListPath2", (folder_ / "m3u").native()}});
    Host().SaveINISetting("RemoteServers", "MUSICPC", "127.0.0.1:" + std::to_string(port_), "kvoMusic.ini");
    test::MakeAnyPlayerDevice(Host());
    StartPlugin();  // the test runs the timers by hand
    ASSERT_EQ(State().gRemoteServer[0], "MUSICPC");
    ASSERT_TRUE(RunUntil([&] { return Link().IsRemoteConnected(0); }));
  }

  void TearDown() override {
    PluginFixture::TearDown();
    server_.reset();
    for (const winmsg::Hwnd window : desktop_->Windows()) desktop_->PostMessage(window, winmsg::kWmCommand, 40001, 0);
    test::Eventually([&] { return desktop_->Windows().empty(); }, 2s, 20ms);
    host_.reset();
  }

  // The server in its own windows folder, hosting the players of MUSICPC.
  void StartServer(unsigned short port) {
    ::setenv("KVO_WINDOWS_DIR", (folder_ / "windows").c_str(), 1);
    server_.emplace(fs::path(KVO_BIN_DIR) / "kvoMusicServer",
                    std::vector<std::string>{"--port", std::to_string(port), "--bind", "127.0.0.1", "--log",
                                             (folder_ / "server.txt").native(), "--computer-name", "MUSICPC"},
                    test::ProcessOptions{.capture_stderr = false});
    ::unsetenv("KVO_WINDOWS_DIR");
    port_ = server_->WaitListening(10s);
    ASSERT_NE(port_, 0);
  }

  RemoteLinkClient& Link() { return RemoteLinkOf(State()); }
  Player& Winamp() { return *State().slots.gPlayers[0]; }

  test::TempFolder temp_{"remote"};
  fs::path folder_ = temp_.Path();
  std::optional<winmsg::Desktop> desktop_;
  std::optional<test::Process> server_;
  unsigned short port_ = 0;
};

TEST_F(RemoteWinampEndToEnd, CommandsReachTheServersWinampAndItsStateReachesTheDevices) {
  Winamp().LoadPlaylist("Party.m3u");
  ASSERT_TRUE(RunUntil([&] { return desktop_->FindWindow("kvoMusic0") != 0; }));
  ASSERT_TRUE(RemotePollUntil("playing", "0")) << last_player_info_ << " " << test::ReadFile(folder_ / "server.txt");
  EXPECT_EQ(DeviceString(3), "playing");
  // The volume device follows the server's answer to GetCurrentVolume.
  EXPECT_TRUE(RunUntil([&] {
    RemotePollUntil("playing", "0");
    return DeviceString(20) == "78%";
  }));

  // The track as the server's current-track record names it.
  EXPECT_EQ(DeviceString(4), "Abba - Dancing Queen");
  EXPECT_EQ(DeviceString(2), "Abba - Dancing Queen");

  Winamp().NextTrack();
  ASSERT_TRUE(RemotePollUntil("playing", "1"));
  EXPECT_TRUE(RunUntil([&] {
    RemotePollUntil("playing", "1");
    return DeviceString(4) == "Abba - SOS";
  })) << DeviceString(4);
  Winamp().PausePlayer();
  ASSERT_TRUE(RemotePollUntil("paused", "1"));

  // Saved on the server, in the playlist folder as it reaches it.
  Winamp().SavePlaylist("Saved.m3u");
  EXPECT_TRUE(RunUntil([&] { return fs::exists(folder_ / "m3u" / "Saved.m3u"); }));
  RemotePollUntil("paused", "1");
  EXPECT_FALSE(LoggedStarting("kvoMusic", "Remote Error from Player 0 : [kvoMusic: Unable to Save Playlist"));

  // A failure on the server comes back in the next reply and reaches the host log.
  Link().RemoteSend(0, "PlayPlaylistItem" + std::string(1, '\x04') + "not a number");
  Link().RemotePoll();
  EXPECT_TRUE(RunUntil([&] { return LoggedStarting("kvoMusic", "Remote Error from Player 0 : ; ProcessPacket"); }));
}

TEST_F(RemoteWinampEndToEnd, ACommandGivenWhileTheServerIsDownIsPerformedAfterItsRestart) {
  Winamp().LoadPlaylist("Party.m3u");
  ASSERT_TRUE(RemotePollUntil("playing", "0"));

  ASSERT_EQ(server_->Terminate(10s), 0);  // its Winamp closes with it
  ASSERT_TRUE(RunUntil([&] { return !Link().IsRemoteConnected(0); }));
  EXPECT_TRUE(Logged("kvoMusic", "Remote connection to MUSICPC ended: closed by the server"));
  EXPECT_TRUE(RunUntil([&] { return desktop_->Windows().empty(); }));

  Winamp().LoadPlaylist("Party.m3u");  // queued: nobody listens
  RunUntil([&] { return Link().SocketStateOf(0) == net::SocketState::kError; });
  StartServer(port_);
  State().comm_and_timer->Timer1_Timer();  // the heartbeat reconnects
  ASSERT_TRUE(RunUntil([&] { return Link().IsRemoteConnected(0); }));
  EXPECT_TRUE(RunUntil([&] { return desktop_->FindWindow("kvoMusic0") != 0; }));
  EXPECT_TRUE(RemotePollUntil("playing", "0"));
}

TEST_F(RemoteWinampEndToEnd, PlayerExitReleasesTheServersPlayerUntilResumeAndServerExitEndsIt) {
  Winamp().LoadPlaylist("Party.m3u");
  ASSERT_TRUE(RemotePollUntil("playing", "0"));

  Link().SendPlayerExit();
  EXPECT_TRUE(RunUntil([&] { return desktop_->Windows().empty(); }));  // unloaded on the server
  Winamp().PlayPlayer();                                               // dropped: the player has exited
  EXPECT_EQ(Link().Queue(0), "");

  Link().ResumeRemotePlayers();
  Winamp().LoadPlaylist("Party.m3u");  // the configuration first gives the server its player back
  EXPECT_TRUE(RemotePollUntil("playing", "0"));

  Link().SendServerExit();
  EXPECT_EQ(server_->Wait(10s), 0);
}

}  // namespace
}  // namespace kvo::runtime
