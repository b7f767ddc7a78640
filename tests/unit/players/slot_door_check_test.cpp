// The slot's door and a load whose check looked at the beginning of a long
// list only: the load and what follows it wait while the rest is checked
// apart from the host thread; the check's end, handed to the host's loop,
// lets them go on or refuses the load in one line, with no poll of the slot.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/event_loop.h"
#include "common/vb_error.h"
#include "players/basic_player.h"
#include "players/playable_tracks.h"
#include "players/playlist_names.h"
#include "players/slot_door.h"
#include "remote_protocol/members.h"
#include "support/temp_folder.h"

namespace kvo {
namespace {

using Calls = std::vector<std::string>;

// The house's host: its log, and its loop, which nothing polls the slot on.
class LoopHost final : public StandalonePlayerHost {
 public:
  void WriteLog(std::string_view, std::string_view message) override { log.emplace_back(message); }
  EventLoop* HostLoop() noexcept override { return &loop; }
  EventLoop loop;
  Calls log;
};

// A kind's player that records the commands reaching it, and fails a test
// that polls it.
class OwnPlayer final : public BasicPlayer {
 public:
  OwnPlayer() : BasicPlayer(PlayerType::Winamp, ".m3u") { SetName("Winamp 1"); }
  void LoadFoundPlaylist(const PlaylistFound& found) override {
    reached.push_back("LoadFoundPlaylist " + found.file_name + (found.rest_to_check ? " unchecked" : ""));
  }
  void LoadPlaylist(const std::string& name) override { reached.push_back("LoadPlaylist " + name); }
  void PlayPlaylist() override { reached.push_back("PlayPlaylist"); }
  void NextTrack() override { reached.push_back("NextTrack"); }
  void PausePlayer() override { reached.push_back("PausePlayer"); }
  void UnloadPlayer() override { reached.push_back("UnloadPlayer"); }
  Variant GetPlayerInfo() override {
    ADD_FAILURE() << "the slot was polled";
    return {};
  }
  Calls reached;
};

class SlotDoorCheckTest : public ::testing::Test {
 protected:
  SlotDoorCheckTest() {
    folder_.Write("music/there.mp3", "ID3");
    // Longer than the check on the host thread looks at, no track of it there.
    std::string unmounted = "#EXTM3U\n";
    while (unmounted.size() < 4 * kCheckedOnTheHostThread) {
      unmounted += "#EXTINF:200,Abba - Song\n/unmounted/Abba/Gold/Song " + std::to_string(unmounted.size()) + ".mp3\n";
    }
    folder_.Write("Unmounted.m3u", unmounted);
    folder_.Write("LastThere.m3u", unmounted + (folder_ / "music" / "there.mp3").native() + "\n");
  }
  PlaylistFound Found(const std::string& name) {
    return PlaylistFileToLoad(folder_.Path().native(), "", name, TracksItPlays(PlayerType::Winamp, folder_.Path()),
                              kCheckedOnTheHostThread);
  }
  // Runs the host's loop, as the house does, until `done` or 30 s.
  void RunLoopUntil(const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < give_up) {
      host_.loop.Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // Runs the loop a moment longer: nothing more comes.
  void RunLoopAWhile() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    RunLoopUntil([&] { return std::chrono::steady_clock::now() >= until; });
  }
  std::string Refusal(const std::string& name) const {
    return "Winamp 1: the playlist file " + (folder_ / name).string() + " holds nothing to play; nothing was loaded";
  }

