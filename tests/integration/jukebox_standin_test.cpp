// The jukebox stand-in as a real process, linked to a real Slink-e control
// over its socket: start-up, playlists of the library, the clock, searches,
// reconnecting and exit.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "common/asio.h"
#include "jukebox_library_files.h"
#include "platform/slinke/slinke.h"
#include "platform/winmsg/winmsg.h"
#include "support/eventually.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace kvo {
namespace {

using namespace std::chrono_literals;

class JukeboxStandinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("KVO_WINDOWS_DIR", (folder_ / "windows").c_str(), 1);
    ::setenv("KVO_JUKEBOX_SPEED", "1", 1);  // real time: the 3-second SOS must outlast prev on a loaded machine
    desktop_.emplace(folder_ / "windows");
    library_ = test::MakeJukeboxLibrary(folder_, folder_ / "home");
    OpenControl();
    jukebox_ = std::make_unique<test::Process>(std::filesystem::path(KVO_BIN_DIR) / "jukebox-standin",
                                               std::vector<std::string>{"--home", (folder_ / "home").native()},
                                               test::ProcessOptions{.capture_stdout = false, .capture_stderr = false});
    ASSERT_TRUE(WaitFor([&] { return LinkedUp(); }));
  }

  void TearDown() override {
    jukebox_.reset();
    ::unsetenv("KVO_WINDOWS_DIR");
    ::unsetenv("KVO_JUKEBOX_SPEED");
  }

  void OpenControl() {
    control_ = slinke::OpenSocketSlinke(context_, folder_ / "windows" / "slinke.sock");
    control_->SetNotificationHandler([this](std::int32_t, const std::string& text) { heard_.push_back(text); });
  }

  // Runs what is ready on the control's loop until the condition holds, at
  // most ten seconds.
  bool WaitFor(const std::function<bool()>& condition) {
    return test::Eventually(
        [&] {
          context_.restart();
          context_.poll();
          return condition();
        },
        10s, 20ms);
  }

  bool Heard(const std::string& text) const { return std::find(heard_.begin(), heard_.end(), text) != heard_.end(); }
  // The jukebox's start-up lines have all come (they may come in two
  // reads): what is heard next answers the test's own commands.
  bool LinkedUp() const { return Heard("startup") && Heard("using_player[CDJ stand-in]"); }

  // Sends the commands and waits for the notification `until`; answers what
  // was heard meanwhile.
  std::vector<std::string> Exchange(const std::vector<std::string>& commands, const std::string& until) {
    heard_.clear();
    for (const std::string& command : commands) EXPECT_EQ(control_->Send(command), 1) << command;
    EXPECT_TRUE(WaitFor([&] { return Heard(until); })) << "no " << until;
    return heard_;
  }

  test::TempFolder temp_{"jukebox"};
  std::filesystem::path folder_ = temp_.Path();
  std::optional<winmsg::Desktop> desktop_;
  test::JukeboxLibraryFiles library_;
  boost::asio::io_context context_;
  std::unique_ptr<slinke::SlinkeControl> control_;
  std::vector<std::string> heard_;
  std::unique_ptr<test::Process> jukebox_;
};

TEST_F(JukeboxStandinTest, OpensTheJukeboxWindowAndNamesItsPlayer) {
  const auto windows = desktop_->FindWindowsLike("Afx:400000:8:", "CDJ");
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_TRUE(Heard("using_player[CDJ stand-in]"));
  EXPECT_EQ(Exchange({"cdj:getstate"}, "state[stopped]").back(), "state[stopped]");
}

TEST_F(JukeboxStandinTest, LoadsAPlaylistOfTheLibraryAndReportsItsItems) {
  const std::string file = (library_.playlists / "Party.pla").native();
  EXPECT_EQ(Exchange({"cdj:playlist_load[Party]"}, "playlist_size[3,1000]"),
            (std::vector<std::string>{"playlist_filename[" + file + "]", "playlist_size[3,1000]"}));
  EXPECT_EQ(Exchange({"cdj:playlist_getitem[1]", "cdj:playlist_getitem[3]", "cdj:playlist_getitem[4]",
                      "cdj:playlist_getpointer[cur]", "cdj:playlist_getfilename"},
                     "playlist_filename[" + file + "]"),
            (std::vector<std::string>{
                R"(playlist_item["1","Gold","Abba","Dancing Queen","0:04","GOLD0001","1","1"])",
                R"(playlist_item["3","Gold","Abba","Gold","","GOLD0001","0","0"])",
                "playlist_pointer[1]", "playlist_filename[" + file + "]"}));
}

