// The remote forwarder: which members reach the remote link, in what form,
// and which run on the kind's own player.

#include "players/remote_forwarder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "common/variant.h"
#include "players/player_members.h"
#include "players/slot_door.h"
#include "recording_link.h"

namespace kvo {
namespace {

const std::string kEot(1, '\x04');

using test::RecordingLink;

class RecordingHost final : public StandalonePlayerHost {
 public:
  RecordingHost() { remote = &link; }
  void WriteLog(std::string_view, std::string_view message) override { log.emplace_back(message); }
  RecordingLink link;
  std::vector<std::string> log;
};

// A kind's own player that records the members reaching it; muting pauses
// through Self(), as the Winamp player does.
class OwnPlayer final : public BasicPlayer {
 public:
  OwnPlayer() : BasicPlayer(PlayerType::Winamp, ".m3u") {}
  void PlayPlayer() override { reached.push_back("PlayPlayer"); }
  void PausePlayer() override { reached.push_back("PausePlayer"); }
  void LoadPlaylist(const std::string& name) override { reached.push_back("LoadPlaylist " + name); }
  void PlayerMuteToggle() override { Self().PausePlayer(); }
  void SetPlayerInfo(const std::string& text) override { reached.push_back("SetPlayerInfo " + Shown(text)); }
  void SetCurrentStatus(const std::string& text) override { reached.push_back("SetCurrentStatus " + Shown(text)); }
  void RemotePlaylistLoaded(const std::string& name) override { reached.push_back("RemotePlaylistLoaded " + name); }
  std::vector<std::string> reached;

