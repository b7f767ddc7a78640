// The media player in local control and remote: its mode, its control, the
// poll and its records, the transport and volume members.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "common/vb_error.h"
#include "players/player_members.h"
#include "players/remote_forwarder.h"
#include "players/status_records.h"
#include "players/wmp/wmp_keys.h"
#include "players/wmp/wmp_player.h"
#include "remote_protocol/members.h"
#include "support/eventually.h"
#include "support/files.h"
#include "wmp_test_host.h"

namespace kvo {
namespace {

using namespace std::chrono_literals;
const std::string kNul(1, '\0');
const std::string kEot(1, '\x04');

using test::kJazz;
using test::WmpTest;

TEST_F(WmpTest, TheProgramPathFixesTheMode) {
  struct Case {
    const char* exe;
    WMP::Mode mode;
  };
  const Case cases[] = {
      {"", WMP::Mode::kBrowser},
      {"/usr/bin/wmplayer", WMP::Mode::kLocalControl},
      {"\\\\SERVER2\\Programs\\wmplayer.exe", WMP::Mode::kRemote},
      {"//htpc/Programs/wmplayer.exe", WMP::Mode::kLocalControl},  // this computer, any letter case
      {"\\\\SERVER2", WMP::Mode::kRemote},
      {"C:\\x\\\\y", WMP::Mode::kLocalControl},  // only a leading pair names a computer
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlayerIn(5, c.exe).CurrentMode(), c.mode) << c.exe;
  }
}

TEST_F(WmpTest, IndexPublishesTheControlAndBindsLocalPlayersOnly) {
  WMP& browser = PlayerIn(5, "");
  WMP& local = PlayerIn(6, "/usr/bin/wmplayer");
  WMP& remote = PlayerIn(7, "//DEN/wmplayer");
  EXPECT_EQ(host_.variables, (std::map<std::string, std::int32_t>{{"kvoMusic_WMP1", 0}, {"kvoMusic_WMP2", 1}}));
  EXPECT_EQ(browser.Handle(), 1);
  EXPECT_EQ(local.Handle(), 1);
  EXPECT_EQ(remote.Handle(), 0);
  EXPECT_EQ(browser.PlaylistIndex(), "-1");
  EXPECT_THROW(browser.ClearPlaylist(), VbError);  // no control before its first playlist
  EXPECT_TRUE(host_.wmp_form.Control(1).autoStart());
  // A fifteenth media player has no control.
  EXPECT_THROW(PlayerIn(19, "/usr/bin/wmplayer"), VbError);
  slots_.Empty(6);
  EXPECT_FALSE(host_.variables.contains("kvoMusic_WMP2"));
}

TEST_F(WmpTest, AFailingReleaseStepIsLoggedAsTheWinampsAre) {
  const std::string name = PlayerIn(6, "/usr/bin/wmplayer").Name();
  host_.release_failure = "the host is gone";
  slots_.Empty(6);
  EXPECT_EQ(host_.log, std::vector<std::string>{"error: " + name + " Terminate the host is gone"});
}

TEST_F(WmpTest, LocalControlPlaysAndPublishesItsPolls) {
  WMP& player = PlayerIn(5, "/usr/bin/wmplayer");
  EXPECT_EQ(Poll(player), "unloaded" + kNul + "-1" + kNul + "0");
  host_.WritePlaylist("Jazz.m3u", kJazz);
  player.LoadPlaylist("Jazz.m3u");
  EXPECT_EQ(host_.wmp_form.Control(0).URL(), host_.settings.PlaylistPath2 + "Jazz.m3u");
  EXPECT_EQ(player.PlaylistName(), "Jazz");

  EXPECT_EQ(Poll(player), "playing" + kNul + "0" + kNul + "100");
  ASSERT_FALSE(host_.published.empty());
  EXPECT_TRUE(host_.published.back().status_changed);
  EXPECT_FALSE(host_.published.back().status_event);
  EXPECT_EQ(host_.published.back().volume, 50);
  EXPECT_EQ(host_.published.back().playlist_name, "Jazz");

  const std::string current = player.GetCurrentStatus().AsString();
  EXPECT_EQ(Split(current, kNul)[6], "So What");
  EXPECT_EQ(Split(current, kNul)[7], "1:40");
  const std::vector<std::string> playlist = Split(player.GetPlaylistStatus().Text(), kNul);
  EXPECT_EQ(playlist[3], "Jazz");
  EXPECT_EQ(playlist[9], "Blue in Green");  // next title
  EXPECT_EQ(playlist[10], "");              // no previous item
  EXPECT_EQ(playlist[11], "2");

  host_.now += 150s;  // the first ended 50 s ago
  EXPECT_EQ(Poll(player), "playing" + kNul + "1" + kNul + "200");
  player.PausePlayer();
  EXPECT_EQ(Poll(player), "paused" + kNul + "1" + kNul + "200");
  player.PlayPlaylistItem(0);  // 0 and 1 both address item 0
  EXPECT_EQ(Poll(player), "playing" + kNul + "0" + kNul + "100");
  player.NextTrack();
  player.NextTrack();
  EXPECT_EQ(Poll(player), "playing" + kNul + "2" + kNul + "300");
  EXPECT_EQ(Split(player.GetPlaylistStatus().Text(), kNul)[9], "");  // no next item
  player.StopPlayer();
  EXPECT_EQ(player.GetPlayerStatus(), "playing");  // until the next poll
  Poll(player);
  EXPECT_EQ(player.GetPlayerStatus(), "stopped");

  // The removal of the playlist type is case-exact.
  host_.WritePlaylist("jazz.M3U", kJazz);
  player.LoadPlaylist("jazz.M3U");
  EXPECT_EQ(player.PlaylistName(), "jazz.M3U");

  player.UnloadPlayer();
  EXPECT_EQ(Poll(player), "unloaded" + kNul + "-1" + kNul + "0");
  EXPECT_THROW(player.PlayPlayer(), VbError);
}

// A playlist of thousands of entries is read for the control apart from
// the host thread: the control plays what it played until a poll takes the
// new one over, and what was given for the new playlist meanwhile (an item,
// a pause, the caller's own effects of the load) is done on it then, in its
// order. What was given for a long playlist that another load replaces
// before it was read is done on neither, and that load names it in one line.
TEST_F(WmpTest, ALongPlaylistIsReadForTheControlApartAndWhatWasGivenMeanwhileIsDoneOnIt) {
  PlayerIn(5, "/usr/bin/wmplayer");
  Player& player = Door(5);
  host_.WritePlaylist("Jazz.m3u", kJazz);
  player.LoadPlaylist("Jazz.m3u");
  EXPECT_EQ(Poll(player), "playing" + kNul + "0" + kNul + "100");
  host_.WritePlaylist("All.m3u", test::LongPlaylist(3000));
  player.LoadPlaylist("All.m3u");
  player.PlayPlaylistItem(43);
  player.PausePlayer();
  // A caller's own effects of the load come once it is done.
  std::int32_t count_after_load = -1;
  player.AfterLoad([&] { count_after_load = host_.wmp_form.Control(0).Count(); });
  EXPECT_EQ(count_after_load, -1);
  media::MediaControl& control = host_.wmp_form.Control(0);
  const auto read_all = [&] {
    return test::Eventually(
        [&] {
          Poll(player);
          return control.Count() == 3000;
        },
        10s, 5ms);
  };
  EXPECT_TRUE(read_all());
  EXPECT_EQ(Poll(player), "paused" + kNul + "42" + kNul + "60");
  EXPECT_EQ(control.currentMedia()->name, "Band - Song 42");
  EXPECT_EQ(count_after_load, 3000);

  player.LoadPlaylist("Jazz.m3u");
  player.LoadPlaylist("All.m3u");
  player.PlayPlaylistItem(7);
  player.StopPlayer();
  host_.log.clear();
  player.LoadPlaylist("Jazz.m3u");
  const std::string dropped = "kvoMusic: WMP 1 LoadPlaylist Jazz.m3u: 2 commands given for " + host_.settings.PlaylistPath2 +
                              "All.m3u were not carried out (PlayPlaylistItem, StopPlayer): it was replaced "
                              "before it was read";
  EXPECT_EQ(std::count(host_.log.begin(), host_.log.end(), dropped), 1) << ::testing::PrintToString(host_.log);
  EXPECT_EQ(Poll(player), "playing" + kNul + "0" + kNul + "100");
  for (int i = 0; i < 20; ++i) Poll(player);
  EXPECT_EQ(control.Count(), 3);
  EXPECT_EQ(Poll(player), "playing" + kNul + "0" + kNul + "100");
}

// A command given while a long playlist is read for the control waits in
// the slot's door, whatever it acts on: every command of the member table,
// given by name as the server and the script give it. A load that replaces
// the playlist before it was read names those held in its line, in their
// order, but one that belongs to the load (it plays, shuffles or names that
// playlist), which goes with it unnamed. The rows, not this test, say which
// is which.
TEST_F(WmpTest, CommandsGivenWhileALongPlaylistIsReadAreHeldAsTheirRowsSay) {
  PlayerIn(5, "/usr/bin/wmplayer");
  Player& player = Door(5);
  host_.WritePlaylist("Jazz.m3u", kJazz);
  host_.WritePlaylist("All.m3u", test::LongPlaylist(3000));
  player.LoadPlaylist("Jazz.m3u");
  player.LoadPlaylist("All.m3u");
  // What acts on the control's playlist, among the others.
  const std::set<std::string_view> on_playlist = {"ClearPlaylist", "NextTrack", "PausePlayer", "PlayPlayer",
                                                  "PlayPlaylistItem", "PlaylistAddBottom", "PlaylistAddNext",
                                                  "PlaylistAddTop", "PrevTrack", "StopPlayer"};
  std::vector<std::string_view> given;
  std::vector<std::string_view> named;
  for (const remote::Member& member : remote::kMembers) {
    // A load replaces the playlist itself; an unload lets the control go.
    if (!member.Forwarded() || member.performed == remote::Performed::kLoad || member.name == "UnloadPlayer") continue;
    CallMember(player, member.name, MemberCall::Method, member.argument ? std::vector<Variant>{Variant("2")} : std::vector<Variant>{});
    given.push_back(member.name);
    if (member.of_load != remote::OfLoad::kYes) named.push_back(member.name);
  }
  for (const std::string_view member : on_playlist) EXPECT_NE(std::ranges::find(given, member), given.end()) << member;
  EXPECT_EQ(host_.wmp_form.Control(0).Count(), 3);  // nothing was done on the playlist before

  host_.log.clear();
  player.LoadPlaylist("Jazz.m3u");
  std::string names;
  for (const std::string_view member : named) names += (names.empty() ? "" : ", ") + std::string(member);
  const std::string line = "kvoMusic: WMP 1 LoadPlaylist Jazz.m3u: " +
                           std::to_string(named.size()) + (named.size() == 1 ? " command" : " commands") +
                           " given for " + host_.settings.PlaylistPath2 + "All.m3u were not carried out (" + names +
                           "): it was replaced before it was read";
  EXPECT_EQ(std::count(host_.log.begin(), host_.log.end(), line), 1) << ::testing::PrintToString(host_.log);
  // None of them is done on the playlist that replaced it either.
  for (int i = 0; i < 20; ++i) Poll(player);
  EXPECT_EQ(host_.wmp_form.Control(0).Count(), 3);
  EXPECT_EQ(Poll(player), "playing" + kNul + "0" + kNul + "100");
}

// In a browser the same: its web copy is written with the read, apart from
// the host thread, and the page is sent it once the poll that takes the
// list over finds it written whole, then what was given after the load; the
// item the page reports is found in the list then.
TEST_F(WmpTest, ALongPlaylistIsReadApartForABrowsersPage) {
  WMP& wmp = PlayerIn(5, "");
  Player& player = Door(5);
  host_.client_slots[host_.address] = 2;
  host_.WritePlaylist("All.m3u", test::LongPlaylist(3000));
  player.LoadPlaylist("All.m3u");
  player.PausePlayer();  // given at once: the page is sent it after the list
  const std::string& sent = host_.commands[{5, 2}];
  EXPECT_TRUE(test::Eventually(
      [&] {
        Poll(player);
        return sent.find("player.url=") != std::string::npos;
      },
      10s, 5ms))
      << sent;
  ASSERT_NE(sent.find("player.controls=pause"), std::string::npos) << sent;
  EXPECT_LT(sent.find("player.url="), sent.find("player.controls=pause")) << sent;
  const std::string copy = test::ReadFile(host_.settings.gAppPath + "/html/kvoMusic/Playlists/All.m3u");
  EXPECT_EQ(std::count(copy.begin(), copy.end(), '\n'), 1 + 2 * 3000) << "the web copy whole when sent";
  host_.request = {{"status", "y"}, {"sourceURL", "Band - Song 42"}, {"playState", "3"}, {"position", "5"}};
  wmp.WMPClient();
  EXPECT_TRUE(test::Eventually([&] { return Poll(player).starts_with("playing" + kNul + "42" + kNul); }, 10s, 5ms))
      << Poll(player);
}

TEST_F(WmpTest, VolumeAndMuteOnTheControl) {
  WMP& player = PlayerIn(5, "/usr/bin/wmplayer");
  media::MediaControl& control = host_.wmp_form.Control(0);
  struct Case {
    int start;
    void (WMP::*member)();
    int expected;
  };
  const Case cases[] = {{95, &WMP::VolumeUp, 100}, {5, &WMP::VolumeDown, 0}, {40, &WMP::VolumeUp, 50}};
  for (const Case& c : cases) {
    control.SetVolume(c.start);
    (player.*c.member)();
    EXPECT_EQ(control.Volume(), c.expected);
  }
  player.SetVolume(-20);
  EXPECT_EQ(player.GetCurrentVolume(), "0");
  player.PlayerMuteToggle();
  EXPECT_TRUE(control.mute());
  player.PlayerMuteToggle();
  EXPECT_FALSE(control.mute());
}

TEST_F(WmpTest, PlaylistEditsLogWithoutPlaylistAndRebuildTheDictionary) {
  WMP& player = PlayerIn(5, "/usr/bin/wmplayer");
  player.PlaylistAddTop("/m/a.mp3");
  EXPECT_EQ(host_.log.back(), "kvoMusic: Unable to add /m/a.mp3 to playlist because playlist not yet defined");
  host_.WritePlaylist("Jazz.m3u", kJazz);
  player.LoadPlaylist("Jazz.m3u");
  player.PlayPlaylistItem(2);
  player.PlaylistAddNext("/m/next.mp3");
  player.PlaylistAddBottom("/m/last.mp3");
  media::MediaControl& control = host_.wmp_form.Control(0);
  ASSERT_EQ(control.Count(), 5);
  EXPECT_EQ(control.item(2).sourceURL, "/m/next.mp3");
  EXPECT_EQ(control.item(4).sourceURL, "/m/last.mp3");
  player.ClearPlaylist();
  EXPECT_EQ(control.Count(), 0);
  player.SavePlaylist("x.m3u");
  EXPECT_EQ(host_.log.back(), "kvoMusic: WMP Save Playlist");
  // Duplicate items keep the first number.
  host_.WritePlaylist("Dup.m3u", "/music/a/b/x.mp3\n/music/a/b/x.mp3\n");
  player.LoadPlaylist("Dup.m3u");
  const std::string x = (folder_.path() / "music" / "a" / "b" / "x.mp3").native();
  EXPECT_NE(std::find(host_.log.begin(), host_.log.end(), "kvoMusic: Duplicate Playlist Item " + x + " in Playlist"),
            host_.log.end());
  // A name that would leave the playlist folder is refused.
  player.LoadPlaylist("../Jazz.m3u");
  EXPECT_EQ(host_.log.back(), "kvoMusic: WMP 1 LoadPlaylist refused the playlist name ../Jazz.m3u");
}

TEST_F(WmpTest, PlayStateWordsAndBrowserKeys) {
  const std::pair<int, const char*> words[] = {{0, "undefined"}, {1, "stopped"}, {2, "paused"}, {3, "playing"}, {8, "stopped"}, {9, "Transitioning"}, {10, "Ready"}, {11, "Reconnecting"}};
  for (const auto& [state, word] : words) EXPECT_EQ(wmp::PlayStateName(state), word);
  EXPECT_THROW(wmp::PlayStateName(12), VbError);
  const std::pair<const char*, const char*> keys[] = {
      {"A - B", "A - B"}, {"X - A - B", "A - B"}, {"W - X - A - B", "X - A"}, {"Solo", "Solo"}, {"", ""}};
  for (const auto& [name, key] : keys) EXPECT_EQ(wmp::BrowserItemKey(name), key) << name;
}

TEST_F(WmpTest, RemoteSendsByNameAndPollsTheCopies) {
  WMP& inner = PlayerIn(5, "\\\\SERVER2\\Programs\\wmplayer.exe");
  Player& player = slots_.At(5);
  player.PlayPlayer();
  player.PlayerMuteToggle();
  player.SetVolume(40);
  player.SetVolume(-5);
  player.ShufflePlaylist();
  player.PlayPlaylist();
  player.LoadPlayer();
  player.PlayPlaylistItem(0);
  player.LoadPlaylist("Jazz.m3u");
  player.Search("blue");
  player.UnloadPlayer();
  EXPECT_EQ(host_.link.sent,
            (std::vector<std::string>{"5:PlayPlayer", "5:PlayerMuteToggle", "5:SetVolume" + kEot + "40",
                                      "5:SetVolume" + kEot + "0", "5:PlayPlaylistItem" + kEot + "0", "5:connect",
                                      "5:LoadPlaylist" + kEot + "Jazz.m3u", "5:Search" + kEot + "blue",
                                      "5:UnloadPlayer"}));
  EXPECT_EQ(inner.PlaylistName(), "Jazz");

  EXPECT_EQ(Poll(player), "unloaded" + kNul + "-1" + kNul + "0");  // nothing answered yet
  player.SetPlayerInfo("stopped" + kNul + "0" + kNul + "12");
  player.SetCurrentVolume("35");
  EXPECT_EQ(Poll(player), "stopped" + kNul + "0" + kNul + "12");
  EXPECT_EQ(host_.published.back().volume, 35);
  player.SetPlayerInfo("stopped" + kNul + "0");
  EXPECT_EQ(Poll(player), "unloaded" + kNul + "-1" + kNul + "0");
  player.SetPlaylistStatus("record");
  player.SetPlaylistStatus("same");
  EXPECT_EQ(player.GetPlaylistStatus().Text(), "record");
  player.SetPlayerStatus("paused");
  EXPECT_EQ(player.GetPlayerStatus(), "paused");
}

TEST_F(WmpTest, TheServersBuildAnswersItsRecordsEachTime) {
  host_.settings.gServerBuild = true;
  WMP& player = PlayerIn(5, "/usr/bin/wmplayer");
  host_.WritePlaylist("Jazz.m3u", kJazz);
  player.LoadPlaylist("Jazz.m3u");
  Poll(player);
  // "same" is the server's answer to its peer, never the player's: a player
  // answering it would keep the record from a peer that lost its copy.
  const std::string current = player.GetCurrentStatus().AsString();
  EXPECT_NE(current, "same");
  EXPECT_EQ(player.GetCurrentStatus().AsString(), current);
  const std::string playlist = player.GetPlaylistStatus().Text();
  EXPECT_NE(playlist, "same");
  EXPECT_EQ(player.GetPlaylistStatus().Text(), playlist);
  player.SavePlaylist("x.m3u");
  EXPECT_EQ(host_.log.back(), "WMP: Save Playlist");
  // An empty path drives nothing there.
  WMP& none = PlayerIn(6, "");
  none.PlayPlayer();
  none.LoadPlayer();
  EXPECT_TRUE(host_.commands.empty());
  EXPECT_TRUE(host_.triggers.empty());
}

}  // namespace
}  // namespace kvo
