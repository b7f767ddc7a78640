// The Winamp stand-in as a real process, driven by window messages.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>

#include "common/playlist_file.h"
#include "m3u/m3u_reader.h"
#include "platform/winmsg/winmsg.h"
#include "support/eventually.h"
#include "support/files.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace kvo {
namespace {

using namespace std::chrono_literals;
using winmsg::Hwnd;
using winmsg::kWmCommand;
using winmsg::kWmUser;

class WinampStandinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("KVO_WINDOWS_DIR", (folder_ / "windows").c_str(), 1);
    desktop_.emplace(folder_ / "windows");
    // Installed as the player expects it: winamp.m3u goes beside "winamp.exe".
    std::filesystem::create_symlink(std::filesystem::path(KVO_BIN_DIR) / "winamp-standin", Exe());
    test::WriteFile(folder_ / "party.m3u",
                    "#EXTM3U\n"
                    "#EXTINF:245,Abba - Dancing Queen\n"
                    "/music/Abba/Gold/Abba - Dancing Queen.mp3\n"
                    "#EXTINF:2,Abba - SOS\n"
                    "/music/Abba/Gold/Abba - SOS.mp3\n"
                    "\n"
                    "#EXTINF:180,Queen - Bicycle\n"
                    "relative/Queen - Bicycle.mp3\n");
  }

  void TearDown() override {
    children_.clear();  // each is stopped with SIGTERM
    ::unsetenv("KVO_WINDOWS_DIR");
  }

  std::filesystem::path Exe() const { return folder_ / "winamp.exe"; }

  // Starts the stand-in as the player does: an argument vector, no shell.
  test::Process& Start(const std::vector<std::string>& arguments) {
    children_.push_back(std::make_unique<test::Process>(
        Exe(), arguments, test::ProcessOptions{.capture_stdout = false, .capture_stderr = false}));
    return *children_.back();
  }

  // The window of that class once it shows; 0 when none does within 5 s.
  Hwnd WaitForWindow(const std::string& class_name) {
    Hwnd window = 0;
    test::Eventually([&] { return (window = desktop_->FindWindow(class_name)) != 0; }, 5s, 20ms);
    return window;
  }

  // The exit status of a child that ended within the time; -1 when it did not.
  int WaitForExit(test::Process& child, std::chrono::milliseconds within) { return child.Wait(within).value_or(-1); }

  winmsg::Result Ask(Hwnd window, winmsg::Param code, winmsg::Param value = 0) {
    return desktop_->SendMessage(window, kWmUser, value, code);
  }
  void Command(Hwnd window, winmsg::Param command) {
    EXPECT_TRUE(desktop_->PostMessage(window, kWmCommand, command, 0));
  }

  test::TempFolder temp_{"winamp"};
  std::filesystem::path folder_ = temp_.Path();
  std::optional<winmsg::Desktop> desktop_;
  std::vector<std::unique_ptr<test::Process>> children_;
};

