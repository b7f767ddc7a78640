// The media player end to end in its three modes: a local slot on the host
// stand-in driven by device commands, buttons and voice; a browser's slot
// over real HTTP (reports, queued commands in the Monitor answer, the web
// copy and its cache); a remote slot played by a real kvoMusicServer.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>

#include "common/event_loop.h"
#include "common/text.h"
#include "common/vb.h"
#include "platform/host/local_host.h"
#include "players/player.h"
#include "players/status_records.h"
#include "players/wmp/web_copy.h"
#include "plugin/frames.h"
#include "plugin/hspi.h"
#include "runtime/comm_and_timer.h"
#include "runtime/remote/remote_link.h"
#include "support/eventually.h"
#include "support/files.h"
#include "support/http_get.h"
#include "support/plugin_fixture.h"
#include "support/process.h"
#include "support/served_plugin.h"
#include "support/temp_folder.h"

namespace kvo::runtime {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kJazz =
    "#EXTM3U\n#EXTINF:100,Miles - So What\n/music/Miles/Kind of Blue/So What.mp3\n"
    "#EXTINF:200,Miles - Blue in Green\n/music/Miles/Kind of Blue/Blue in Green.mp3\n";

// ---- Local control on the host stand-in.

class LocalWmpTest : public test::PluginFixture {
 protected:
  void SetUp() override {
    fs::create_directories(folder_ / "m3u");
    test::WriteFile(folder_ / "m3u" / "Jazz.m3u", test::OnMusicDisk(kJazz, folder_ / "music"));
    SetSettings({{"PlayerCountWMP", "1"},
                 {"WMP1", "1"},
                 {"WMP1Exe", "/usr/bin/wmplayer"},
                 {"PlayListPath2", (folder_ / "m3u").native()},
                 {"AutoShuffle", "0"},
                 {"VRButton",
                  "wake up,next,go back,stop,play,pause,mute,louder,softer,speaker one,speaker two,custom,"
                  "play list,what is playing"}});
    test::MakeAnyPlayerDevice(Host());
    Host().SetPluginCall([&](const std::string& plugin, const std::string& member) {
      if (plugin == "kvoMusic" && member == "VREvent") plugin_.VREvent();
    });
    StartPlugin();  // the test polls by hand
  }

  Player& Wmp() { return *State().slots.gPlayers[0]; }
  void LocalPoll() { State().comm_and_timer->Timer2_Timer(); }

