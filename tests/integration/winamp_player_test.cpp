// The Winamp player in the plug-in, driving the Winamp stand-in as a real
// process over window messages: start, window lookup, transport, volume,
// playlists, the poll onto the host devices, device commands and buttons.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/vb.h"
#include "platform/host/local_host.h"
#include "platform/winmsg/winmsg.h"
#include "players/player.h"
#include "players/status_records.h"
#include "players/winamp/winamp_format.h"
#include "runtime/comm_and_timer.h"
#include "runtime/devices/device_helpers.h"
#include "runtime/slots/slot_table.h"
#include "support/eventually.h"
#include "support/file_size_limit.h"
#include "support/files.h"
#include "support/plugin_fixture.h"
#include "support/temp_folder.h"

namespace kvo::runtime {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> Fields(const Variant& record) { return Split(ToText(record), std::string_view("\0", 1)); }
std::vector<std::string> Fields(const PlaylistStatus& record) { return Fields(record.ToVariant()); }

// The stand-in host has its own temporary host folder; Winamp, its playlists
// and the windows folder lie in another.
class WinampPlayerTest : public test::PluginFixture {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(folder_ / "winamp");
    std::filesystem::create_directories(folder_ / "m3u");
    ::setenv("KVO_WINDOWS_DIR", (folder_ / "windows").c_str(), 1);
    desktop_.emplace(folder_ / "windows");
    // Installed as Winamp is: winamp.m3u goes beside "winamp.exe".
    std::filesystem::create_symlink(std::filesystem::path(KVO_BIN_DIR) / "winamp-standin", Exe());
    test::WriteFile(folder_ / "m3u" / "Party.m3u", test::OnMusicDisk("#EXTM3U\n"
                                                                     "#EXTINF:245,Abba - Dancing Queen\n"
                                                                     "/music/Abba/Gold/Abba - Dancing Queen.mp3\n"
                                                                     "#EXTINF:200,Abba - SOS\n"
                                                                     "/music/Abba/Gold/Abba - SOS.mp3\n"
                                                                     "#EXTINF:181,Queen - Bicycle Race\n"
                                                                     "/music/Queen/Jazz/Queen - Bicycle Race.mp3\n",
                                                                     folder_ / "music"));

    SetSettings({{"PlayerCountWinamp", "1"},
                 {"Winamp1", "1"},
                 {"Winamp1Exe", Exe().native()},
                 {"PlayListPath2", (folder_ / "m3u").native()},
                 {"AutoShuffle", "0"}});
    test::MakeAnyPlayerDevice(Host());
    StartPlugin();  // the test polls by hand
    ASSERT_TRUE(State().slots.gPlayers[0]);
    ASSERT_FALSE(State().gHouseCode.empty());
  }

  void TearDown() override {
    PluginFixture::TearDown();
    for (const winmsg::Hwnd window : desktop_->Windows()) {
      desktop_->PostMessage(window, winmsg::kWmCommand, 40001, 0);
    }
    test::Eventually([&] { return desktop_->Windows().empty(); }, 2s, 20ms);
    host_.reset();
    ::unsetenv("KVO_WINDOWS_DIR");
  }

  std::filesystem::path Exe() const { return folder_ / "winamp" / "winamp.exe"; }
  Player& Winamp() { return *State().slots.gPlayers[0]; }
  std::string Code(int unit) { return State().gHouseCode + std::to_string(unit); }

  // Asks for the status until the player has found its window, as the pages do.
  bool WaitAttached() {
    return test::Eventually(
        [&] {
          Winamp().GetPlayerStatus();
          return Winamp().Handle() != 0;
        },
        5s, 20ms);
  }

  PlayerInfoRecord Poll() { return ParsePlayerInfo(ToText(Winamp().GetPlayerInfo())).value(); }

  // Polls until the status word is `status` (the stand-in handles posted
  // commands in order, but a fresh start needs a moment).
  PlayerInfoRecord PollUntil(const std::string& status) {
    PlayerInfoRecord info;
    test::Eventually(
        [&] {
          info = Poll();
          return info.status == status;
        },
        2s, 20ms);
    return info;
  }

  int Volume() { return std::stoi(Winamp().GetCurrentVolume()); }

