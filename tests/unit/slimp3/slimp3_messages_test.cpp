// What a SliMP3 player sends: the xAP window's start, the message bodies,
// each member's messages and the queries.

#include "players/player_members.h"
#include "slimp3_fixture.h"

namespace kvo::test {
namespace {

using Items = std::vector<std::pair<std::string, std::string>>;

// Turns the items into pairs that compare with a braced list. Order and repeated names are kept,
// so both count in a comparison.
Items ItemsOf(const Sent& sent) {
  Items items;
  for (const xap::Item& item : sent.items) items.emplace_back(item.name, item.value);
  return items;
}

using Slimp3Messages = Slimp3Fixture;

// Two players share one window: the start-up effects must appear once, while the queries appear
// once per player.
TEST_F(Slimp3Messages, TheFirstLoadStartsTheLinkOnceAndEachLoadAsksElevenQueries) {
  SliMP3& kitchen = AddPlayer("den:kitchen");
  SliMP3& porch = AddPlayer("den:porch");
  EXPECT_FALSE(form.Loaded());
  kitchen.LoadPlayer();
  porch.LoadPlayer();

  EXPECT_EQ(Link().init_calls, 1);
  EXPECT_EQ(Link().xAPSource(), "kvo.kvoMusic.sliMP3.hspi");
  EXPECT_EQ(Link().broadcastaddress(), "Default");
  EXPECT_EQ(Link().heartbeats, std::vector<std::int32_t>{30});
  EXPECT_TRUE(xap_started);
  EXPECT_EQ(variables, (std::vector<std::string>{"create kvoMusic_xAP", "save kvoMusic_xAP=kvo.kvoMusic.sliMP3.hspi"}));
  // The number is the fixture's init_result, which the fake link returns from its start and the
  // window logs as the port.
  EXPECT_EQ(log, std::vector<std::string>{"kvoMusic|Using xAP port  3639"});
  ASSERT_NE(form.Timer1(), nullptr);
  EXPECT_EQ(form.Timer1()->Interval(), std::chrono::milliseconds(30000));
  EXPECT_TRUE(form.Timer1()->Enabled());

  const std::vector<Sent> sent = TakeSent();
  // Two loads of eleven queries each make 22, kitchen's at 0 to 10 and porch's from 11. The
  // assertion stops the test before the indexing below could run past the end.
  ASSERT_EQ(sent.size(), 22u);
  EXPECT_EQ(sent[0].target, "KCSoft.SliMP3.den:kitchen");
  EXPECT_EQ(sent[11].target, "KCSoft.SliMP3.den:porch");
  const char* const expected[][2] = {
      {"Audio.Query", "mode"},
      {"Track.Query", "artist"},
      {"Track.Query", "title"},
      {"Playlist.Query", "Index"},
      {"Audio.Query", "volume"},
      {"Audio.Query", "sleep"},
      {"Track.Query", "duration"},
      {"Track.Query", "album"},
      {"Track.Query", "time"},
      {"Playlist.Query", "Path"},
      {"Playlist.Query", "Tracks"},
  };
  for (std::size_t i = 0; i < 11; ++i) {
    EXPECT_EQ(sent[i].message_class, "xAP-Audio.Query");
    EXPECT_EQ(sent[i].section, expected[i][0]) << i;
    EXPECT_EQ(ItemsOf(sent[i]), (Items{{"Query", expected[i][1]}})) << i;
  }

  // The heartbeat timer's tick; unloading deletes the host variable.
  form.Timer1_Timer();
  EXPECT_EQ(Link().heartbeats.size(), 2u);
  form.Unload();
  EXPECT_EQ(variables.back(), "delete kvoMusic_xAP");
  EXPECT_EQ(form.Timer1(), nullptr);
}

TEST_F(Slimp3Messages, ALinkThatDoesNotStartIsLoggedAndTheWindowCountsAsStarted) {
  // Must be set before the first message, since CreateLink passes the value on when the window
  // loads. Adding a player alone does not load it.
  init_result = -1;
  AddPlayer().PlayPlayer();  // the first message loads the window
  EXPECT_EQ(log, std::vector<std::string>{"kvoMusic|xAP Init Error -1 occurred"});
  EXPECT_TRUE(xap_started);
  // The message still reaches the link after the failed start. There is just one because
  // PlayPlayer, unlike LoadPlayer, asks no queries.
  EXPECT_EQ(TakeSent().size(), 1u);
}

// A body is cut at commas first and each piece then at its equals signs. Spaces are not trimmed,
// so the second case yields the name " Index". In the third, the piece "b.m3u" has no equals sign:
// it is logged and left out, but the items before it are still sent. In the fourth, the value ends
// at the second equals sign.
TEST_F(Slimp3Messages, BodiesSplitAtCommasAndEquals) {
  SliMP3& player = AddPlayer();
  const struct Case {
    const char* body;
    Items items;
    bool logged;
  } cases[] = {
      {"Command=Index,Track=4", {{"Command", "Index"}, {"Track", "4"}}, false},
      {"Query=Artist, Index=12", {{"Query", "Artist"}, {" Index", "12"}}, false},
      {"Command=Play,Track=/srv/a,b.m3u", {{"Command", "Play"}, {"Track", "/srv/a"}}, true},
      {"Track=a=b", {{"Track", "a"}}, false},
  };
  for (const Case& c : cases) {
    // Lines of the case before would otherwise count for this one.
    log.clear();
    player.SendXap("xAP-Audio.Playlist", "Playlist.Track", c.body);
    const std::vector<Sent> sent = TakeSent();
    ASSERT_EQ(sent.size(), 1u) << c.body;
    EXPECT_EQ(sent[0].message_class, "xAP-Audio.Playlist");
    EXPECT_EQ(sent[0].section, "Playlist.Track");
    EXPECT_EQ(ItemsOf(sent[0]), c.items) << c.body;
    // Looks for the prefix instead of an empty log, because the first message also loads the
    // window, which logs its port line.
    const bool logged = std::find_if(log.begin(), log.end(), [](const std::string& line) {
                          return line.starts_with("SendXap|");
                        }) != log.end();
    EXPECT_EQ(logged, c.logged) << c.body;
  }
}

// Runs each member on one player and compares the messages it causes, in order. A volume step is
// followed by a query for the new volume. Playlist items count from 1 but are sent counting from
// 0, with 0 as the floor: 12 goes out as 11, and both 1 and 0 as 0. A path with a comma, which the
// body format would split, sends nothing at all.
TEST_F(Slimp3Messages, EachMemberSendsItsMessages) {
  SliMP3& player = AddPlayer();
  const struct Case {
    const char* member;
    std::function<void()> call;
    std::vector<std::tuple<std::string, std::string, Items>> messages;
  } cases[] = {
      {"PlayPlayer", [&] { player.PlayPlayer(); }, {{"xAP-Audio.Transport", "Audio.Transport", {{"Command", "play"}}}}},
      {"PausePlayer", [&] { player.PausePlayer(); }, {{"xAP-Audio.Transport", "Audio.Transport", {{"Command", "pause"}}}}},
      {"PlayerMuteToggle", [&] { player.PlayerMuteToggle(); }, {{"xAP-Audio.Transport", "Audio.Transport", {{"Command", "pause"}}}}},
      {"StopPlayer", [&] { player.StopPlayer(); }, {{"xAP-Audio.Transport", "Audio.Transport", {{"Command", "stop"}}}}},
      {"PrevTrack", [&] { player.PrevTrack(); }, {{"xAP-Audio.Transport", "Audio.Transport", {{"Command", "prev"}}}}},
      {"NextTrack", [&] { player.NextTrack(); }, {{"xAP-Audio.Transport", "Audio.Transport", {{"Command", "next"}}}}},
      {"LoopPlaylist", [&] { player.LoopPlaylist(); }, {{"xAP-Audio.Playlist", "Playlist.Repeat", {{"Repeat", "Playlist"}}}}},
      {"ShufflePlaylist", [&] { player.ShufflePlaylist(); }, {{"xAP-Audio.Playlist", "Playlist.Shuffle", {{"Shuffle", "On"}}}}},
      {"ClearPlaylist", [&] { player.ClearPlaylist(); }, {{"xAP-Audio.Playlist", "Playlist.Edit", {{"Edit", "Clear"}}}}},
      {"AwakenPlayer", [&] { player.AwakenPlayer(); }, {{"SliMP3.Transport", "SliPM3.Transport", {{"Command", "on"}}}}},
      {"SleepPlayer", [&] { player.SleepPlayer(); }, {{"SliMP3.Transport", "SliPM3.Transport", {{"Command", "off"}}}}},
      {"VolumeUp", [&] { player.VolumeUp(); }, {{"xAP-Audio.Audio", "Audio.Mixer", {{"Volume", "+10"}}}, {"xAP-Audio.Query", "Audio.Query", {{"Query", "volume"}}}}},
      {"VolumeDown", [&] { player.VolumeDown(); }, {{"xAP-Audio.Audio", "Audio.Mixer", {{"Volume", "-10"}}}, {"xAP-Audio.Query", "Audio.Query", {{"Query", "volume"}}}}},
      {"PlayPlaylistItem 12", [&] { player.PlayPlaylistItem(12); }, {{"xAP-Audio.Playlist", "Playlist.Track", {{"Command", "Index"}, {"Track", "11"}}}}},
      {"PlayPlaylistItem 1", [&] { player.PlayPlaylistItem(1); }, {{"xAP-Audio.Playlist", "Playlist.Track", {{"Command", "Index"}, {"Track", "0"}}}}},
      {"PlayPlaylistItem 0", [&] { player.PlayPlaylistItem(0); }, {{"xAP-Audio.Playlist", "Playlist.Track", {{"Command", "Index"}, {"Track", "0"}}}}},
      {"PlaylistAddNext", [&] { player.PlaylistAddNext("/m/A/B/song.mp3"); }, {{"xAP-Audio.Playlist", "Playlist.Edit", {{"Edit", "Add"}, {"Track", "/m/A/B/song.mp3"}, {"Position", "Next"}}}}},
      {"PlaylistAddTop", [&] { player.PlaylistAddTop("/m/s.mp3"); }, {{"xAP-Audio.Playlist", "Playlist.Edit", {{"Edit", "Add"}, {"Track", "/m/s.mp3"}, {"Position", "Top"}}}}},
      {"PlaylistAddBottom", [&] { player.PlaylistAddBottom("/m/s.mp3"); }, {{"xAP-Audio.Playlist", "Playlist.Edit", {{"Edit", "Add"}, {"Track", "/m/s.mp3"}, {"Position", "Bottom"}}}}},
      {"PlaylistAddBottom with a comma", [&] { player.PlaylistAddBottom("/m/a,b.mp3"); }, {}},
      {"nothing to send", [&] {
         // None of these calls may send a message, so a single row covers them all.
         player.SavePlaylist("x");
         player.Search("abba");
         player.PlayPlaylist();
         player.ExplodeAlbum();
         player.CondenseAlbum();
         player.PreviewPlaylist();
         player.AlternateChanger();
         player.OptimizeChanger();
         player.PlayerMode();
         player.Init();
         player.UnloadPlayer();
       },
       {}},
  };
  for (const Case& c : cases) {
    c.call();
    const std::vector<Sent> sent = TakeSent();
    // Equal sizes are asserted first because the loop indexes the expected messages by the
    // position of the sent ones.
    ASSERT_EQ(sent.size(), c.messages.size()) << c.member;
    for (std::size_t i = 0; i < sent.size(); ++i) {
      EXPECT_EQ(sent[i].message_class, std::get<0>(c.messages[i])) << c.member;
      EXPECT_EQ(sent[i].section, std::get<1>(c.messages[i])) << c.member;
      EXPECT_EQ(ItemsOf(sent[i]), std::get<2>(c.messages[i])) << c.member;
    }
  }
  // The comma case wrote this line, and it is still the last one, so the calls of the final row
  // logged nothing after it.
  EXPECT_EQ(log.back().substr(0, log.back().find('|')), "sliMP3 PlaylistAddBottom");
  EXPECT_THROW(player.SetVolume(50), std::exception);
}

TEST_F(Slimp3Messages, LoadPlaylistSendsThePathEmptiesTheCacheAndAsksTheCount) {
  SliMP3& player = AddPlayer();
  player.LoadPlayer();
  // One answer for index 3 makes one cache entry, which gives LoadPlaylist something to empty.
  Answer("Playlist.Notification", {{"Query", "artist"}, {"Index", "3"}, {"Status", "Abba"}});
  ASSERT_EQ(player.Cache().size(), 1u);
  // Discards the queries from loading, so that the next call returns LoadPlaylist's messages
  // alone.
  TakeSent();

  player.LoadPlaylist("Party Mix.m3u");
  const std::vector<Sent> sent = TakeSent();
  ASSERT_EQ(sent.size(), 2u);
  // The path is the PlaylistPath2 setting followed directly by the name, so the setting has to end
  // with a slash.
  EXPECT_EQ(ItemsOf(sent[0]), (Items{{"Command", "Play"}, {"Track", "/srv/playlists/Party Mix.m3u"}}));
  EXPECT_EQ(sent[0].section, "Playlist.Track");
  EXPECT_EQ(sent[1].section, "Playlist.Query");
  EXPECT_EQ(ItemsOf(sent[1]), (Items{{"Query", "Tracks"}}));
  EXPECT_TRUE(player.Cache().empty());
  // With an empty cache the highest index is -1, as 0 would be a real entry.
  EXPECT_EQ(player.HighestCachedIndex(), -1);
  EXPECT_EQ(player.PlaylistName(), "Party Mix");

  player.LoadPlaylist("Loud.M3U");  // the type in capitals stays
  EXPECT_EQ(player.PlaylistName(), "Loud.M3U");
  TakeSent();

  // A name that is no file name: nothing sent or changed, one log line.
  log.clear();
  // The name is refused before any state changes, so the playlist name from the previous load must
  // survive.
  player.LoadPlaylist("../../etc/passwd");
  EXPECT_TRUE(TakeSent().empty());
  EXPECT_EQ(player.PlaylistName(), "Loud.M3U");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log[0].starts_with("sliMP3 LoadPlaylist|"));
}

// A quick query asks three things, and the tenth in a row asks all eleven. A track change brings
// the full set forward to the next quick query.
TEST_F(Slimp3Messages, EveryTenthQuickQueryAndTheFirstAfterATrackChangeAskEverything) {
  SliMP3& player = AddPlayer();
  std::vector<std::size_t> counts;
  for (int i = 0; i < 10; ++i) {
    player.QueryCurrentInfo(true);
    counts.push_back(TakeSent().size());
  }
  EXPECT_EQ(counts, (std::vector<std::size_t>{3, 3, 3, 3, 3, 3, 3, 3, 3, 11}));

  Receive("KCSoft.SliMP3.den:kitchen", "xAP-Audio.Playlist.Event", "Now.Playing", {{"Title", "SOS"}});
  player.GetPlayerInfo();
  // Discards anything sent while the event was handled, leaving the next count to QueryCurrentInfo
  // alone.
  TakeSent();
  player.QueryCurrentInfo(true);
  // Just one quick query has followed the tenth, so the eleven can only come from the track
  // change. The three after it show that the change counts once.
  EXPECT_EQ(TakeSent().size(), 11u);
  player.QueryCurrentInfo(true);
  EXPECT_EQ(TakeSent().size(), 3u);
}

TEST_F(Slimp3Messages, TheXapMembersAreReachedByName) {
  SliMP3& player = AddPlayer();
  // The name is found despite its small first letter, and the text "False" is converted to a bool,
  // which asks for the full set.
  CallMember(player, "queryCurrentInfo", MemberCall::Method, {Variant("False")});
  EXPECT_EQ(TakeSent().size(), 11u);
  CallMember(player, "QueryNextTrack", MemberCall::Method, {Variant("12")});
  const std::vector<Sent> items = TakeSent();
  ASSERT_EQ(items.size(), 3u);
  // The third query carries the index as a second item. Its name begins with a space, since the
  // body has one after the comma and splitting keeps it.
  EXPECT_EQ(ItemsOf(items[2]), (Items{{"Query", "Album"}, {" Index", "12"}}));
  CallMember(player, "SendXap", MemberCall::Method,
             {Variant("xAP-Audio.Transport"), Variant("Audio.Transport"), Variant("Command=stop")});
  const std::vector<Sent> sent = TakeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(ItemsOf(sent[0]), (Items{{"Command", "stop"}}));
}

// Checks what the table's SetUp gives a player, without loading the window. The first name has no
// number and later ones append their position, so the second is "sliMP3" plus "2".
TEST_F(Slimp3Messages, SetUpNamesThePlayersAndKeepsThemLocal) {
  SliMP3& first = AddPlayer("den:kitchen");
  SliMP3& second = AddPlayer("den:00:04:20:aa:bb:cc");
  SliMP3& third = AddPlayer("den:porch");
  EXPECT_EQ(first.Name(), "sliMP3");
  EXPECT_EQ(second.Name(), "sliMP32");
  EXPECT_EQ(third.Name(), "sliMP33");
  for (const SliMP3* player : {&first, &second, &third}) {
    EXPECT_EQ(player->Handle(), 1);
    EXPECT_EQ(player->Icon(), "Slimp3.gif");
    // The ID is "4" for all three although their slots are 4, 5 and 6, so it cannot be used to
    // tell the players apart.
    EXPECT_EQ(player->ID(), "4");
    EXPECT_EQ(player->PlaylistIndex(), "-1");
    EXPECT_EQ(player->PlaylistType(), ".m3u");
    EXPECT_TRUE(player->Available());
  }
  EXPECT_EQ(third.index(), 6);
  // The program text is kept whole, even with further colons after the first.
  EXPECT_EQ(second.ExecutableFile(), "den:00:04:20:aa:bb:cc");
}

}  // namespace
}  // namespace kvo::test
