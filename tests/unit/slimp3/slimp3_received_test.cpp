// What a SliMP3 player does with received messages: the routing, the
// reported state, the playlist cache and its read-ahead.

#include "slimp3_fixture.h"

namespace kvo::test {
namespace {

using Slimp3Received = Slimp3Fixture;

// Feeds xAP messages to players through the link and reads back what they did: the reported state,
// the cache rows, the messages they sent in turn and the log. A message goes by its source to one
// player, and its class and section then decide which fields it may set. Playlist answers also
// fill a cache keyed by index text, and the current index, the track count and the highest cached
// index together decide which items are asked next. Order matters within a test, since later
// checks build on the state earlier messages left, and TakeSent is called to discard requests that
// a later count must not include.
constexpr const char* kKitchen = "KCSoft.SliMP3.den:kitchen";

TEST_F(Slimp3Received, MessagesReachTheFirstSlotWithTheirSourceOnly) {
  SliMP3& first = AddPlayer("den:kitchen");
  SliMP3& twin = AddPlayer("DEN:Kitchen");  // the same address in other letter case
  // The empty slot sits in front of the match, so the search has to get past it and log it before
  // it reaches the first player.
  slots.insert(slots.begin(), nullptr);     // a slot without a player is passed over
  Receive(kKitchen, "xAP-Audio.Query", "Audio.Notification", {{"Query", "volume"}, {"Status", "70"}});
  EXPECT_EQ(first.GetCurrentVolume(), "70");
  // The twin still has the starting 50: delivery stops at the first slot whose address matches,
  // ignoring case.
  EXPECT_EQ(twin.GetCurrentVolume(), "50");
  ASSERT_EQ(log.size(), 2u);  // the port line and the empty slot
  EXPECT_TRUE(log[1].starts_with("Xapax1_OnMessage|"));

  // Other sources, heartbeats and datagrams that are no xAP change nothing
  // and log nothing but the debug line of the drop.
  slots.erase(slots.begin());
  // Cleared after the empty slot is gone, so the one line expected below can come only from the
  // text that is not xAP.
  log.clear();
  Receive("KCSoft.SliMP3.den:attic", "xAP-Audio.Query", "Audio.Notification", {{"Query", "volume"}, {"Status", "1"}});
  Link().Inject(xap::HeartbeatText(kKitchen, "FF0A0B00", 60));
  Link().Inject("not xAP");
  EXPECT_EQ(first.GetCurrentVolume(), "70");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log[0].starts_with("kvoMusic Debug|xAP datagram dropped"));
}

TEST_F(Slimp3Received, TrackEventsAndAnswersSetTheReportedState) {
  SliMP3& player = AddPlayer();
  const auto event = [&](const std::vector<std::pair<std::string, std::string>>& items) {
    Receive(kKitchen, "xAP-Audio.Playlist.Event", "Now.Playing", items);
  };
  // The artist is cut from the title wherever it stands before " - ", in any letter case: "ABBA -
  // SOS - abba - live" loses "ABBA - " and "abba - " and leaves "SOS - live".
  event({{"Artist", "Abba"}, {"Title", "ABBA - SOS - abba - live"}, {"Album", "Gold"}, {"Path", "/m/sos.mp3"}, {"Duration", "245"}, {"Index", "3"}, {"Tracks", "12"}});
  EXPECT_EQ(player.ReportedState().title, "SOS - live");
  EXPECT_EQ(player.ReportedState().album, "Gold");
  EXPECT_EQ(player.ReportedState().index, "3");
  EXPECT_EQ(player.ReportedState().tracks, "12");
  const std::vector<Sent> asked = TakeSent();
  // A track count in a Now.Playing event asks for no playlist items, unlike the same count in a
  // Playlist.Notification answer.
  ASSERT_EQ(asked.size(), 1u);  // the volume query that follows a track count
  EXPECT_EQ(asked[0].section, "Audio.Query");

  event({{"Artist", "Unknown"}, {"Title", "Abba - Waterloo"}});  // no artist: the one before cleans
  EXPECT_EQ(player.ReportedState().artist, "Abba");
  EXPECT_EQ(player.ReportedState().title, "Waterloo");

  // The rows run in order on one player, and several expect what an earlier row left. Query names
  // match in any case ("MODE"), but the status words do not: "play" becomes "playing" while "Play"
  // is kept as it came. The "sleep", "time" and "Other.Notification" rows must leave the previous
  // value standing.
  const struct Case {
    const char* section;
    const char* query;
    const char* status;
    std::string SliMP3::Reported::*field;
    const char* expected;
  } cases[] = {
      {"Audio.Notification", "MODE", "play", &SliMP3::Reported::mode, "playing"},
      {"Audio.Notification", "mode", "stop", &SliMP3::Reported::mode, "stopped"},
      {"Audio.Notification", "mode", "pause", &SliMP3::Reported::mode, "paused"},
      {"Audio.Notification", "mode", "Play", &SliMP3::Reported::mode, "Play"},
      {"Audio.Notification", "sleep", "1", &SliMP3::Reported::mode, "Play"},
      {"Track.Notification", "artist", "Queen", &SliMP3::Reported::artist, "Queen"},
      {"Track.Notification", "title", "Queen - Bicycle", &SliMP3::Reported::title, "Bicycle"},
      {"Track.Notification", "album", "Jazz", &SliMP3::Reported::album, "Jazz"},
      {"Track.Notification", "duration", "181", &SliMP3::Reported::duration, "181"},
      {"Track.Notification", "time", "12", &SliMP3::Reported::duration, "181"},
      {"Playlist.Notification", "path", "/m/b.mp3", &SliMP3::Reported::path, "/m/b.mp3"},
      {"Playlist.Notification", "duration", "99", &SliMP3::Reported::duration, "99"},
      {"Other.Notification", "duration", "1", &SliMP3::Reported::duration, "99"},
  };
  for (const Case& c : cases) {
    Answer(c.section, {{"Query", c.query}, {"Status", c.status}});
    EXPECT_EQ(player.ReportedState().*c.field, c.expected) << c.section << " " << c.query << " " << c.status;
  }
  // Section and items would give "stopped" under the query class; the different class alone keeps
  // them out.
  Receive(kKitchen, "xAP-Audio.Other", "Audio.Notification", {{"Query", "mode"}, {"Status", "stop"}});
  EXPECT_EQ(player.ReportedState().mode, "Play");
}

TEST_F(Slimp3Received, PlaylistAnswersFillTheCacheByTheIndexText) {
  SliMP3& player = AddPlayer();
  Answer("Playlist.Notification", {{"Query", "index"}, {"Status", "7"}, {"Index", "7"}});
  EXPECT_EQ(player.ReportedState().index, "7");
  // Index 7 is the current one, so the answer reaches the reported state as well as the cache row.
  Answer("Playlist.Notification", {{"Query", "artist"}, {"Index", "7"}, {"Status", "Abba"}});
  EXPECT_EQ(player.ReportedState().artist, "Abba");
  // "07" equals 7 as a number but not as text: it gets a row of its own and leaves the reported
  // artist alone.
  Answer("Playlist.Notification", {{"Query", "artist"}, {"Index", "07"}, {"Status", "Queen"}});
  EXPECT_EQ(player.ReportedState().artist, "Abba");
  Answer("Playlist.Notification", {{"Query", "title"}, {"Index", "7"}, {"Status", "abba - SOS"}});
  EXPECT_EQ(player.ReportedState().title, "SOS");
  // A title before its row's artist keeps its " - ".
  Answer("Playlist.Notification", {{"Query", "title"}, {"Index", "9"}, {"Status", "A - B"}});
  Answer("Playlist.Notification", {{"Query", "album"}, {"Index", "9"}, {"Status", "Gold"}});

  // The rows are "7", "07" and "9".
  ASSERT_EQ(player.Cache().size(), 3u);
  EXPECT_EQ(player.Cache().at("7").artist, "Abba");
  EXPECT_EQ(player.Cache().at("7").track, "SOS");
  EXPECT_EQ(player.Cache().at("07").artist, "Queen");
  EXPECT_EQ(player.Cache().at("9").track, "A - B");
  EXPECT_EQ(player.Cache().at("9").album, "Gold");
  // The highest index is a number, although the keys are text.
  EXPECT_EQ(player.HighestCachedIndex(), 9);
}

TEST_F(Slimp3Received, ATrackCountAsksAtMost101ItemsFromTheCurrentIndex) {
  SliMP3& player = AddPlayer();
  // Each item takes three messages. With index 10 and 250 tracks the limit applies: items 10 to
  // 110 are 101 items, 303 messages. With 50 tracks the list ends first: 10 to 49 are 40 items,
  // 120 messages. With 10 tracks the last index is 9, already behind the current one, so nothing
  // is asked.
  const struct Case {
    const char* tracks;
    std::size_t messages;
    const char* first;
    const char* last;
  } cases[] = {
      {"250", 303, "10", "110"},
      {"50", 120, "10", "49"},
      {"0", 0, "", ""},
      {"10", 0, "", ""},
  };
  // The index has to be known before the count, because the requests start from it.
  Answer("Playlist.Notification", {{"Query", "index"}, {"Status", "10"}, {"Index", "10"}});
  TakeSent();
  for (const Case& c : cases) {
    Answer("Playlist.Notification", {{"Query", "tracks"}, {"Status", c.tracks}, {"Index", "10"}});
    const std::vector<Sent> sent = TakeSent();
    ASSERT_EQ(sent.size(), c.messages) << c.tracks;
    if (sent.empty()) continue;
    EXPECT_EQ(sent.front().items[0].value, "Artist");
    // The item name is sent with a leading space.
    EXPECT_EQ(sent.front().items[1].name, " Index");
    EXPECT_EQ(sent.front().items[1].value, c.first);
    EXPECT_EQ(sent.back().items[0].value, "Album");
    EXPECT_EQ(sent.back().items[1].value, c.last);
  }
  EXPECT_EQ(player.ReportedState().tracks, "10");

  // Numbers past 32 bits are trapped: nothing is asked.
  log.clear();
  Answer("Playlist.Notification", {{"Query", "tracks"}, {"Status", "99999999999"}, {"Index", "10"}});
  EXPECT_TRUE(TakeSent().empty());
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log[0].starts_with("sliMP3 LoadSlimPlaylist |"));
}