  // The Winamp programs of this test that run, as the process table shows
  // them (a program that ended but is not collected shows no command line).
  int WinampsRunning() const {
    int running = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      std::ifstream cmdline(entry.path() / "cmdline");
      std::string program;
      if (cmdline && std::getline(cmdline, program, '\0') && program == Exe().native()) ++running;
    }
    return running;
  }

  // The count once it has held for a moment: a program just started or just
  // ended can be missing from the process table or still in it.
  int SettledWinampsRunning() const {
    int last = 0;
    test::Eventually(
        [&] {
          last = WinampsRunning();
          return last > 0 && test::Throughout([&] { return WinampsRunning() == last; }, 100ms, 20ms);
        },
        5s, 20ms);
    return last;
  }

  bool Logged(const std::string& message) const { return test::HostFixture::Logged("kvoMusic", message); }

  test::TempFolder temp_{"winamp"};
  std::filesystem::path folder_ = temp_.Path();
  std::optional<winmsg::Desktop> desktop_;
};

TEST_F(WinampPlayerTest, ALoadedPlaylistStartsWinampWhoseStateReachesTheDevices) {
  EXPECT_EQ(Winamp().Name(), "Winamp 1");
  EXPECT_EQ(Winamp().Handle(), 0);
  EXPECT_EQ(Poll(), (PlayerInfoRecord{"unloaded", "-1", "0"}));

  Winamp().LoadPlaylist("Party.m3u");
  ASSERT_TRUE(WaitAttached());
  EXPECT_EQ(desktop_->ClassName(Winamp().Handle()), "kvoMusic0");
  EXPECT_EQ(ToLong(Host().Tables().Variables()["kvoMusic_Winamp1"]), Winamp().Handle());

  // One poll: the devices' texts and values.
  State().comm_and_timer->Timer2_Timer();
  EXPECT_EQ(DeviceString(3), "playing");
  EXPECT_EQ(DeviceString(1), "playing");
  EXPECT_TRUE(Host().IsON(Code(3)));
  EXPECT_TRUE(Host().IsON(Code(1)));
  EXPECT_EQ(DeviceString(20), "78%");  // the stand-in starts at 200 of 255
  EXPECT_EQ(DeviceString(30), "Party");
  EXPECT_EQ(DeviceString(4), "Abba - Dancing Queen");
  EXPECT_EQ(DeviceString(2), "Abba - Dancing Queen");

  // The next poll with the same state switches the Status device off.
  EXPECT_EQ(Poll(), (PlayerInfoRecord{"playing", "0", "245"}));
  EXPECT_FALSE(Host().IsON(Code(3)));
  EXPECT_EQ(DeviceString(3), "playing");

  const std::vector<std::string> current = Fields(Winamp().GetCurrentStatus());
  ASSERT_EQ(current.size(), 10u);
  EXPECT_EQ(current[0], "Party");
  EXPECT_EQ(current[4], "Abba");
  EXPECT_EQ(current[5], "Gold");
  EXPECT_EQ(current[6], "Dancing Queen");
  EXPECT_EQ(current[7], "4:05");
  const std::vector<std::string> playlist = Fields(Winamp().GetPlaylistStatus());
  ASSERT_EQ(playlist.size(), 13u + 3 * 5);
  EXPECT_EQ(playlist[3], "Party");
  EXPECT_EQ(playlist[5], "Abba");
  EXPECT_EQ(playlist[9], "SOS");
  EXPECT_EQ(playlist[11], "2");
  EXPECT_EQ(playlist[13 + 10 + 4], "Bicycle Race");
  // The library does not know the track: its listing entry keeps the folder's album.
  EXPECT_EQ(playlist[13 + 3], "Gold");
}

// A Winamp that already plays when the player finds its window (the plug-in
// started after it, or a start whose window came late): the first poll
// publishes its current track, read from the playlist Winamp writes.
TEST_F(WinampPlayerTest, TheFirstPollAfterAttachingPublishesTheCurrentTrack) {
  Host().launch(Exe().native(), {"/CLASS=kvoMusic0", (folder_ / "m3u" / "Party.m3u").native()});
  ASSERT_TRUE(WaitAttached());
  Winamp().NextTrack();

  State().comm_and_timer->Timer2_Timer();
  EXPECT_EQ(DeviceString(4), "Abba - SOS");
  EXPECT_EQ(DeviceString(2), "Abba - SOS");
  const std::vector<std::string> current = Fields(Winamp().GetCurrentStatus());
  ASSERT_EQ(current.size(), 10u);
  EXPECT_EQ(current[4], "Abba");
  EXPECT_EQ(current[6], "SOS");
  EXPECT_EQ(current[7], "3:20");
  EXPECT_EQ(Fields(Winamp().GetPlaylistStatus())[11], "2");
}

