/*
 * Drives a simulated media player through loading, playing, editing and closing a playlist. Its
 * time comes from a clock that the test moves by hand, so an hour of music passes at once and the
 * results do not depend on the machine's speed. Playlists are real M3U files written to a folder
 * of the test's own. The last test covers the form that hands out controls by index.
 */
#include <chrono>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "common/vb_error.h"
#include "platform/media/media_control.h"
#include "platform/media/media_playlist_file.h"
#include "platform/media/wmp_form.h"

namespace kvo::media {
namespace {

using namespace std::chrono_literals;

class MediaControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process ID and the test's name keep tests that run at the same time out of each other's
    // folders.
    folder_ = std::filesystem::temp_directory_path() /
              ("kvo_media_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string Write(const std::string& name, const std::string& text) {
    const std::filesystem::path file = folder_ / name;
    // Binary mode keeps line ends and Windows-1252 bytes as given. The stream is a temporary, so
    // the file is closed before its path is returned.
    std::ofstream(file, std::ios::binary) << text;
    return file.string();
  }

  // Three items: two of known length (10 s, 20 s) and one without #EXTINF.
  std::string ThreeItems() {
    // The blank line is skipped, and the third item is named after its file, "Bronze Age", with
    // length 0.
    return Write("Three.m3u",
                 "#EXTM3U\r\n#EXTINF:10,Abba - Gold\r\n/music/Abba/Gold/01 Gold.mp3\r\n\r\n"
                 "#EXTINF:20,Abba - Silver\r\n/music/Abba/Gold/02 Silver.mp3\r\n/music/x/Bronze Age.ogg\r\n");
  }

  // Moves only the clock. The control is not told; it works out where it stands when it is next
  // asked.
  void Run(std::chrono::steady_clock::duration d) { now_ += d; }