TEST_F(WinampStandinTest, TransportVolumeAndTheClock) {
  Start({"/CLASS=\"kvoMusic3\"", "\"" + (folder_ / "party.m3u").native() + "\""});
  const Hwnd window = WaitForWindow("kvoMusic3");
  ASSERT_NE(window, 0);

  // Started with a playlist: playing its first track.
  EXPECT_EQ(Ask(window, 104), 1);
  EXPECT_EQ(Ask(window, 125), 0);
  EXPECT_EQ(Ask(window, 105, 1), 245);
  EXPECT_EQ(desktop_->WindowText(window), "1. Abba - Dancing Queen - Winamp");

  const std::vector<std::pair<winmsg::Param, winmsg::Result>> transport{
      {40046, 3}, {40046, 1}, {40047, 0}, {40046, 0}, {40045, 1}};
  for (const auto& [command, state] : transport) {
    Command(window, command);
    EXPECT_EQ(Ask(window, 104), state) << "after command " << command;
  }
  const std::vector<std::pair<winmsg::Param, winmsg::Result>> moves{{40048, 1}, {40044, 0}, {40044, 2}, {40048, 0}};
  for (const auto& [command, position] : moves) {
    Command(window, command);
    EXPECT_EQ(Ask(window, 125), position) << "after command " << command;
  }

  EXPECT_EQ(Ask(window, 122, -666), 200);
  for (int i = 0; i < 10; ++i) Command(window, 40058);
  EXPECT_EQ(Ask(window, 122, -666), 240);
  Command(window, 40059);
  EXPECT_EQ(Ask(window, 122, -666), 236);
  EXPECT_EQ(Ask(window, 122, 300), 255);
  EXPECT_EQ(Ask(window, 122, -5), 0);

  // The two-second track ends by itself and the next one plays.
  EXPECT_TRUE(desktop_->PostMessage(window, kWmUser, 1, 121));
  Command(window, 40045);
  EXPECT_EQ(Ask(window, 125), 1);
  EXPECT_EQ(desktop_->WindowText(window), "2. Abba - SOS - Winamp");
  EXPECT_TRUE(test::Eventually([&] { return Ask(window, 125) == 2; }, 5s, 50ms));
  EXPECT_EQ(Ask(window, 104), 1);
  EXPECT_GE(Ask(window, 105, 0), 0);
  EXPECT_EQ(desktop_->WindowText(window), "3. Queen - Bicycle - Winamp");

  EXPECT_TRUE(desktop_->PostMessage(window, kWmUser, 0, 101));
  EXPECT_EQ(Ask(window, 104), 0);
  EXPECT_EQ(Ask(window, 105, 1), -1);
  EXPECT_EQ(desktop_->WindowText(window), "Winamp");
}

TEST_F(WinampStandinTest, WritesItsPlaylistBesideItselfClosesAndReloadsIt) {
  test::Process& first = Start({"/CLASS=kvoMusic3"});
  test::Process& other = Start({"/CLASS=kvoMusic30"});
  const Hwnd window = WaitForWindow("kvoMusic3");
  ASSERT_NE(window, 0);
  ASSERT_NE(WaitForWindow("kvoMusic30"), 0);
  EXPECT_NE(desktop_->FindWindow("kvoMusic30"), window);
  EXPECT_EQ(desktop_->WindowText(window), "Winamp");  // nothing saved yet: empty

  // Told to load: the playlist's entries are appended, stopped.
  EXPECT_TRUE(desktop_->PostMessage(window, winmsg::Message{winmsg::kWmCopyData, 0, 100,
                                                            (folder_ / "party.m3u").native()}));
  EXPECT_EQ(Ask(window, 104), 0);
  EXPECT_TRUE(desktop_->PostMessage(window, kWmUser, 2, 121));
  EXPECT_EQ(Ask(window, 120), 2);

  // What it wrote reads back with the player's reader, positions aligned.
  db::RecordSet rows = NewPlaylistRecordSet();
  PlaylistDictionary dictionary;
  const std::string listing = ReadM3uPlaylist(*PlaylistFile::Open(folder_ / "winamp.m3u")->Whole(), rows, dictionary, {});
  ASSERT_EQ(rows.RecordCount(), 3u);
  rows.MoveLast();
  EXPECT_EQ(rows.Get("ID").AsInt(), 2);
  EXPECT_EQ(rows.Get("Filename").AsText(), (folder_ / "relative/Queen - Bicycle.mp3").native());
  EXPECT_EQ(rows.Get("Length").AsText(), "180");

  // Closed: the window goes and the program ends.
  Command(window, 40001);
  EXPECT_EQ(WaitForExit(first, 5s), 0);
  EXPECT_FALSE(desktop_->IsWindow(window));
  EXPECT_EQ(desktop_->FindWindow("kvoMusic3"), 0);

  // Started again without a file, it has its saved playlist back, stopped.
  Start({"/CLASS=kvoMusic3"});
  const Hwnd again = WaitForWindow("kvoMusic3");
  ASSERT_NE(again, 0);
  EXPECT_EQ(Ask(again, 104), 0);
  EXPECT_EQ(desktop_->WindowText(again), "1. Abba - Dancing Queen - Winamp");
  EXPECT_EQ(desktop_->SendMessage(again, winmsg::kWmClose, 0, 0), 0);
  EXPECT_EQ(WaitForExit(*children_.back(), 5s), 0);

  other.Signal(SIGTERM);
  EXPECT_EQ(WaitForExit(other, 5s), 0);
  EXPECT_TRUE(desktop_->Windows().empty());
}

}  // namespace
}  // namespace kvo
