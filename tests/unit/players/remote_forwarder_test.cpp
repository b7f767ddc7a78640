// The remote forwarder: which members reach the remote link, in what form,
// and which run on the kind's own player.

#include "players/remote_forwarder.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/variant.h"
#include "players/player_members.h"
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
  std::vector<std::string> reached;
};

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
  for (const std::string_view member : kForwardedMembers) {
    const std::string name(member);
    const bool takes_argument = name == "LoadPlaylist" || name == "SavePlaylist" || name == "Search" ||
                                name.starts_with("PlaylistAdd") || name == "PlayPlaylistItem";
    CallMember(forwarder, name, MemberCall::Method,
               takes_argument ? std::vector<Variant>{Variant(name == "PlayPlaylistItem" ? "3" : "x.m3u")}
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

}  // namespace
}  // namespace kvo
