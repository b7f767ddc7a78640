// A Winamp whose program lies on another computer: every command goes to the
// remote link by name, and the status members answer what the link stored.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../players/recording_link.h"
#include "common/text.h"
#include "players/player_registry.h"
#include "players/player_services.h"
#include "players/remote_forwarder.h"
#include "players/slot_table.h"
#include "players/status_records.h"
#include "players/winamp/winamp_player.h"

namespace kvo {
namespace {

const std::string kEot(1, '\x04');

using test::RecordingLink;

class RemoteContext final : public StandalonePlayerHost {
 public:
  RemoteContext() {
    settings.gLocalComputer = "HTPC";
    remote = &link;
  }
  void PublishStatus(std::int16_t, const PolledStatus& polled) override { published.push_back(polled); }
  void PublishTrackText(std::int16_t, const std::string& track_text) override { track_texts.push_back(track_text); }

  RecordingLink link;
  std::vector<PolledStatus> published;
  std::vector<std::string> track_texts;
};

// Slot 3 holds a Winamp whose program lies on the computer DEN: its set-up
// puts the remote forwarder in front of it.
Player& RemoteWinampIn(SlotTable& slots) {
  slots.Put(3, PlayerType::Winamp);
  slots.gExe[3] = "\\\\DEN\\c\\Winamp\\winamp.exe";
  slots.SetUp(3, PlayerType::Winamp, 0);
  return slots.At(3);
}

class RemoteWinampTest : public ::testing::Test {
 protected:
  RemoteWinampTest() : slots_(context_.Services(), context_), player_(RemoteWinampIn(slots_)) {}
  std::vector<std::string>& Sent() { return context_.link.sent; }
  bool IsRemote() {
    auto* forwarder = dynamic_cast<RemoteForwarder*>(&slots_.At(3).Front());
    return forwarder != nullptr && forwarder->Kind()->IsRemote();
  }

  RemoteContext context_;
  SlotTable slots_;
  Player& player_;
};

TEST_F(RemoteWinampTest, CommandsGoToTheLinkByName) {
  ASSERT_TRUE(IsRemote());
  player_.PlayPlayer();
  player_.PlayerMuteToggle();
  player_.PlayPlaylist();
  player_.VolumeUp();
  player_.PlayPlaylistItem(1);
  player_.PlaylistAddTop("/m/a.mp3");
  player_.Search("abba");
  player_.SetVolume(40);  // a remote player has no handle: nothing is sent
  player_.LoadPlaylist("Party.m3u");
  player_.SavePlaylist("Saved.m3u");
  player_.LoadPlayer();
  player_.UnloadPlayer();
  EXPECT_EQ(Sent(), (std::vector<std::string>{
                        "3:PlayPlayer", "3:PausePlayer", "3:PlayPlaylist", "3:VolumeUp",
                        "3:PlayPlaylistItem" + kEot + "1", "3:PlaylistAddTop" + kEot + "/m/a.mp3",
                        "3:Search" + kEot + "abba", "3:connect", "3:LoadPlaylist" + kEot + "Party.m3u",
                        "3:SavePlaylist" + kEot + "Saved.m3u", "3:connect", "3:LoadPlayer", "3:UnloadPlayer"}));
}

TEST_F(RemoteWinampTest, APlaylistNameWithAPathIsNotForwarded) {
  player_.LoadPlaylist("../../etc/passwd");
  player_.SavePlaylist("sub/x.m3u");
  EXPECT_TRUE(Sent().empty());
}

TEST_F(RemoteWinampTest, StatusComesFromTheStoredCopies) {
  // Until a record arrives the player reads as unloaded.
  EXPECT_EQ(player_.GetPlayerInfo(), Variant(BuildPlayerInfo({"unloaded", "-1", "0"})));

  player_.SetPlayerInfo(BuildPlayerInfo({"paused", "7", "180"}));
  EXPECT_EQ(player_.GetPlayerInfo(), Variant(BuildPlayerInfo({"paused", "7", "180"})));
  EXPECT_EQ(player_.PlaylistIndex(), "7");
  ASSERT_EQ(context_.published.size(), 2u);
  EXPECT_EQ(context_.published[1].status, "paused");
  EXPECT_TRUE(context_.published[1].status_changed);
  EXPECT_EQ(context_.published[1].play_state, 0);
  EXPECT_EQ(context_.published[1].volume, -1);  // the server's volume is not written to the device

  player_.SetPlayerInfo("garbage");
  EXPECT_EQ(player_.GetPlayerInfo(), Variant(BuildPlayerInfo({"unloaded", "-1", "0"})));

  player_.SetPlayerStatus("playing");
  EXPECT_EQ(player_.GetPlayerStatus(), "playing");
  player_.SetCurrentStatus("current");
  player_.SetCurrentStatus("same");
  EXPECT_EQ(player_.GetCurrentStatus(), Variant("current"));
  player_.SetCurrentVolume("35");
  EXPECT_EQ(player_.GetCurrentVolume(), "35");
}

// The plug-in holds no playlist of a remote Winamp: a track's text is the
// artist and title of the server's current-track record.
TEST_F(RemoteWinampTest, ATrackChangeShowsTheArtistAndTitleTheServerSent) {
  const auto current = [](const std::string& artist, const std::string& title) {
    return Join(std::vector<std::string>{"Party", "", "", "", artist, "Salt Roads", title, "4:05", "12", ""},
                std::string_view("\0", 1));
  };
  player_.SetPlayerInfo(BuildPlayerInfo({"playing", "0", "245"}));
  player_.SetCurrentStatus(current("Blue Harbour", "Last Ferry"));
  player_.GetPlayerInfo();
  EXPECT_EQ(context_.track_texts, std::vector<std::string>{"Blue Harbour - Last Ferry"});
  player_.GetPlayerInfo();  // nothing new
  EXPECT_EQ(context_.track_texts.size(), 1u);

  // The position arrived before the record of its track: the record, when
  // it comes, is shown.
  player_.SetPlayerInfo(BuildPlayerInfo({"playing", "1", "200"}));
  player_.GetPlayerInfo();
  player_.SetCurrentStatus(current("Blue Harbour", "Harbour Lights"));
  player_.GetPlayerInfo();
  ASSERT_EQ(context_.track_texts.size(), 3u);
  EXPECT_EQ(context_.track_texts[2], "Blue Harbour - Harbour Lights");
  player_.SetCurrentStatus("same");
  player_.GetPlayerInfo();
  EXPECT_EQ(context_.track_texts.size(), 3u);
}

TEST(WinampPlayer, ANewLocalPlayerAndTheKindsItLacks) {
  StandalonePlayerHost context;
  const std::unique_ptr<Player> player = CreatePlayer(PlayerType::Winamp, context.Services(), context);
  EXPECT_EQ(player->ID(), "2");
  EXPECT_EQ(player->PlaylistIndex(), "-1");
  EXPECT_EQ(player->PlaylistType(), ".m3u");
  EXPECT_THROW(player->AwakenPlayer(), std::exception);
  // No window: commands do nothing, the poll reads unloaded.
  player->VolumeUp();
  player->PlayPlaylistItem(0);
  EXPECT_EQ(player->GetPlayerInfo(), Variant(BuildPlayerInfo({"unloaded", "-1", "0"})));
  EXPECT_EQ(player->GetCurrentStatus(), Variant(std::string(9, '\0')));
  EXPECT_EQ(player->GetPlaylistStatus().ToVariant(), Variant(std::string(10, '\0')));
  EXPECT_EQ(player->GetCurrentVolume(), "");
}

}  // namespace
}  // namespace kvo