TEST_F(WinampPlayerTest, TransportAndVolume) {
  Winamp().LoadPlaylist("Party.m3u");
  ASSERT_TRUE(WaitAttached());
  EXPECT_EQ(PollUntil("playing").status, "playing");

  Winamp().PausePlayer();
  EXPECT_EQ(Poll().status, "paused");
  Winamp().PlayerMuteToggle();  // pauses or resumes
  EXPECT_EQ(Poll().status, "playing");
  Winamp().NextTrack();
  EXPECT_EQ(Poll(), (PlayerInfoRecord{"playing", "1", "200"}));
  EXPECT_EQ(DeviceString(4), "Abba - SOS");
  Winamp().PrevTrack();
  EXPECT_EQ(Poll().position, "0");
  Winamp().StopPlayer();
  EXPECT_EQ(Poll().status, "stopped");
  Winamp().PlayPlaylistItem(3);
  EXPECT_EQ(Poll(), (PlayerInfoRecord{"playing", "2", "181"}));
  EXPECT_EQ(DeviceString(4), "Queen - Bicycle Race");

  Winamp().SetVolume(50);
  EXPECT_GE(Volume(), 48);
  EXPECT_LE(Volume(), 50);
  const int before = Volume();
  Winamp().VolumeUp();
  EXPECT_GE(Volume(), before + 14);
  Winamp().SetVolume(150);
  EXPECT_EQ(Volume(), 100);
  Poll();
  EXPECT_EQ(DeviceString(20), "100%");

  // The stop count: the second track change after it was set pauses Winamp.
  Winamp().SetStopCount(2);
  Winamp().PlayPlaylistItem(1);
  Poll();
  Winamp().NextTrack();
  Poll();
  EXPECT_EQ(Winamp().StopCount(), 0);
  EXPECT_EQ(Poll().status, "paused");
}

TEST_F(WinampPlayerTest, SaveUnloadAndLoadAgain) {
  Winamp().LoadPlaylist("Party.m3u");
  ASSERT_TRUE(WaitAttached());
  Winamp().SavePlaylist("Saved.m3u");
  const std::string text = test::ReadFile(folder_ / "m3u" / "Saved.m3u");
  EXPECT_NE(text.find((folder_ / "music/Queen/Jazz/Queen - Bicycle Race.mp3").native()), std::string::npos) << text;

  Winamp().SavePlaylist("../Evil.m3u");
  EXPECT_TRUE(Logged("Winamp 1 SavePlaylist refused the playlist name ../Evil.m3u"));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "Evil.m3u"));

  const winmsg::Hwnd window = Winamp().Handle();
  const auto start = std::chrono::steady_clock::now();
  Winamp().UnloadPlayer();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ(Winamp().Handle(), 0);
  EXPECT_FALSE(desktop_->IsWindow(window));
  EXPECT_EQ(Poll().status, "unloaded");

  // Loading the player starts Winamp, which reads back the playlist it wrote.
  Winamp().LoadPlayer();
  ASSERT_TRUE(WaitAttached());
  EXPECT_EQ(PollUntil("stopped").status, "stopped");
  EXPECT_EQ(Fields(Winamp().GetPlaylistStatus())[11], "2");
}

// A playlist saved over an existing one on a full disk: the old one stays
// whole, no cut copy is left beside it, and one line says why.
TEST_F(WinampPlayerTest, SavingOverAPlaylistOnAFullDiskKeepsTheOldOne) {
  std::string big = "#EXTM3U\n";
  for (int n = 0; n < 2000; ++n) {
    big += "#EXTINF:100,Nina - Song " + std::to_string(n) + "\n/music/Nina/Lullabies/Nina - Song " + std::to_string(n) +
           ".mp3\n";
  }
  test::WriteFile(folder_ / "m3u" / "Big.m3u", test::OnMusicDisk(big, folder_ / "music"));
  const std::string old_text =
      test::OnMusicDisk("#EXTM3U\n#EXTINF:100,Nina - Sleep\n/music/Nina/Lullabies/Nina - Sleep.mp3\n", folder_ / "music");
  test::WriteFile(folder_ / "m3u" / "Saved.m3u", old_text);
  Winamp().LoadPlaylist("Big.m3u");
  ASSERT_TRUE(WaitAttached());
  {
    // Room for the log's lines, not for the playlist.
    test::WithFileSizeLimit full(std::filesystem::file_size(home_ / "Logs" / "host.log") + 16384);
    Winamp().SavePlaylist("Saved.m3u");
  }
  EXPECT_EQ(test::ReadFile(folder_ / "m3u" / "Saved.m3u"), old_text);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder_ / "m3u")) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Big.m3u", "Party.m3u", "Saved.m3u"}));
  const std::vector<std::string> log = LogLines();
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& line) { return line.find("SavePlaylist") != std::string::npos; }),
            1)
      << ::testing::PrintToString(log);
  Winamp().SavePlaylist("Saved.m3u");
  EXPECT_EQ(test::ReadFile(folder_ / "m3u" / "Saved.m3u"), test::ReadFile(winamp::WinampPlaylistFile(Exe().native())));
}