 private:
  static std::string Shown(std::string text) {
    std::replace(text.begin(), text.end(), '\0', ';');
    return text;
  }
};

// A player-info record.
std::string Info(const std::string& status, int position) {
  return status + '\0' + std::to_string(position) + '\0' + "200";
}

class RemoteForwarderTest : public ::testing::Test {
 protected:
  RemoteForwarderTest() {
    own_->SetIndex(4);
    own_->SetName("Winamp 2");
  }
  RecordingHost host_;
  std::shared_ptr<OwnPlayer> own_ = std::make_shared<OwnPlayer>();
};

TEST_F(RemoteForwarderTest, TheServersMembersGoByNameExceptTheKindsOwn) {
  constexpr std::string_view kOwn[] = {"PlayPlayer", "LoadPlaylist"};
  RemoteForwarder forwarder(own_, host_.Services(), kOwn);
  for (const remote::Member& member : remote::kMembers) {
    if (!member.Forwarded()) continue;
    const std::string name(member.name);
    CallMember(forwarder, name, MemberCall::Method,
               member.argument ? std::vector<Variant>{Variant(name == "PlayPlaylistItem" ? "3" : "x.m3u")}
                               : std::vector<Variant>{});
  }
  EXPECT_EQ(own_->reached, (std::vector<std::string>{"LoadPlaylist x.m3u", "PlayPlayer"}));
  const std::vector<std::string> expected = {
      "4:ClearPlaylist", "4:connect",
      "4:LoadPlayer", "4:LoopPlaylist",
      "4:NextTrack", "4:PausePlayer",
      "4:PlayPlaylist", "4:PlayPlaylistItem" + kEot + "3",
      "4:PlaylistAddBottom" + kEot + "x.m3u", "4:PlaylistAddNext" + kEot + "x.m3u",
      "4:PlaylistAddTop" + kEot + "x.m3u", "4:PrevTrack",
      "4:SavePlaylist" + kEot + "x.m3u", "4:Search" + kEot + "x.m3u",
      "4:ShufflePlaylist", "4:StopPlayer",
      "4:UnloadPlayer", "4:VolumeDown",
      "4:VolumeUp"};
  EXPECT_EQ(host_.link.sent, expected);
}

TEST_F(RemoteForwarderTest, OwnMembersCallTheirSiblingsThroughTheForwarder) {
  {
    RemoteForwarder forwarder(own_, host_.Services(), {});
    EXPECT_TRUE(own_->IsRemote());
    forwarder.PlayerMuteToggle();                                             // not a member the server performs: the own player mutes...
    EXPECT_EQ(host_.link.sent, (std::vector<std::string>{"4:PausePlayer"}));  // ...by a forwarded pause
    EXPECT_TRUE(own_->reached.empty());
    EXPECT_THROW(forwarder.AwakenPlayer(), std::exception);  // a member the kind lacks stays absent
  }
  EXPECT_FALSE(own_->IsRemote());  // the forwarder is gone: the player is its own again
  own_->PlayerMuteToggle();
  EXPECT_EQ(own_->reached, (std::vector<std::string>{"PausePlayer"}));
}

TEST_F(RemoteForwarderTest, PlaylistNamesThatWouldLeaveTheFolderAreRefusedBeforeSending) {
  RemoteForwarder forwarder(own_, host_.Services(), {});
  forwarder.LoadPlaylist("../x.m3u");
  forwarder.SavePlaylist("a/b\n.m3u");
  EXPECT_TRUE(host_.link.sent.empty());
  EXPECT_EQ(host_.log, (std::vector<std::string>{"Winamp 2 LoadPlaylist refused the playlist name ../x.m3u",
                                                 "Winamp 2 SavePlaylist refused the playlist name a/b?.m3u"}));
}

// The server restarted and holds nothing once the connection is back: it is
// given what the slot played again (its playlist, at its item, in the state
// the commands given meanwhile asked for), with one log line once it is
// back, and the slot keeps its copies until the server plays. A server that
// loaded it without putting it there (its player plays the first item) is
// put there.
TEST_F(RemoteForwarderTest, ARestartedServerIsGivenWhatTheSlotPlayedAgain) {
  RemoteForwarder forwarder(own_, host_.Services(), {}, true);
  forwarder.LoadPlaylist("Party.m3u");
  forwarder.NextTrack();
  forwarder.SetPlayerInfo(Info("playing", 1));
  forwarder.PausePlayer();  // while the server is down
  host_.link.sent.clear();
  own_->reached.clear();

  // The playlist goes again first.
  host_.link.link_ups = 2;
  forwarder.SetPlayerInfo(Info("unloaded", -1));
  forwarder.SetCurrentStatus(std::string(9, '\0'));
  const std::string restore = "4:RestorePlaylist" + kEot + "Party.m3u\t2\tpaused";
  EXPECT_EQ(host_.link.sent, (std::vector<std::string>{"4:connect", restore}));
  // The copies stay; the kind's player knows the playlist's name again.
  EXPECT_EQ(own_->reached, std::vector<std::string>{"RemotePlaylistLoaded Party.m3u"});
  own_->reached.clear();
  EXPECT_TRUE(host_.log.empty());
  forwarder.RestoreAnswered("1");
  // Its item and state once the server's player plays it (its program
  // started), not before: a command to a program still starting is lost.
  forwarder.SetPlayerInfo(Info("unloaded", -1));
  EXPECT_EQ(host_.link.sent.size(), 2u);
  forwarder.SetPlayerInfo(Info("playing", 0));
  EXPECT_EQ(host_.link.sent,
            (std::vector<std::string>{"4:connect", restore, "4:PlayPlaylistItem" + kEot + "2", "4:PausePlayer"}));
  forwarder.SetPlayerInfo(Info("playing", 1));  // on its way
  EXPECT_TRUE(own_->reached.empty());
  forwarder.SetPlayerInfo(Info("paused", 1));
  forwarder.SetCurrentStatus("x");
  EXPECT_EQ(own_->reached, (std::vector<std::string>{"SetPlayerInfo paused;1;200", "SetCurrentStatus x"}));
  EXPECT_EQ(host_.link.sent.size(), 4u);  // once
  EXPECT_EQ(host_.log, std::vector<std::string>{"Winamp 2: back at item 2 of Party.m3u, paused"});
}

// What the slot played, kept by its program: a forwarder of the program's
// next run (its connection's first answer says the server holds nothing)
// gives it again as the running one does; one made in the same run (the
// settings read again) takes it without giving it again. The slot given
// another program recalls nothing.
TEST_F(RemoteForwarderTest, WhatTheSlotPlayedIsKeptForItsNextForwarder) {
  // The program's kept slots, in memory.
  struct Kept final : KeptSlots {
    std::optional<SlotResume::Kept> Recall(std::int16_t slot, const KeptOwner& owner) override {
      const auto found = kept.find(slot);
      if (found == kept.end() || found->second.first != owner.program) return std::nullopt;
      return found->second.second;
    }
    void Keep(std::int16_t slot, const KeptOwner& owner, const std::optional<SlotResume::Kept>& what) override {
      if (what) {
        kept[slot] = {owner.program, *what};
      } else {
        kept.erase(slot);
      }
    }
    std::map<std::int16_t, std::pair<std::string, SlotResume::Kept>> kept;
  } kept;
  own_->SetExecutableFile("//MUSICPC/winamp/winamp.exe");
  PlayerServices services = host_.Services();
  services.kept_slots = &kept;
  {
    RemoteForwarder forwarder(own_, services, {}, true);
    forwarder.LoadPlaylist("Party.m3u");
    EXPECT_TRUE(kept.kept.empty()) << "kept before the server played it";
    forwarder.SetPlayerInfo(Info("playing", 0));
    forwarder.NextTrack();
    forwarder.PausePlayer();
  }
  ASSERT_EQ(kept.kept.count(4), 1u);
  EXPECT_EQ(kept.kept[4].second, (SlotResume::Kept{"Party.m3u", 1, "paused", 1}));

  // The settings are read again: the same connection, nothing lost.
  host_.link.sent.clear();
  {
    RemoteForwarder forwarder(own_, services, {}, true);
    forwarder.SetPlayerInfo(Info("paused", 1));
    EXPECT_TRUE(host_.link.sent.empty());
  }

  // The program's next run: its first connection finds a server that holds nothing.
  kept.kept[4].second.played_on = SlotResume::kEarlierRun;
  host_.link.link_ups = 1;
  {
    RemoteForwarder forwarder(own_, services, {}, true);
    forwarder.SetPlayerInfo(Info("unloaded", -1));
    EXPECT_EQ(host_.link.sent, (std::vector<std::string>{"4:connect", "4:RestorePlaylist" + kEot + "Party.m3u\t2\tpaused"}));
    // The server put it where it was as it loaded it: nothing more goes.
    forwarder.RestoreAnswered("1");
    forwarder.SetPlayerInfo(Info("paused", 1));
    EXPECT_EQ(host_.link.sent.size(), 2u);
    EXPECT_EQ(host_.log.back(), "Winamp 2: back at item 2 of Party.m3u, paused");
    forwarder.UnloadPlayer();
  }
  EXPECT_TRUE(kept.kept.empty()) << "an unloaded slot has nothing to give again";

  // Another program in the slot recalls nothing.
  kept.kept[4] = {"//MUSICPC/other/winamp.exe", {"Party.m3u", 1, "paused", SlotResume::kEarlierRun}};
  host_.link.sent.clear();
  RemoteForwarder forwarder(own_, services, {}, true);
  forwarder.SetPlayerInfo(Info("unloaded", -1));
  EXPECT_TRUE(host_.link.sent.empty());
}

// The program's next run finds the server still playing what the slot was
// given: nothing goes again, and one line says the slot is back.
TEST_F(RemoteForwarderTest, AServerThatPlayedOnSaysTheSlotIsBackOnce) {
  struct OneEntry final : KeptSlots {
    std::optional<SlotResume::Kept> Recall(std::int16_t, const KeptOwner&) override {
      return SlotResume::Kept{"Party.m3u", 1, "paused", SlotResume::kEarlierRun};
    }
    void Keep(std::int16_t, const KeptOwner&, const std::optional<SlotResume::Kept>&) override {}
  } kept;
  PlayerServices services = host_.Services();
  services.kept_slots = &kept;
  host_.link.link_ups = 1;
  RemoteForwarder forwarder(own_, services, {}, true);
  forwarder.SetPlayerInfo(Info("paused", 1));
  forwarder.SetPlayerInfo(Info("paused", 1));
  EXPECT_TRUE(host_.link.sent.empty());
  EXPECT_EQ(host_.log, std::vector<std::string>{"Winamp 2: back at item 2 of Party.m3u, paused (its server played on)"});
}

// A first answer of "unloaded" on the connection that took the playlist
// (its player's program still starting) loses nothing: nothing goes again.
TEST_F(RemoteForwarderTest, APlaylistNotYetPlayingIsNotGivenAgain) {
  RemoteForwarder forwarder(own_, host_.Services(), {}, true);
  host_.link.link_ups = 0;
  forwarder.LoadPlaylist("Party.m3u");  // queued while the connection comes up
  host_.link.link_ups = 1;
  host_.link.sent.clear();
  forwarder.SetPlayerInfo(Info("unloaded", -1));
  EXPECT_TRUE(host_.link.sent.empty());
  EXPECT_EQ(own_->reached.back(), "SetPlayerInfo unloaded;-1;200");
}

// A server that answered a load, then ended while its player's program
// started with it (it never answered that it plays): the server that comes
// back is given it again, at its first item, playing; a load it refused is not.
TEST_F(RemoteForwarderTest, ALoadItsServerAnsweredIsGivenAgainAfterTheServerEndedWhileItStarted) {
  for (const bool loaded : {true, false}) {
    own_->reached.clear();
    host_.link.link_ups = 1;
    host_.link.awaited = {"LoadPlaylist"};
    RemoteForwarder forwarder(own_, host_.Services(), {}, true);
    forwarder.LoadPlaylist("Party.m3u");
    host_.link.awaited.clear();
    forwarder.LoadAnswered(loaded ? "4711" : "");
    forwarder.SetPlayerInfo(Info("unloaded", -1));  // its program still starts
    host_.link.sent.clear();

    host_.link.link_ups = 2;
    forwarder.SetPlayerInfo(Info("unloaded", -1));
    std::vector<std::string> restored;
    if (loaded) restored = {"4:connect", "4:RestorePlaylist" + kEot + "Party.m3u\t1\tplaying"};
    EXPECT_EQ(host_.link.sent, restored) << loaded;
  }
}

// A server that another client gave a playlist since it came back refuses
// the restore: the slot shows what the server answers, and gives nothing
// again at the next restart.
TEST_F(RemoteForwarderTest, ARestoreTheServerRefusesEndsTheResume) {
  RemoteForwarder forwarder(own_, host_.Services(), {}, true);
  forwarder.LoadPlaylist("Party.m3u");
  forwarder.SetPlayerInfo(Info("playing", 0));
  host_.link.link_ups = 2;
  forwarder.SetPlayerInfo(Info("unloaded", -1));
  own_->reached.clear();
  host_.link.sent.clear();
  forwarder.RestoreAnswered("0");
  EXPECT_EQ(host_.log.back(),
            "Winamp 2: its server was given another playlist since it came back; Party.m3u is not "
            "loaded again");
  forwarder.SetPlayerInfo(Info("playing", 0));
  EXPECT_EQ(own_->reached, std::vector<std::string>{"SetPlayerInfo playing;0;200"});
  host_.link.link_ups = 3;
  forwarder.SetPlayerInfo(Info("unloaded", -1));
  EXPECT_TRUE(host_.link.sent.empty());
}

// Nothing is given again when the server plays on, when nothing was lost
// (the same connection), when the slot was told to let its playlist go, or
// when a kind's playing does not live in its server.
TEST_F(RemoteForwarderTest, AServerThatLostNothingOrHadNothingToKeepIsGivenNothing) {
  struct Case {
    const char* name;
    bool resumes;
    std::uint32_t link_ups;  // when the server answers (1: the same connection)
    std::string answer;
    void (*meanwhile)(RemoteForwarder&);
  };
  const Case cases[] = {
      {"playing on", true, 2, Info("playing", 1), [](RemoteForwarder&) {}},
      {"the same connection", true, 1, Info("unloaded", -1), [](RemoteForwarder&) {}},
      {"unloaded by the slot", true, 2, Info("unloaded", -1), [](RemoteForwarder& f) { f.UnloadPlayer(); }},
      {"emptied by the slot", true, 2, Info("unloaded", -1), [](RemoteForwarder& f) { f.ClearPlaylist(); }},
      {"edited", true, 2, Info("unloaded", -1), [](RemoteForwarder& f) { f.PlaylistAddTop("/m/x.mp3"); }},
      {"a kind that keeps nothing on its server", false, 2, Info("unloaded", -1), [](RemoteForwarder&) {}},
  };
  for (const Case& c : cases) {
    own_->reached.clear();
    host_.link.link_ups = 1;
    RemoteForwarder forwarder(own_, host_.Services(), {}, c.resumes);
    forwarder.LoadPlaylist("Party.m3u");
    forwarder.SetPlayerInfo(Info("playing", 0));
    c.meanwhile(forwarder);
    host_.link.sent.clear();
    host_.link.link_ups = c.link_ups;
    forwarder.SetPlayerInfo(c.answer);
    EXPECT_TRUE(host_.link.sent.empty()) << c.name;
    EXPECT_EQ(own_->reached.back(), "SetPlayerInfo " + c.answer.substr(0, c.answer.find('\0')) +
                                        (c.answer.starts_with("playing") ? ";1;200" : ";-1;200"))
        << c.name;
  }
}

// A server that does not play the playlist again: the kAnswersToWait-th of
// its answers after the playlist went again is shown, and the log says so.
TEST_F(RemoteForwarderTest, AServerThatDoesNotPlayAgainIsShownAsItAnswers) {
  RemoteForwarder forwarder(own_, host_.Services(), {}, true);
  forwarder.LoadPlaylist("Gone.m3u");
  forwarder.SetPlayerInfo(Info("playing", 0));
  host_.link.link_ups = 2;
  own_->reached.clear();
  forwarder.SetPlayerInfo(Info("unloaded", -1));  // the playlist goes again
  for (int answer = 0; answer < SlotResume::kAnswersToWait; ++answer) forwarder.SetPlayerInfo(Info("unloaded", -1));
  EXPECT_EQ(own_->reached.back(), "SetPlayerInfo unloaded;-1;200");
  EXPECT_EQ(std::count(own_->reached.begin(), own_->reached.end(), "SetPlayerInfo unloaded;-1;200"), 1);
  EXPECT_EQ(host_.log.back(), "Winamp 2: its server did not play Gone.m3u again; the slot shows what the server answers");
}

// A load its server has not answered yet: what the slot is given meanwhile
// waits with it, in its order, and so does the caller's naming of the
// playlist. A server that loaded it (its player's handle) gets it all and
// the kind's player takes the playlist's name; one that loaded nothing (no
// handle) gets the rest, but nothing that played, shuffled or named the
// playlist, and the slot keeps the name it had. An answer that cannot come
// any more (the server answered a later frame) counts as loaded.
TEST_F(RemoteForwarderTest, ALoadWaitsForItsServersAnswer) {
  struct Case {
    const char* name;
    void (*answer)(Player&);
    bool loaded;
  };
  const Case cases[] = {
      {"loaded", [](Player& f) { f.LoadAnswered("4711"); }, true},
      {"loaded nothing", [](Player& f) { f.LoadAnswered(""); }, false},
      {"answer lost", [](Player& f) { f.SetPlayerInfo(Info("playing", 0)); }, true},
  };
  for (const Case& c : cases) {
    own_->reached.clear();
    host_.link.sent.clear();
    host_.link.awaited = {"LoadPlaylist"};
    SlotDoor forwarder(std::make_shared<RemoteForwarder>(own_, host_.Services(), std::span<const std::string_view>{}, true),
                       host_.Services());
    forwarder.LoadPlaylist("Party.m3u");
    forwarder.ShufflePlaylist();
    forwarder.PlayPlaylist();
    bool named = false;
    forwarder.AfterLoad([&] { named = true; });
    forwarder.NextTrack();
    EXPECT_EQ(host_.link.sent, (std::vector<std::string>{"4:connect", "4:LoadPlaylist" + kEot + "Party.m3u"})) << c.name;
    EXPECT_FALSE(named) << c.name;

    host_.link.awaited.clear();
    c.answer(forwarder);
    std::vector<std::string> sent = {"4:connect", "4:LoadPlaylist" + kEot + "Party.m3u"};
    if (c.loaded) sent.insert(sent.end(), {"4:ShufflePlaylist", "4:PlayPlaylist"});
    sent.push_back("4:NextTrack");
    EXPECT_EQ(host_.link.sent, sent) << c.name;
    EXPECT_EQ(named, c.loaded) << c.name;
    EXPECT_EQ(std::count(own_->reached.begin(), own_->reached.end(), "RemotePlaylistLoaded Party.m3u"), c.loaded ? 1 : 0)
        << c.name;
    forwarder.PausePlayer();  // nothing waits any more
    EXPECT_EQ(host_.link.sent.back(), "4:PausePlayer") << c.name;
  }
}

// A second load given while the first waits waits in turn for its own answer.
TEST_F(RemoteForwarderTest, ALoadGivenWhileOneWaitsWaitsForItsOwnAnswer) {
  host_.link.awaited = {"LoadPlaylist"};
  SlotDoor forwarder(std::make_shared<RemoteForwarder>(own_, host_.Services(), std::span<const std::string_view>{}),
                     host_.Services());
  forwarder.LoadPlaylist("Gone.m3u");
  forwarder.PlayPlaylist();
  forwarder.LoadPlaylist("Jazz.m3u");
  forwarder.PlayPlaylist();
  forwarder.LoadAnswered("");
  EXPECT_EQ(host_.link.sent, (std::vector<std::string>{"4:connect", "4:LoadPlaylist" + kEot + "Gone.m3u", "4:connect",
                                                       "4:LoadPlaylist" + kEot + "Jazz.m3u"}));
  forwarder.LoadAnswered("4711");
  EXPECT_EQ(host_.link.sent.back(), "4:PlayPlaylist");
  EXPECT_EQ(std::count(host_.link.sent.begin(), host_.link.sent.end(), "4:PlayPlaylist"), 1);
  EXPECT_EQ(own_->reached, std::vector<std::string>{"RemotePlaylistLoaded Jazz.m3u"});
}

// Commands held while the server does not answer a load are sent once it
// does, in their order, but those given longer ago than the link resends
// its own: they are dropped, with one line naming them.
TEST_F(RemoteForwarderTest, ACommandHeldLongerThanTheResendWindowIsDroppedWithOneLine) {
  host_.link.awaited = {"LoadPlaylist"};
  SlotDoor forwarder(std::make_shared<RemoteForwarder>(own_, host_.Services(), std::span<const std::string_view>{}),
                     host_.Services());
  forwarder.LoadPlaylist("Party.m3u");
  for (int press = 0; press < 3; ++press) forwarder.NextTrack();
  forwarder.PausePlayer();
  host_.link.now += std::chrono::seconds(31);
  forwarder.PlayPlayer();
  host_.link.awaited.clear();
  forwarder.LoadAnswered("4711");
  EXPECT_EQ(host_.link.sent, (std::vector<std::string>{"4:connect", "4:LoadPlaylist" + kEot + "Party.m3u", "4:PlayPlayer"}));
  EXPECT_EQ(host_.log, (std::vector<std::string>{"Winamp 2: NextTrack (3 times), PausePlayer not sent: given more than "
                                                 "30 s ago, while its server did not answer a playlist load"}));
}

}  // namespace
}  // namespace kvo
