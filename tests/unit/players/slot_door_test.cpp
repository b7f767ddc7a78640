// The slot's door: every command passes it in the order given, the unload
// too, while the player behind reads a long list or a command runs; a load
// that replaces a read names in one line what it drops.

#include "players/slot_door.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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

// A player that reads a playlist named "Long..." in the background, which a
// newer load replaces, or waits for its program for one named "Slow..." or
// "Start..." (one it can take back while a newer load, not "Missing...",
// is given): the slot waits until the test ends the wait.
class ReadingPlayer final : public BasicPlayer {
 public:
  ReadingPlayer() : BasicPlayer(PlayerType::WMP, ".m3u") { SetName("Media Player 1"); }
  void LoadPlaylist(const std::string& name) override {
    reached.push_back("LoadPlaylist " + name);
    read_.reset();
    if (name.starts_with("Long") || name.starts_with("Slow") || name.starts_with("Start")) read_ = name;
  }
  void UnloadPlayer() override { reached.push_back("UnloadPlayer"); }
  void PlayPlaylist() override { reached.push_back("PlayPlaylist"); }
  void PausePlayer() override { reached.push_back("PausePlayer"); }
  void NextTrack() override { reached.push_back("NextTrack"); }
  bool Waits() const override { return read_.has_value(); }
  std::optional<std::string> ReadALoadReplaces() const override {
    return read_ && read_->starts_with("Long") ? read_ : std::nullopt;
  }
  std::optional<LoadTakenBack> LoadToTakeBack(const PlaylistFound& newer) override {
    if (!read_ || !read_->starts_with("Start") || newer.file_name.starts_with("Missing")) return std::nullopt;
    return LoadTakenBack{*read_, told_by_its_server};
  }
  void TakeBackLoad() override {
    reached.push_back("TakeBackLoad " + *read_);
    read_.reset();
  }
  bool told_by_its_server = false;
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

// A load whose turn comes once a newer load was given is not carried out,
// whichever way it waited: held while a command ran, held while the player
// waited for its program, or given while its own hook was asked. Nothing of it reaches the
// player, what belongs to it goes with it, one line names it; the newer load
// and what follows it are done.
TEST_F(SlotDoorTest, ALoadReplacedBeforeItsTurnIsNotCarriedOut) {
  const std::string line =
      "Media Player 1 LoadPlaylist Party.m3u was not carried out: a load given after it "
      "replaced it before its turn";
  const std::function<void()> waits[] = {
      [this] {
        door_.Enter(remote::MemberNamed("StopPlayer"), [this] {
          door_.LoadPlaylist("Party.m3u");
          door_.PlayPlaylist();
          door_.LoadPlaylist("Jazz.m3u");
          door_.PlayPlaylist();
        });
      },
      [this] {
        door_.LoadPlaylist("Slow.m3u");
        door_.LoadPlaylist("Party.m3u");
        door_.PlayPlaylist();
        door_.LoadPlaylist("Jazz.m3u");
        door_.PlayPlaylist();
        player_->EndRead(true);
      },
  };
  for (const auto& wait : waits) {
    player_->reached.clear();
    host_.log.clear();
    wait();
    EXPECT_EQ(player_->reached.back(), "PlayPlaylist");
    EXPECT_EQ(std::count(player_->reached.begin(), player_->reached.end(), "LoadPlaylist Party.m3u"), 0);
    EXPECT_EQ(std::count(player_->reached.begin(), player_->reached.end(), "LoadPlaylist Jazz.m3u"), 1);
    EXPECT_EQ(std::count(player_->reached.begin(), player_->reached.end(), "PlayPlaylist"), 1);
    EXPECT_EQ(host_.log, Calls{line});
  }

  player_->reached.clear();
  host_.log.clear();
  door_.EnterHooked(
      "LoadPlaylist", HeldCalls::Kind::kLoad,
      [this] {
        door_.LoadPlaylist("Jazz.m3u");  // given while the hook is asked
        return true;
      },
      [this] { door_.Front().LoadPlaylist("Party.m3u"); });
  EXPECT_EQ(player_->reached, Calls{"LoadPlaylist Jazz.m3u"});
  EXPECT_EQ(host_.log, Calls{"Media Player 1 LoadPlaylist was not carried out: a load given after it replaced it "
                             "before its turn"});
}

// A load the player was given and still waits for (its program starts with
// it) is taken back when a newer load sure to load is given: nothing more of
// it reaches the player, what was held for it is dropped, and one line names
// both, unless its server says what became of it; a newer load the player
// cannot be sure of leaves it to play.
TEST_F(SlotDoorTest, ALoadStillStartingIsTakenBackByANewerOne) {
  struct Case {
    bool told_by_its_server;
    const char* newer;
    Calls reached;
    Calls log;
  };
  const Case cases[] = {
      {false, "Jazz.m3u", {"LoadPlaylist Start.m3u", "TakeBackLoad Start.m3u", "LoadPlaylist Jazz.m3u", "PlayPlaylist"}, {"Media Player 1 LoadPlaylist Start.m3u was not carried out, nor 1 command given after it (NextTrack): a "
                                                                                                                          "load given after it replaced it before it played"}},
      {true, "Jazz.m3u", {"LoadPlaylist Start.m3u", "TakeBackLoad Start.m3u", "LoadPlaylist Jazz.m3u", "PlayPlaylist"}, {"Media Player 1 LoadPlaylist Start.m3u: 1 command given after it was not carried out (NextTrack): a load "
                                                                                                                         "given after it replaced it before it played"}},
      {false, "Missing.m3u", {"LoadPlaylist Start.m3u", "PlayPlaylist", "NextTrack", "LoadPlaylist Missing.m3u", "PlayPlaylist"}, {}},
  };
  for (const Case& c : cases) {
    player_->reached.clear();
    host_.log.clear();
    player_->told_by_its_server = c.told_by_its_server;
    door_.LoadPlaylist("Start.m3u");
    door_.PlayPlaylist();
    door_.NextTrack();
    door_.LoadPlaylist(c.newer);
    door_.PlayPlaylist();
    if (player_->Waits()) player_->EndRead(true);
    EXPECT_EQ(player_->reached, c.reached) << c.newer;
    EXPECT_EQ(host_.log, c.log) << c.newer;
  }
  // Told by its server, with nothing held for it: no line of the slot's.
  player_->reached.clear();
  host_.log.clear();
  player_->told_by_its_server = true;
  door_.LoadPlaylist("Start.m3u");
  door_.LoadPlaylist("Jazz.m3u");
  EXPECT_EQ(player_->reached, (Calls{"LoadPlaylist Start.m3u", "TakeBackLoad Start.m3u", "LoadPlaylist Jazz.m3u"}));
  EXPECT_EQ(host_.log, Calls{});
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