TEST_F(JukeboxStandinTest, PlaysOnTheClockAndAnswersTransportCommands) {
  Exchange({"cdj:notify_playing_item[on]", "cdj:notify_playing_timecode[on]", "cdj:playlist_load[Party.pla]"},
           "playlist_size[3,1000]");
  const auto started = Exchange({"cdj:playlist_play"}, "time[0:01]");
  ASSERT_GE(started.size(), 2u);
  EXPECT_EQ(started[0], "playlist_play");
  EXPECT_EQ(started[1], R"(playing["Gold","Abba","Dancing Queen","0:04","/music/Abba/Dancing Queen.mp3","GOLD0001","1"])");
  // The 4-second track ends by itself and the next item starts.
  EXPECT_TRUE(Heard("time[0:01]"));
  Exchange({}, R"(playing["Jazz","Queen","Bicycle Race","3:01","/music/Queen/Bicycle Race.mp3","JAZZ0001","1"])");
  EXPECT_EQ(desktop_->WindowText(desktop_->FindWindowsLike("Afx:400000:8:").front()), "CDJ - Queen - Bicycle Race");

  // Next enters the whole album of item 3, track by track; prev goes back.
  const std::string sos = R"(playing["Gold","Abba","SOS","0:03","/music/Abba/SOS.mp3","GOLD0001","2"])";
  Exchange({"cdj:playlist_next", "cdj:playlist_next"}, sos);
  EXPECT_TRUE(Heard(started[1]));
  Exchange({"cdj:playlist_prev"}, started[1]);
  EXPECT_EQ(Exchange({"cdj:playlist_pause"}, "playlist_pause").back(), "playlist_pause");
  EXPECT_EQ(Exchange({"cdj:getstate"}, "state[paused]").back(), "state[paused]");
  EXPECT_EQ(Exchange({"cdj:playlist_pause"}, "playlist_play").back(), "playlist_play");
  EXPECT_EQ(Exchange({"cdj:playlist_stop"}, "playlist_stop").back(), "playlist_stop");
  EXPECT_EQ(Exchange({"cdj:playlist_pointer [2]", "cdj:playlist_getpointer[cur]"}, "playlist_pointer[2]").front(),
            "playlist_play");
}

// A control that links up while the jukebox already plays (the plug-in
// flushes its queue, play included, before it switches the reports on) hears
// the current track at once; stopped, there is nothing to report. The track
// played is the long one, so that it still plays however slowly the machine
// runs the test.
TEST_F(JukeboxStandinTest, SwitchingTheTrackReportsOnWhilePlayingReportsTheCurrentTrack) {
  const std::string bicycle_race =
      R"(playing["Jazz","Queen","Bicycle Race","3:01","/music/Queen/Bicycle Race.mp3","JAZZ0001","1"])";
  EXPECT_EQ(Exchange({"cdj:notify_playing_item[on]", "cdj:getstate"}, "state[stopped]"),
            std::vector<std::string>{"state[stopped]"});
  Exchange({"cdj:notify_playing_item[off]", "cdj:playlist_load[Party.pla]", "cdj:playlist_pointer [2]"},
           "playlist_play");
  EXPECT_FALSE(Heard(bicycle_race));
  EXPECT_EQ(Exchange({"cdj:notify_playing_item[on]"}, bicycle_race).back(), bicycle_race);
}

TEST_F(JukeboxStandinTest, SearchesFillTheSearchListAndARandomPlaylist) {
  EXPECT_EQ(Exchange({"cdj:search_mode[track]", "cdj:search[o]"}, "searchlist_size[2,1000]").back(),
            "searchlist_size[2,1000]");
  const std::string waterloo =
      R"(searchlist_item["2","Gold","Abba","Waterloo [Live]","3:00","/music/Abba/Waterloo [Live].mp3","GOLD0001","3"])";
  EXPECT_EQ(Exchange({"cdj:searchlist_getitem[2]"}, waterloo).back(), waterloo);
  // Random mode on an emptied playlist plays the hits.
  EXPECT_EQ(Exchange({"cdj:playlist_clear", "cdj:playlist_mode[random]", "cdj:playlist_size"}, "playlist_size[2,1000]")
                .back(),
            "playlist_size[2,1000]");
  EXPECT_EQ(Exchange({"cdj:search[nothing like it]"}, "searchlist_size[0,1000]").back(), "searchlist_size[0,1000]");
}

TEST_F(JukeboxStandinTest, LinksUpAgainWhenTheControlReturnsAndEndsOnExit) {
  control_.reset();
  heard_.clear();
  OpenControl();
  ASSERT_TRUE(WaitFor([&] { return LinkedUp(); }));
  EXPECT_EQ(Exchange({"cdj:exit"}, "shutdown").back(), "shutdown");
  EXPECT_EQ(jukebox_->Wait(10s), 0);
  EXPECT_TRUE(desktop_->FindWindowsLike("Afx:400000:8:").empty());
}

}  // namespace
}  // namespace kvo