  test::TempFolder temp_{"wmp"};
  fs::path folder_ = temp_.Path();
};

TEST_F(LocalWmpTest, ButtonsDeviceCommandsAndVoiceDriveTheControlAndItsStateReachesTheDevices) {
  ASSERT_EQ(Wmp().Name(), "WMP 1");
  EXPECT_EQ(ToLong(Host().Tables().Variables()["kvoMusic_WMP1"]), 0);
  // The media player raises no value change: its play states are not the
  // values those devices name.
  const double status_value = Host().DeviceValue(State().gHouseCode + "3");
  const double any_player_value = Host().DeviceValue(State().gHouseCode + "1");
  const auto values_kept = [&] {
    return Host().DeviceValue(State().gHouseCode + "3") == status_value &&
           Host().DeviceValue(State().gHouseCode + "1") == any_player_value;
  };
  Wmp().LoadPlaylist("Jazz.m3u");
  LocalPoll();
  EXPECT_EQ(DeviceString(3), "playing");
  EXPECT_EQ(DeviceString(1), "playing");
  EXPECT_EQ(DeviceString(4), "Miles - So What");
  EXPECT_EQ(DeviceString(20), "50%");
  EXPECT_EQ(DeviceString(30), "Jazz");

  EXPECT_TRUE(values_kept());

  plugin_.ButtonPress(Variant("WMP 1 Pause"));
  LocalPoll();
  EXPECT_EQ(DeviceString(3), "paused");
  EXPECT_TRUE(values_kept());
  plugin_.SetIO(Variant(), State().gHouseCode, "3", 19, 2, 0, 0);  // the Status device's "Play"
  LocalPoll();
  EXPECT_EQ(DeviceString(3), "playing");
  Host().VoiceCommand("next");
  LocalPoll();
  EXPECT_EQ(DeviceString(4), "Miles - Blue in Green");
  Host().VoiceCommand("louder");
  LocalPoll();
  EXPECT_EQ(DeviceString(20), "60%");
  plugin_.ButtonPress(Variant("All Players Stop"));
  LocalPoll();
  EXPECT_EQ(DeviceString(3), "stopped");
}

// ---- A browser's media player over real HTTP, the plug-in in this process.

TEST(BrowserWmpOverHttp, ReportsCommandsWebCopyAndCache) {
  const test::TempFolder temp("wmp_browser");
  const fs::path home = temp / "home";
  host::LocalHost::CreateHostFolder(home);
  fs::create_directories(temp / "m3u");
  const fs::path sound = temp / "music" / "Miles" / "Kind of Blue" / "So What.mp3";
  fs::create_directories(sound.parent_path());
  test::WriteFile(sound, "not really a sound");
  test::WriteFile(temp / "m3u" / "Jazz.m3u", "#EXTM3U\n#EXTINF:100,Miles - So What\n" + sound.native() + "\n");
  // The cache program the plug-in launches: a script that notes its argument.
  test::WriteFile(home / "Scripts" / "kvoMusic" / "kvoMusicCacheMP3.vbs",
                  "#!/bin/sh\necho \"$1\" > \"" + (temp / "cache-argument").native() + "\"\n");
  fs::permissions(home / "Scripts" / "kvoMusic" / "kvoMusicCacheMP3.vbs", fs::perms::owner_all);

  EventLoop loop;
  host::LocalHost host(home, loop, host::LocalHost::Options{false});
  for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"PlayerCountWMP", "1"}, {"WMP1", "1"}, {"PlayListPath2", (temp / "m3u").native()}, {"AutoShuffle", "0"}}) {
    host.SaveINISetting("Corvane", key, value, "kvoMusic.ini");
  }
  test::MakeAnyPlayerDevice(host);
  plugin::hspi plugin;
  test::ServedPlugin served(host, loop, plugin, [&] { plugin.State().comm_and_timer->StopAll(); });
  const unsigned short port = served.Port();
  const auto on_host = [&](const std::function<void(RuntimeState&)>& work) {
    served.OnHost([&] { work(plugin.State()); });
  };

  // The player page (number 42) takes the player as it loads, with nothing
  // loaded: the browser gets a client slot; the current player's record
  // names no playlist yet, so nothing is sent.
  const std::string report = "/kvoMusic/kvoMusic.asp?Frame=WMP&ClientAction=0&status=y&volume=80&page=42";
  EXPECT_EQ(test::HttpGet(port, report + "&event=take&sourceURL=&count=&playState=10").status, 200);
  on_host([&](RuntimeState& state) { EXPECT_EQ(state.web.gClientSlots.at("127.0.0.1"), 0); });

  // A load writes the web copy, caches the sound file and queues the
  // playlist's address; a button's command follows it in the next Monitor answer.
  on_host([&](RuntimeState& state) {
    state.slots.At(0).LoadPlaylist("Jazz.m3u");
    state.slots.At(0).PlayPlayer();
  });
  const std::string cached = *wmp::CachedName(sound.native());
  EXPECT_TRUE(fs::is_regular_file(home / "html/kvoMusic/mp3" / cached));
  EXPECT_EQ(test::ReadFile(home / "html/kvoMusic/Playlists/Jazz.m3u"),
            "#EXTM3U\n#EXTINF:100,Miles - So What\n/kvoMusic/mp3/" + ReplaceAll(cached, " ", "%20") + "\n");
  // The first poll gives the page's state; the next one compares and delivers.
  const test::HttpReply first = test::HttpGet(port, "/kvoMusic/kvoMusic.asp?Frame=Monitor&page=42&ClientAction=x");
  const std::string marker = "name='ClientAction' value='";
  const std::size_t at = first.body.find(marker);
  ASSERT_NE(at, std::string::npos) << first.body;
  const std::string state = first.body.substr(at + marker.size(), first.body.find('\'', at + marker.size()) - at - marker.size());
  const test::HttpReply monitor =
      test::HttpGet(port, "/kvoMusic/kvoMusic.asp?Frame=Monitor&page=42&ClientAction=" + UrlEncode(state));
  EXPECT_NE(monitor.body.find("Frame.name=hWMP|player.url=/kvoMusic/Playlists/Jazz.m3u|Frame.name=hWMP|"
                              "player.controls=play|"),
            std::string::npos)
      << monitor.body;
  // The cached file and the web copy are served by the host's web server.
  EXPECT_EQ(test::HttpGet(port, "/kvoMusic/mp3/" + ReplaceAll(cached, " ", "%20")).body, "not really a sound");
  // The script writes its line after its shell has created the file: wait for the whole line.
  const auto line_written = [&] {
    const fs::path noted = temp / "cache-argument";
    return fs::exists(noted) && test::ReadFile(noted).ends_with('\n');
  };
  test::Eventually(line_written, 20s);
  EXPECT_EQ(test::ReadFile(temp / "cache-argument"),
            (temp / "m3u" / "Jazz.m3u").native() + "|" + (home / "html/kvoMusic/mp3").native() + "/\n");

  // The browser reports what it plays: the poll reads it.
  test::HttpGet(port, report + "&sourceURL=Miles%20-%20So%20What&count=100.2&playState=3");
  on_host([&](RuntimeState& state) {
    const std::optional<PlayerInfoRecord> info = ParsePlayerInfo(ToText(state.slots.At(0).GetPlayerInfo()));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->status, "playing");
    EXPECT_EQ(info->position, "0");
    EXPECT_EQ(info->length, "100");
    EXPECT_EQ(host.DeviceString(state.gHouseCode + "3"), "playing");
    EXPECT_EQ(host.DeviceString(state.gHouseCode + "20"), "80%");
  });
}

