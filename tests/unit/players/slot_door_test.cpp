// The slot's door: every command passes it in the order given, the unload
// too, while the player behind reads a long list or a command runs; a load
// that replaces a read names in one line what it drops.

#include "players/slot_door.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "players/basic_player.h"
#include "recording_link.h"

namespace kvo {
namespace {

class LoggingHost final : public StandalonePlayerHost {
 public:
  LoggingHost() { remote = &link; }
  void WriteLog(std::string_view, std::string_view message) override { log.emplace_back(message); }
  test::RecordingLink link;
  std::vector<std::string> log;
};

// A player that reads a playlist named "Long..." in the background: the
// slot waits until the test ends the read.
class ReadingPlayer final : public BasicPlayer {
 public:
  ReadingPlayer() : BasicPlayer(PlayerType::WMP, ".m3u") { SetName("Media Player 1"); }
  void LoadPlaylist(const std::string& name) override {
    reached.push_back("LoadPlaylist " + name);
    read_.reset();
    if (name.starts_with("Long")) read_ = name;
  }
  void UnloadPlayer() override { reached.push_back("UnloadPlayer"); }
  void PlayPlaylist() override { reached.push_back("PlayPlaylist"); }
  void PausePlayer() override { reached.push_back("PausePlayer"); }
  void NextTrack() override { reached.push_back("NextTrack"); }
  bool Waits() const override { return read_.has_value(); }
  std::optional<std::string> ReadALoadReplaces() const override { return read_; }
  // The read ends: the list is loaded, or (false) nothing was.
  void EndRead(bool loaded) {
    read_.reset();
    LoadEnded(loaded);
    WaitOver();
  }
  std::vector<std::string> reached;

 private:
  std::optional<std::string> read_;
};

using Calls = std::vector<std::string>;

class SlotDoorTest : public ::testing::Test {
 protected:
  LoggingHost host_;
  std::shared_ptr<ReadingPlayer> player_ = std::make_shared<ReadingPlayer>();
  SlotDoor door_{player_, host_.Services()};
};

TEST_F(SlotDoorTest, WhatIsGivenWhileAListIsReadGoesOnInItsOrderTheUnloadToo) {
  door_.LoadPlaylist("Long.m3u");
  door_.PlayPlaylist();
  door_.NextTrack();
  door_.UnloadPlayer();
  door_.PausePlayer();
  EXPECT_EQ(player_->reached, Calls{"LoadPlaylist Long.m3u"});
  player_->EndRead(true);
  EXPECT_EQ(player_->reached,
            (Calls{"LoadPlaylist Long.m3u", "PlayPlaylist", "NextTrack", "UnloadPlayer", "PausePlayer"}));
  EXPECT_EQ(host_.log, Calls{});
}

TEST_F(SlotDoorTest, ALoadThatLoadedNothingTakesItsOwnCommandsWithItUnnamed) {
  door_.LoadPlaylist("Long.m3u");
  door_.PlayPlaylist();
  door_.PausePlayer();
  player_->EndRead(false);
  EXPECT_EQ(player_->reached, (Calls{"LoadPlaylist Long.m3u", "PausePlayer"}));
  EXPECT_EQ(host_.log, Calls{});
}

TEST_F(SlotDoorTest, ALoadThatReplacesAReadNamesWhatItDropsInOneLine) {
  door_.LoadPlaylist("Long.m3u");
  door_.PlayPlaylist();
  door_.NextTrack();
  door_.NextTrack();
  door_.PausePlayer();
  door_.LoadPlaylist("Short.m3u");
  door_.PlayPlaylist();
  EXPECT_EQ(player_->reached, (Calls{"LoadPlaylist Long.m3u", "LoadPlaylist Short.m3u", "PlayPlaylist"}));
  EXPECT_EQ(host_.log, Calls{"Media Player 1 LoadPlaylist Short.m3u: 3 commands given for Long.m3u were not carried "
                             "out (NextTrack (2 times), PausePlayer): it was replaced before it was read"});
}

// A command that runs (one waiting for its script's hook) holds the slot's
// commands given meanwhile until it is done.
TEST_F(SlotDoorTest, WhatIsGivenWhileACommandRunsWaitsForIt) {
  door_.Enter(remote::MemberNamed("PausePlayer"), [this] {
    door_.NextTrack();
    door_.UnloadPlayer();
    door_.Front().PausePlayer();
  });
  EXPECT_EQ(player_->reached, (Calls{"PausePlayer", "NextTrack", "UnloadPlayer"}));
}

// A command whose user-script hook is asked first passes the door with its
// hook as one: what is given while the hook runs waits for the command and
// for the steps the command gives as its next (a load's play), also while
// the load is read; a load its hook refuses in its turn takes the commands
// of that load held after it along.
TEST_F(SlotDoorTest, AHookAndItsCommandPassAsOne) {
  using enum HeldCalls::Kind;
  const auto play_next = [this] {
    door_.EnterHooked(
        "PlayPlaylist", kOfLoad, [] { return true; }, [this] { door_.Front().PlayPlaylist(); },
        SlotDoor::Turn::kNext);
  };
  for (const char* playlist : {"Short.m3u", "Long.m3u"}) {
    SCOPED_TRACE(playlist);
    player_->reached.clear();
    door_.EnterHooked(
        "LoadPlaylist", kLoad,
        [this] {
          door_.PausePlayer();  // given while the hook runs
          return true;
        },
        [&, playlist] {
          door_.Front().LoadPlaylist(playlist);
          play_next();
        });
    if (door_.Waits()) player_->EndRead(true);
    EXPECT_EQ(player_->reached, (Calls{"LoadPlaylist " + std::string(playlist), "PlayPlaylist", "PausePlayer"}));
  }

  player_->reached.clear();
  door_.LoadPlaylist("Long.m3u");
  door_.EnterHooked(
      "LoadPlaylist", kLoad, [] { return false; }, [this] { door_.Front().LoadPlaylist("Other.m3u"); });
  door_.PlayPlaylist();
  door_.PausePlayer();
  player_->EndRead(true);
  EXPECT_EQ(player_->reached, (Calls{"LoadPlaylist Long.m3u", "PausePlayer"}));
  EXPECT_EQ(host_.log, Calls{});
}

}  // namespace
}  // namespace kvo