// Playlists loaded one after the other before Winamp's window comes, and a
// load of the player meanwhile: one Winamp runs, with the last playlist
// (the one started for the first is ended as the second is given, the one
// for the last is started once it has ended).
TEST_F(WinampPlayerTest, QuickLoadsLeaveOneWinampPerSlot) {
  test::WriteFile(folder_ / "m3u" / "Quiet.m3u", test::OnMusicDisk("#EXTM3U\n#EXTINF:100,Nina - Sleep\n/music/Nina/Lullabies/Nina - Sleep.mp3\n", folder_ / "music"));
  // An earlier run's playlist file beside Winamp is not what the new one plays.
  test::WriteFile(winamp::WinampPlaylistFile(Exe().native()), test::OnMusicDisk("#EXTM3U\n#EXTINF:245,Abba - Dancing Queen\n/music/Abba/Gold/Abba - Dancing Queen.mp3\n", folder_ / "music"));
  for (const char* playlist : {"Party.m3u", "Quiet.m3u", "Party.m3u", "Quiet.m3u"}) Winamp().LoadPlaylist(playlist);
  Winamp().LoadPlayer();
  EXPECT_LE(WinampsRunning(), 1);
  ASSERT_TRUE(WaitAttached());
  EXPECT_EQ(SettledWinampsRunning(), 1);
  EXPECT_EQ(PollUntil("playing").length, "100");
  EXPECT_EQ(DeviceString(4), "Nina - Sleep");
  Winamp().LoadPlayer();  // attached: nothing is started
  EXPECT_EQ(SettledWinampsRunning(), 1);
}

// A Winamp whose window comes late: the host loop alone (no poll, no page)
// attaches the window as it comes and runs the command given meanwhile, and
// takes the end of the program an unload closed, so that the next load
// starts one again.
TEST_F(WinampPlayerTest, TheLoopAloneTakesALateWindowAndTheEndOfItsProgram) {
  std::filesystem::remove(Exe());
  test::WriteFile(Exe(), "#!/bin/bash\nsleep 0.5\nexec -a \"$0\" " + (std::filesystem::path(KVO_BIN_DIR) / "winamp-standin").native() +
                             " \"$@\"\n");
  std::filesystem::permissions(Exe(), std::filesystem::perms::owner_all);
  const auto position = [&] {
    return desktop_->SendMessage(Winamp().Handle(), winmsg::kWmUser, 0, winamp::kUserPosition);
  };

  Winamp().LoadPlaylist("Party.m3u");
  EXPECT_EQ(Winamp().Handle(), 0);
  Winamp().NextTrack();
  ASSERT_TRUE(RunUntil([&] { return Winamp().Handle() != 0; }));
  EXPECT_TRUE(RunUntil([&] { return position() == 1; }));

  Winamp().UnloadPlayer();
  EXPECT_TRUE(RunUntil([&] { return WinampsRunning() == 0; }));
  Winamp().LoadPlaylist("Party.m3u");
  EXPECT_TRUE(RunUntil([&] { return Winamp().Handle() != 0 && position() == 0; }));
}

// The shutdown ends the Winamp programs the plug-in started, whether their
// window has come or not.
TEST_F(WinampPlayerTest, ShutdownEndsTheStartedWinamps) {
  Winamp().LoadPlaylist("Party.m3u");
  plugin_.ShutdownIO();
  EXPECT_EQ(WinampsRunning(), 0);
}