// ---- A remote slot played by kvoMusicServer.

class RemoteWmpTest : public test::PluginFixture {
 protected:
  void SetUp() override {
    fs::create_directories(folder_ / "m3u");
    test::WriteFile(folder_ / "m3u" / "Jazz.m3u", test::OnMusicDisk(kJazz, folder_ / "music"));
    server_.emplace(fs::path(KVO_BIN_DIR) / "kvoMusicServer",
                    std::vector<std::string>{"--port", "0", "--bind", "127.0.0.1", "--log",
                                             (folder_ / "server.txt").native(), "--computer-name", "MUSICPC"},
                    test::ProcessOptions{.capture_stderr = false});
    const unsigned short port = server_->WaitListening(10s);
    ASSERT_NE(port, 0);
    SetSettings({{"PlayerCountWMP", "1"},
                 {"WMP1", "1"},
                 {"WMP1Exe", "//MUSICPC/usr/bin/wmplayer"},
                 {"PlayListPath2", (folder_ / "m3u").native()}});
    Host().SaveINISetting("RemoteServers", "MUSICPC", "127.0.0.1:" + std::to_string(port), "kvoMusic.ini");
    test::MakeAnyPlayerDevice(Host());
    StartPlugin();
    ASSERT_EQ(State().gRemoteServer[0], "MUSICPC");
    ASSERT_TRUE(RunUntil([&] { return Link().IsRemoteConnected(0); }));
  }
  void TearDown() override {
    PluginFixture::TearDown();
    server_.reset();
  }

  RemoteLinkClient& Link() { return RemoteLinkOf(State()); }
  Player& Wmp() { return *State().slots.gPlayers[0]; }

  test::TempFolder temp_{"wmp_remote"};
  fs::path folder_ = temp_.Path();
  std::optional<test::Process> server_;
};

TEST_F(RemoteWmpTest, TheServerPlaysTheSlotAndAnswersItsState) {
  Wmp().LoadPlaylist("Jazz.m3u");
  ASSERT_TRUE(RemotePollUntil("playing", "0")) << test::ReadFile(folder_ / "server.txt");
  EXPECT_EQ(Host().DeviceString(State().gHouseCode + "3"), "playing");
  EXPECT_EQ(Host().DeviceString(State().gHouseCode + "30"), "Jazz");
  Wmp().NextTrack();
  ASSERT_TRUE(RemotePollUntil("playing", "1"));
  Wmp().PausePlayer();
  ASSERT_TRUE(RemotePollUntil("paused", "1"));
  EXPECT_EQ(Split(ToText(Wmp().GetCurrentStatus()), std::string_view("\0", 1)).at(6), "Blue in Green");

  Wmp().SavePlaylist("Saved.m3u");
  Link().RemoteCommand(0, "GetPlayerStatus");
  EXPECT_TRUE(RunUntil([&] {
    for (const std::string& line : Messages("kvoMusic")) {
      if (line.find("[WMP: Save Playlist]") != std::string::npos) return true;
    }
    return false;
  }));
}

// The server's media player asked for a playlist whose file is gone loads
// nothing and changes nothing: the answer carries the failure (one host log
// line naming the file), and the slot plays on what it played.
TEST_F(RemoteWmpTest, APlaylistWhoseFileIsGoneOnTheServerChangesNothing) {
  Wmp().LoadPlaylist("Jazz.m3u");
  ASSERT_TRUE(RemotePollUntil("playing", "0")) << test::ReadFile(folder_ / "server.txt");
  const std::string gone = (folder_ / "m3u" / "Gone.m3u").native() + " is missing";
  Wmp().LoadPlaylist("Gone.m3u");
  const auto refusals = [&] {
    return std::ranges::count_if(Messages("kvoMusic"), [&](const std::string& line) {
      return line.starts_with("Remote Error from Player 0 : ") && line.find(gone) != std::string::npos;
    });
  };
  ASSERT_TRUE(RunUntil([&] { return refusals() > 0; })) << test::ReadFile(folder_ / "server.txt");
  Wmp().NextTrack();
  EXPECT_TRUE(RemotePollUntil("playing", "1")) << test::ReadFile(folder_ / "server.txt");
  EXPECT_EQ(Host().DeviceString(State().gHouseCode + "3"), "playing");
  EXPECT_EQ(refusals(), 1);
}

}  // namespace
}  // namespace kvo::runtime