  test::TempFolder folder_{"slot-door-check"};
  LoopHost host_;
  std::shared_ptr<OwnPlayer> own_ = std::make_shared<OwnPlayer>();
};

// By the door's own load (a device, a button, the script) and by a load
// whose hook ran first (voice, the page), its play its next step: the load
// and what follows wait for the check, which ends with no poll of the slot;
// a list none of whose tracks is there is refused in one line, its own
// commands go with it, and what else waited goes on in its order.
TEST_F(SlotDoorCheckTest, ALongListsRestIsCheckedApartAndItsEndLetsWhatWaitedGoOn) {
  for (const bool hooked : {false, true}) {
    for (const bool plays : {false, true}) {
      SCOPED_TRACE(std::string(hooked ? "hooked" : "own") + (plays ? ", plays" : ", nothing there"));
      own_->reached.clear();
      host_.log.clear();
      SlotDoor door(own_, host_.Services());
      const std::string name = plays ? "LastThere.m3u" : "Unmounted.m3u";
      const PlaylistFound found = Found(name);
      ASSERT_TRUE(found.rest_to_check);
      if (hooked) {
        door.EnterHooked(
            "LoadPlaylist", HeldCalls::Kind::kLoad, [] { return true; },
            [&door, found] {
              door.LoadFoundInTurn(found);
              door.EnterHooked(
                  "PlayPlaylist", HeldCalls::KindOf(remote::MemberNamed("PlayPlaylist")), [] { return true; },
                  [&door] { door.Front().PlayPlaylist(); }, SlotDoor::Turn::kNext);
            });
      } else {
        door.LoadFoundPlaylist(found);
        door.PlayPlaylist();
      }
      bool named = false;
      door.AfterLoad([&] { named = true; });
      door.NextTrack();
      door.PausePlayer();
      EXPECT_TRUE(own_->reached.empty());
      EXPECT_TRUE(door.Waits());
      RunLoopUntil([&] { return own_->reached.size() >= 2 || !host_.log.empty(); });
      RunLoopAWhile();
      if (plays) {
        EXPECT_EQ(own_->reached, (Calls{"LoadFoundPlaylist " + name, "PlayPlaylist", "NextTrack", "PausePlayer"}));
        EXPECT_EQ(host_.log, Calls{});
      } else {
        EXPECT_EQ(own_->reached, (Calls{"NextTrack", "PausePlayer"}));
        EXPECT_EQ(host_.log, Calls{Refusal(name)});
      }
      EXPECT_EQ(named, plays);
      EXPECT_FALSE(door.Waits());
    }
  }
}

// A load given while a list is checked replaces it: it goes on at once, and
// one line names the load it replaced and the commands given after it; the
// check stopped tells nothing.
TEST_F(SlotDoorCheckTest, ALoadGivenWhileAListIsCheckedReplacesItAndNamesWhatItDrops) {
  SlotDoor door(own_, host_.Services());
  door.LoadFoundPlaylist(Found("Unmounted.m3u"));
  door.PlayPlaylist();
  door.NextTrack();
  door.LoadPlaylist("Jazz.m3u");
  door.PlayPlaylist();
  EXPECT_EQ(own_->reached, (Calls{"LoadPlaylist Jazz.m3u", "PlayPlaylist"}));
  // Its own play goes with it unnamed.
  EXPECT_EQ(host_.log, Calls{"Winamp 1 LoadPlaylist Jazz.m3u: Unmounted.m3u was not loaded, nor 1 command given after "
                             "it carried out (NextTrack): it was replaced before its check ended"});
  // One replaced with nothing given for it is named alone, and a list found
  // in its place is checked in its turn.
  door.LoadFoundPlaylist(Found("Unmounted.m3u"));
  door.LoadFoundPlaylist(Found("LastThere.m3u"));
  EXPECT_EQ(host_.log.back(),
            "Winamp 1 LoadPlaylist LastThere.m3u: Unmounted.m3u was not loaded: it was replaced before its check ended");
  door.NextTrack();
  RunLoopUntil([&] { return own_->reached.size() >= 4; });
  RunLoopAWhile();
  EXPECT_EQ(own_->reached, (Calls{"LoadPlaylist Jazz.m3u", "PlayPlaylist", "LoadFoundPlaylist LastThere.m3u", "NextTrack"}));
  EXPECT_EQ(host_.log.size(), 2u);
}

// A door that goes while it checks a list is told nothing after it.
TEST_F(SlotDoorCheckTest, ADoorGoneWhileItChecksIsToldNothing) {
  {
    SlotDoor door(own_, host_.Services());
    door.LoadFoundPlaylist(Found("Unmounted.m3u"));
    door.PlayPlaylist();
  }
  RunLoopAWhile();
  EXPECT_EQ(own_->reached, Calls{});
  EXPECT_EQ(host_.log, Calls{});
}

// A short list is checked whole by the load's own check, at once, and so is
// a long one where no loop would tell the door of a check's end.
TEST_F(SlotDoorCheckTest, AShortListOrOneWithNoLoopIsCheckedAtOnce) {
  folder_.Write("Short.m3u", "#EXTM3U\n/unmounted/a.mp3\n");
  EXPECT_THROW(Found("Short.m3u"), VbError);
  folder_.Write("Short.m3u", "#EXTM3U\n/unmounted/a.mp3\nmusic/there.mp3\n");
  EXPECT_FALSE(Found("Short.m3u").rest_to_check);

  StandalonePlayerHost no_loop;
  SlotDoor door(own_, no_loop.Services());
  door.LoadFoundPlaylist(Found("LastThere.m3u"));
  EXPECT_EQ(own_->reached, Calls{"LoadFoundPlaylist LastThere.m3u"});
}

}  // namespace
}  // namespace kvo
