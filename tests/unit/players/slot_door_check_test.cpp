// The slot's door and a load whose check looked at the beginning of a long
// list only: the load and what follows it wait while the rest is checked
// apart from the host thread, then go on or are refused in one line.

#include "players/slot_door.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/vb_error.h"
#include "players/basic_player.h"
#include "players/playable_tracks.h"
#include "players/playlist_names.h"
#include "support/temp_folder.h"

namespace kvo {
namespace {

class RecordingHost final : public StandalonePlayerHost {
 public:
  void WriteLog(std::string_view, std::string_view message) override { log.emplace_back(message); }
  std::vector<std::string> log;
};

// A kind's player that records the commands reaching it.
class OwnPlayer final : public BasicPlayer {
 public:
  OwnPlayer() : BasicPlayer(PlayerType::Winamp, ".m3u") {}
  void LoadFoundPlaylist(const PlaylistFound& found) override {
    reached.push_back("LoadFoundPlaylist " + found.file_name + (found.rest_to_check ? " unchecked" : ""));
  }
  void LoadPlaylist(const std::string& name) override { reached.push_back("LoadPlaylist " + name); }
  void PlayPlaylist() override { reached.push_back("PlayPlaylist"); }
  void NextTrack() override { reached.push_back("NextTrack"); }
  std::vector<std::string> reached;
};

class SlotDoorCheckTest : public ::testing::Test {
 protected:
  SlotDoorCheckTest() {
    own_->SetName("Winamp 1");
    folder_.Write("music/there.mp3", "ID3");
    // Longer than the check on the host thread looks at, no track of it there.
    std::string unmounted = "#EXTM3U\n";
    while (unmounted.size() < 2 * kCheckedOnTheHostThread) {
      unmounted += "#EXTINF:200,Abba - Song\n/unmounted/Abba/Gold/Song " + std::to_string(unmounted.size()) + ".mp3\n";
    }
    folder_.Write("Unmounted.m3u", unmounted);
    folder_.Write("LastThere.m3u", unmounted + (folder_ / "music" / "there.mp3").native() + "\n");
  }
  PlaylistFound Found(const std::string& name) {
    return PlaylistFileToLoad(folder_.Path().native(), "", name, TracksItPlays(PlayerType::Winamp, folder_.Path()));
  }
  // Polls the door until the player is reached or a line is written.
  void PollUntilDone(SlotDoor& door) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (own_->reached.empty() && host_.log.empty() && std::chrono::steady_clock::now() < give_up) {
      door.GetPlayerInfo();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  test::TempFolder folder_{"slot-door"};
  RecordingHost host_;
  std::shared_ptr<OwnPlayer> own_ = std::make_shared<OwnPlayer>();
};

TEST_F(SlotDoorCheckTest, ALongListsRestIsCheckedApartWhileItsLoadAndWhatFollowsWait) {
  const std::string at = "the playlist file " + (folder_ / "Unmounted.m3u").string();
  for (const bool plays : {false, true}) {
    SCOPED_TRACE(plays);
    own_->reached.clear();
    host_.log.clear();
    SlotDoor door(own_, host_.Services());
    const PlaylistFound found = Found(plays ? "LastThere.m3u" : "Unmounted.m3u");
    ASSERT_TRUE(found.rest_to_check);
    door.LoadFoundPlaylist(found);
    door.PlayPlaylist();
    bool named = false;
    door.AfterLoad([&] { named = true; });
    door.NextTrack();
    EXPECT_TRUE(own_->reached.empty());
    PollUntilDone(door);
    if (plays) {
      EXPECT_EQ(own_->reached,
                (std::vector<std::string>{"LoadFoundPlaylist LastThere.m3u", "PlayPlaylist", "NextTrack"}));
      EXPECT_TRUE(host_.log.empty());
    } else {
      // What was given for the load goes with it; the rest goes on.
      EXPECT_EQ(own_->reached, std::vector<std::string>{"NextTrack"});
      EXPECT_EQ(host_.log, std::vector<std::string>{"Winamp 1: " + at + " holds nothing to play; nothing was loaded"});
    }
    EXPECT_EQ(named, plays);
  }
}

// A load given while a list's rest is checked waits in its turn: the list
// checked is loaded or refused first.
TEST_F(SlotDoorCheckTest, ALoadGivenWhileAListIsCheckedWaitsItsTurn) {
  SlotDoor door(own_, host_.Services());
  door.LoadFoundPlaylist(Found("Unmounted.m3u"));
  door.PlayPlaylist();
  door.LoadPlaylist("Jazz.m3u");
  door.PlayPlaylist();
  EXPECT_TRUE(own_->reached.empty());
  PollUntilDone(door);
  EXPECT_EQ(own_->reached, (std::vector<std::string>{"LoadPlaylist Jazz.m3u", "PlayPlaylist"}));
  EXPECT_EQ(host_.log.size(), 1u);
}

// A short list none of whose tracks is there is refused by the load's own
// check, at once.
TEST_F(SlotDoorCheckTest, AShortListIsCheckedWhole) {
  folder_.Write("Short.m3u", "#EXTM3U\n/unmounted/a.mp3\n");
  EXPECT_THROW(Found("Short.m3u"), VbError);
  folder_.Write("Short.m3u", "#EXTM3U\n/unmounted/a.mp3\nmusic/there.mp3\n");
  EXPECT_FALSE(Found("Short.m3u").rest_to_check);
}

}  // namespace
}  // namespace kvo