TEST_F(Slimp3Received, LongPlaylistsAreReadAheadOneItemPerTrack) {
  SliMP3& player = AddPlayer();
  // Fills rows 0 to 120 with artists alone; one answer is enough to make a row count towards the
  // highest index.
  for (int i = 0; i <= 120; ++i) {
    Answer("Playlist.Notification", {{"Query", "artist"}, {"Index", std::to_string(i)}, {"Status", "A"}});
  }
  ASSERT_EQ(player.HighestCachedIndex(), 120);
  Answer("Playlist.Notification", {{"Query", "path"}, {"Status", "/m/x.mp3"}});  // no count yet
  Receive(kKitchen, "xAP-Audio.Playlist.Event", "Now.Playing", {{"Index", "20"}, {"Tracks", "300"}});
  TakeSent();  // before the count arrives, nothing is read ahead; then the volume query

  // One item read ahead shows as three messages, whose second field holds the index. Any other
  // number of messages is returned as text such as "asked 0", so a failed check tells how many
  // there were.
  const auto next_asked = [&] {
    const std::vector<Sent> sent = TakeSent();
    return sent.size() == 3 ? sent[0].items[1].value : "asked " + std::to_string(sent.size());
  };
  Receive(kKitchen, "xAP-Audio.Playlist.Event", "Now.Playing", {{"Index", "21"}});
  EXPECT_EQ(next_asked(), "121");
  // Answering 121 raises the highest cached index, so the next track change asks for 122. That
  // change comes as an index answer rather than an event, and both start the read-ahead.
  Answer("Playlist.Notification", {{"Query", "artist"}, {"Index", "121"}, {"Status", "A"}});
  Answer("Playlist.Notification", {{"Query", "index"}, {"Status", "22"}, {"Index", "22"}});
  EXPECT_EQ(next_asked(), "122");

  // With 100 tracks there is nothing to read ahead.
  Receive(kKitchen, "xAP-Audio.Playlist.Event", "Now.Playing", {{"Tracks", "100"}});
  // Drops the volume query that the new count brought, leaving only what the index change asks.
  TakeSent();
  Receive(kKitchen, "xAP-Audio.Playlist.Event", "Now.Playing", {{"Index", "0"}});
  EXPECT_EQ(next_asked(), "asked 0");
}

}  // namespace
}  // namespace kvo::test