TEST_F(WinampPlayerTest, DeviceCommandsAndButtonsDriveWinamp) {
  const std::string hc = State().gHouseCode;
  ASSERT_FALSE(AssignSpecificDevice(State(), hc + "98", "Music", "Party", "kvoMusic").empty());
  plugin_.SetIO(Variant(), hc, "98", 19, 0, 0, 0);
  ASSERT_TRUE(WaitAttached());
  EXPECT_EQ(Host().DeviceString(hc + "98"), "Winamp 1");
  EXPECT_EQ(PollUntil("playing").status, "playing");

  plugin_.SetIO(Variant(), hc, "3", 19, 1, 0, 0);
  EXPECT_EQ(Poll().status, "paused");
  plugin_.ButtonPress(Variant("Winamp 1 Play"));
  EXPECT_EQ(Poll().status, "playing");
  plugin_.ButtonPress(Variant("All Players Stop"));
  EXPECT_EQ(Poll().status, "stopped");
  plugin_.SetIO(Variant(), hc, "20", 19, 30, 0, 0);
  EXPECT_GE(Volume(), 28);
  EXPECT_LE(Volume(), 30);
  plugin_.SetIO(Variant(), hc, "4", 19, 2, 0, 0);
  EXPECT_EQ(Winamp().StopCount(), 10);
}

// No page asks for the status: the local poll alone attaches the Winamp a
// playlist device started, and its devices follow.
TEST_F(WinampPlayerTest, TheLocalPollAttachesAWinampAPlaylistDeviceStarted) {
  const std::string hc = State().gHouseCode;
  ASSERT_FALSE(AssignSpecificDevice(State(), hc + "98", "Music", "Party", "kvoMusic").empty());
  plugin_.SetIO(Variant(), hc, "98", 19, 0, 0, 0);
  const auto poll_until = [&](const std::string& status) {
    test::Eventually(
        [&] {
          if (DeviceString(3) == status) return true;
          State().comm_and_timer->Timer2_Timer();
          return false;
        },
        5s, 20ms);
    return DeviceString(3);
  };
  EXPECT_EQ(poll_until("playing"), "playing");
  EXPECT_EQ(DeviceString(1), "playing");
  EXPECT_EQ(DeviceString(4), "Abba - Dancing Queen");
  EXPECT_EQ(DeviceString(2), "Abba - Dancing Queen");
  plugin_.SetIO(Variant(), hc, "3", 19, 0, 0, 0);  // stop
  EXPECT_EQ(poll_until("stopped"), "stopped");
}

TEST_F(WinampPlayerTest, ReleasingThePlayerClosesItsWinamp) {
  Winamp().LoadPlaylist("Party.m3u");
  ASSERT_TRUE(WaitAttached());
  const winmsg::Hwnd window = Winamp().Handle();
  State().slots.gPlayers[0].reset();
  EXPECT_TRUE(test::Eventually([&] { return !desktop_->IsWindow(window); }, 2s, 20ms));
  EXPECT_EQ(Host().Tables().Variables().count("kvoMusic_Winamp1"), 0u);
}

TEST_F(WinampPlayerTest, WindowsAreFoundByTheirExactClassName) {
  Host().launch(Exe().native(), {"/CLASS=kvoMusic00"});
  Host().launch(Exe().native(), {"/CLASS=kvoMusic01"});
  test::Eventually([&] { return desktop_->Windows().size() >= 2; }, 5s, 20ms);
  const std::vector<winmsg::Hwnd> windows = desktop_->Windows();
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(desktop_->FindWindowsLike("kvoMusic"), windows);
  EXPECT_EQ(desktop_->FindWindowsLike("kvoMusic", "WINAMP"), windows);
  EXPECT_TRUE(desktop_->FindWindowsLike("kvoMusic", "no such title").empty());
  EXPECT_TRUE(desktop_->FindWindowsLike("KVOMUSIC").empty());

  GetWinampName(State(), 0);  // kvoMusic00 is not the window of slot 0
  EXPECT_EQ(Winamp().Handle(), 0);
  Host().launch(Exe().native(), {"/CLASS=kvoMusic0"});
  ASSERT_TRUE(WaitAttached());
  EXPECT_EQ(desktop_->ClassName(Winamp().Handle()), "kvoMusic0");

  // A slot whose program lies on another computer attaches no local window.
  State().slots.gExe[0] = "//DEN/c/Winamp/winamp.exe";
  GetWinampName(State(), 0);
  EXPECT_EQ(State().gRemoteServer[0], "DEN");
  EXPECT_EQ(Winamp().Handle(), 0);
  EXPECT_EQ(Winamp().GetPlayerStatus(), "unloaded");  // nothing is loaded here
}

}  // namespace
}  // namespace kvo::runtime