  std::filesystem::path folder_;
  // Declared before the control, whose clock function reads it through the fixture.
  std::chrono::steady_clock::time_point now_{};
  std::unique_ptr<MediaControl> control_ = MakeSimulatedControl([this] { return now_; });
};

TEST_F(MediaControlTest, ReadsItemsFromTheM3uFile) {
  struct Case {
    const char* text;
    std::vector<MediaItem> items;
  };
  // A title comes from after the comma; when that is absent or blank, the file's name without
  // folder and extension stands in. A length that is not a number becomes 0 but does not cost the
  // item its title.
  const Case cases[] = {
      {"#EXTM3U\n#EXTINF:245,A - B\nC:\\Music\\A\\B.mp3\n", {{"A - B", "C:\\Music\\A\\B.mp3", 245}}},
      {"/m/a/Song One.flac\n", {{"Song One", "/m/a/Song One.flac", 0}}},
      {"#EXTINF:x,Title\n/m/t.mp3\n", {{"Title", "/m/t.mp3", 0}}},
      {"#EXTINF:12\n/m/nocomma.mp3\n", {{"nocomma", "/m/nocomma.mp3", 12}}},
      {"#EXTINF:12,  \n/m/blank.mp3\n", {{"blank", "/m/blank.mp3", 12}}},
      // The length belongs to the next path only.
      {"#EXTINF:5,One\n/a.mp3\n/b.mp3\n", {{"One", "/a.mp3", 5}, {"b", "/b.mp3", 0}}},
      // A name in Windows-1252 bytes.
      {"#EXTINF:1,Caf\xe9\n/c.mp3\n", {{"Caf\xc3\xa9", "/c.mp3", 1}}},
      {"#EXTM3U\n# comment\n\n", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadPlaylistFile(Write("case.m3u", c.text)), c.items) << c.text;
  }
  EXPECT_TRUE(ReadPlaylistFile(folder_ / "missing.m3u").empty());
}

TEST_F(MediaControlTest, LoadsAndPlaysWithAutoStartOrWaitsReady) {
  EXPECT_FALSE(control_->HasPlaylist());
  EXPECT_FALSE(control_->currentMedia());
  // Having no playlist is an error for Count, unlike having an empty one, which counts 0 further
  // down.
  EXPECT_THROW(control_->Count(), std::logic_error);

  control_->SetURL(ThreeItems());
  EXPECT_EQ(control_->Count(), 3);
  EXPECT_EQ(control_->playState(), kStatePlaying);
  EXPECT_EQ(control_->currentMedia()->name, "Abba - Gold");

  // The setting takes effect at the next load, so the same file is loaded again to see it.
  control_->SetAutoStart(false);
  control_->SetURL(ThreeItems());
  EXPECT_EQ(control_->playState(), kStateReady);
  EXPECT_EQ(control_->currentMedia()->name, "Abba - Gold");
  control_->play();
  EXPECT_EQ(control_->playState(), kStatePlaying);

  // A missing file gives an empty playlist and no media.
  control_->SetURL((folder_ / "missing.m3u").string());
  EXPECT_TRUE(control_->HasPlaylist());
  EXPECT_EQ(control_->Count(), 0);
  EXPECT_FALSE(control_->currentMedia());
  // With nothing to play, play() changes no state and does not throw.
  control_->play();
  EXPECT_EQ(control_->playState(), kStateReady);
}

TEST_F(MediaControlTest, TransportFollowsTheClock) {
  control_->SetURL(ThreeItems());
  Run(4s);
  control_->pause();
  EXPECT_EQ(control_->playState(), kStatePaused);
  Run(60s);  // paused: the time stands
  control_->play();
  // 4 s before the pause and 5 s after it make 9 s of a 10 s item, so the first is still current.
  // Had the 60 s of the pause counted, it would be over.
  Run(5s);
  EXPECT_EQ(control_->currentMedia()->name, "Abba - Gold");
  Run(2s);  // 11 s into a 10 s item: the second plays
  EXPECT_EQ(control_->currentMedia()->name, "Abba - Silver");
  EXPECT_EQ(control_->playState(), kStatePlaying);
  control_->next();
  EXPECT_EQ(control_->currentMedia()->name, "Bronze Age");
  Run(3600s);  // no length: it never ends by itself
  EXPECT_EQ(control_->playState(), kStatePlaying);
  control_->next();  // at the last item: nothing
  EXPECT_EQ(control_->currentMedia()->name, "Bronze Age");
  control_->stop();
  EXPECT_EQ(control_->playState(), kStateStopped);
  control_->previous();  // stopped: moves and stays stopped
  EXPECT_EQ(control_->currentMedia()->name, "Abba - Silver");
  EXPECT_EQ(control_->playState(), kStateStopped);
  control_->playItem(0);
  EXPECT_EQ(control_->playState(), kStatePlaying);
  // Three items have the indexes 0 to 2.
  EXPECT_THROW(control_->playItem(3), std::out_of_range);
}

TEST_F(MediaControlTest, TheLastItemEndsInMediaEndedThenStopped) {
  control_->SetURL(Write("two.m3u", "#EXTINF:3,One\n/a.mp3\n#EXTINF:3,Two\n/b.mp3\n"));
  // The two items last 6 s together, so this is half a second past the end, where the ended state
  // still shows. One more second turns it into stopped.
  Run(6s + 500ms);
  EXPECT_EQ(control_->playState(), kStateMediaEnded);
  EXPECT_EQ(control_->currentMedia()->name, "Two");
  Run(1s);
  EXPECT_EQ(control_->playState(), kStateStopped);
  // Read only long after: the same end.
  control_->playItem(0);
  // No call comes between start and end, so a single query has to carry the control across both
  // items and through the ended state.
  Run(60s);
  EXPECT_EQ(control_->playState(), kStateStopped);
  EXPECT_EQ(control_->currentMedia()->name, "Two");
}

TEST_F(MediaControlTest, PlaylistEditsKeepTheCurrentItem) {
  control_->SetURL(ThreeItems());
  control_->playItem(1);
  // Inserting at the current index pushes the current item from 1 to 2; the control follows the
  // item, not the number.
  control_->insertItem(1, "/new/Inserted.mp3");
  EXPECT_EQ(control_->item(1).name, "Inserted");
  EXPECT_EQ(control_->currentMedia()->name, "Abba - Silver");
  control_->appendItem("/new/Last.wav");
  EXPECT_EQ(control_->item(control_->Count() - 1).sourceURL, "/new/Last.wav");
  // Removing the item at 0 moves the current one back from 2 to 1, the index that is removed next.
  control_->RemoveItem(0);
  EXPECT_EQ(control_->currentMedia()->name, "Abba - Silver");
  control_->RemoveItem(1);  // the current one: stopped at the next
  EXPECT_EQ(control_->playState(), kStateStopped);
  EXPECT_EQ(control_->currentMedia()->name, "Bronze Age");
  // Removing from the back keeps the remaining indexes valid.
  for (int i = control_->Count() - 1; i >= 0; --i) control_->RemoveItem(i);
  EXPECT_FALSE(control_->currentMedia());
  EXPECT_THROW(control_->RemoveItem(0), std::out_of_range);
  // Emptying a playlist is not closing it: only close() leaves the control with no playlist and no
  // URL.
  control_->close();
  EXPECT_FALSE(control_->HasPlaylist());
  EXPECT_EQ(control_->URL(), "");
}

TEST_F(MediaControlTest, SettingsAndTheForm) {
  // Volumes outside 0 to 100 are brought to the nearer limit instead of being refused.
  control_->SetVolume(150);
  EXPECT_EQ(control_->Volume(), 100);
  control_->SetVolume(-3);
  EXPECT_EQ(control_->Volume(), 0);
  EXPECT_TRUE(control_->autoStart());
  EXPECT_FALSE(control_->mute());

  WMPForm form([this] { return now_; });
  EXPECT_FALSE(form.IsLoaded());
  // Asking for a control is what loads the form; constructing it does not. Valid indexes run from
  // 0 to 13, and the last is the browser's control, the same object under both names.
  MediaControl& thirteen = form.Control(13);
  EXPECT_TRUE(form.IsLoaded());
  EXPECT_NE(&thirteen, &form.Control(0));
  EXPECT_EQ(&thirteen, &form.Control(WMPForm::kBrowserControl));
  EXPECT_THROW(form.Control(14), VbError);
  EXPECT_THROW(form.Control(-1), VbError);
}

}  // namespace
}  // namespace kvo::media
