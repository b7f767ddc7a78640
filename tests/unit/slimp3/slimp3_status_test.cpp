// The SliMP3 poll and status records.

#include "common/text.h"
#include "slimp3_fixture.h"
#include "support/files.h"

namespace kvo::test {
namespace {

using Slimp3Status = Slimp3Fixture;

// Sets a player's state with xAP messages, then polls it and checks the records, the published
// events and the log. GetPlayerInfo is the poll: it compares the reported state with that of the
// poll before, publishes whether status and track changed, and for a new track looks up the cover
// and sets the length. So a test sends its messages first, polls, and only then reads the index,
// cover or length. The records are texts with a NUL between fields, which Fields splits for checks
// by position.
constexpr const char* kKitchen = "KCSoft.SliMP3.den:kitchen";

// The separator needs its length given: a view made from "\0" alone would end at the NUL and be
// empty.
std::vector<std::string> Fields(const Variant& record) { return Split(record.AsString(), std::string_view("\0", 1)); }
std::vector<std::string> Fields(const PlaylistStatus& record) { return Fields(record.ToVariant()); }

TEST_F(Slimp3Status, TheFirstPollOfANewPlayerChangesNothing) {
  SliMP3& player = AddPlayer();
  EXPECT_EQ(player.GetPlaylistStatus().Text(), std::string(10, '\0'));
  // Nine separators make ten empty fields, as many as the filled record has in the next test.
  EXPECT_EQ(player.GetCurrentStatus().AsString(), std::string(9, '\0'));
  EXPECT_EQ(player.GetPlayerInfo().AsString(), std::string(2, '\0'));
  // The two spaces in "status 4  same" enclose the status, which is still empty.
  EXPECT_EQ(published, (std::vector<std::string>{"status 4  same", "unchanged 4"}));
  // The index reads "0" here although the info record above leaves its index field empty.
  EXPECT_EQ(player.PlaylistIndex(), "0");
  EXPECT_EQ(player.GetCurrentVolume(), "50");
  // Neither setter alters the status that is read back.
  player.SetPlayerStatus("paused");
  player.SetCurrentStatus("x");
  EXPECT_EQ(player.GetPlayerStatus(), "");
}

TEST_F(Slimp3Status, APollPublishesStatusChangesAndTrackChanges) {
  SliMP3& player = AddPlayer();
  Answer("Audio.Notification", {{"Query", "mode"}, {"Status", "play"}});
  Receive(kKitchen, "xAP-Audio.Playlist.Event", "Now.Playing",
          {{"Artist", "Abba"}, {"Title", "SOS"}, {"Album", "Gold"}, {"Path", "/m/sos.mp3"}, {"Duration", "245"}, {"Index", "2"}, {"Tracks", "12"}});
  // The length counts the NULs: 8 for "playing", 2 for the index, 4 for the time, 14 in all. The
  // literal is in pieces because "\0" followed directly by a digit would be read as one octal
  // escape. 245 seconds are 4:05.
  EXPECT_EQ(player.GetPlayerInfo().AsString(), std::string("playing\0"
                                                           "2\0"
                                                           "4:05",
                                                           14));
  // The order counts too: status first, then the new track, its cover and last its text.
  EXPECT_EQ(published, (std::vector<std::string>{"status 4 playing changed", "begins 4",
                                                 "cover notfnd.jpg|Abba|SOS", "text 4 Abba - SOS"}));
  EXPECT_EQ(player.CoverFile(), "notfnd.jpg");  // no library, no cover
  EXPECT_EQ(player.PlaylistIndex(), "2");
  const std::vector<std::string> current = Fields(player.GetCurrentStatus());
  ASSERT_EQ(current.size(), 10u);
  EXPECT_EQ(current[2], "2");
  EXPECT_EQ(current[4], "Abba");
  EXPECT_EQ(current[5], "Gold");
  EXPECT_EQ(current[6], "SOS");
  EXPECT_EQ(current[7], "4:05");
  EXPECT_LE(std::stoi(current[8]), 1);
  EXPECT_EQ(current[9], "notfnd.jpg");
  // The failed cover lookup costs one log line but does not stop the poll, which still publishes
  // the default cover and the text.
  ASSERT_EQ(log.size(), 2u);  // the port, then the cover lookup without a library
  EXPECT_EQ(log[1].substr(0, log[1].find('|')), "sliMP3 GetPlayerInfo 6");

  // The next poll: status unchanged, the track too.
  published.clear();
  player.GetPlayerInfo();
  EXPECT_EQ(published, (std::vector<std::string>{"status 4 playing same", "unchanged 4"}));

  // Lengths: a text that is no number, and a negative one.
  for (const auto& [duration, length] : std::vector<std::pair<std::string, std::string>>{
           {"abc", "0:00"}, {"-5", "0:00"}, {"61.6", "1:02"}}) {
    // The title changes with each duration, so each poll meets a new track. 61.6 is rounded to 62
    // seconds, giving 1:02.
    Receive(kKitchen, "xAP-Audio.Playlist.Event", "Now.Playing", {{"Title", "T" + duration}, {"Duration", duration}});
    player.GetPlayerInfo();
    EXPECT_EQ(player.LengthText(), length) << duration;
  }
}

TEST_F(Slimp3Status, TheCoverComesFromTheLibraryOrIsNamedAfterArtistAndAlbum) {
  // Only these two covers exist on disk, so any other name ends as notfnd.jpg.
  WriteFile(folder.Path() / "html/covers/gold.jpg", "jpg");
  WriteFile(folder.Path() / "html/covers/Queen-Jazz.jpg", "jpg");
  // The library holds a path from elsewhere; its file name, gold.jpg, is what is found under
  // html/covers.
  MakeLibrary("/m/sos.mp3", "A1", "/srv/covers/gold.jpg");
  MakeLibrary("/m/missing.mp3", "A2", "C:\\covers\\none.jpg");
  MakeLibrary("/m/bare.mp3", "A3", "bare.jpg");
  SliMP3& player = AddPlayer();
  // A library row supplies the album id even when its cover file is missing. A path without a row
  // leaves the id empty, and the cover is then sought as artist-album, as in Queen-Jazz.jpg.
  const struct Case {
    const char* path;
    const char* artist;
    const char* album;
    const char* cover;
    const char* cdjid;
  } cases[] = {
      {"/m/sos.mp3", "Abba", "Gold", "gold.jpg", "A1"},
      {"/m/missing.mp3", "Abba", "Gold", "notfnd.jpg", "A2"},
      {"/m/bare.mp3", "Abba", "Gold", "notfnd.jpg", "A3"},
      {"/m/elsewhere.mp3", "Queen", "Jazz", "Queen-Jazz.jpg", ""},
      {"/m/elsewhere.mp3", "Nobody", "Nothing", "notfnd.jpg", ""},
  };
  // Numbers the titles so that each case is a new track, even where the path repeats.
  int n = 0;
  for (const Case& c : cases) {
    Receive(kKitchen, "xAP-Audio.Playlist.Event", "Now.Playing",
            {{"Artist", c.artist}, {"Album", c.album}, {"Title", "title " + std::to_string(++n)}, {"Path", c.path}});
    player.GetPlayerInfo();
    EXPECT_EQ(player.CoverFile(), c.cover) << c.path;
    EXPECT_EQ(player.AlbumCDJID(), c.cdjid) << c.path;
  }
  // With a library present, a cover that cannot be found is not logged.
  EXPECT_EQ(log.size(), 1u);  // only the port line
}

TEST_F(Slimp3Status, ThePlaylistRecordListsTheCacheInTextOrder) {
  SliMP3& player = AddPlayer();
  player.LoadPlaylist("Party.m3u");
  for (int i = 0; i < 12; ++i) {
    const std::string index = std::to_string(i);
    Answer("Playlist.Notification", {{"Query", "artist"}, {"Index", index}, {"Status", "Artist " + index}});
    Answer("Playlist.Notification", {{"Query", "album"}, {"Index", index}, {"Status", "Album"}});
    Answer("Playlist.Notification", {{"Query", "title"}, {"Index", index}, {"Status", "Title " + index}});
  }
  Receive(kKitchen, "xAP-Audio.Playlist.Event", "Now.Playing",
          {{"Artist", "Artist 1"}, {"Title", "Title 1"}, {"Index", "1"}, {"Tracks", "12"}});
  // Polled once on track 1 and again on track 2, so that there is a previous track to report.
  player.GetPlayerInfo();
  Receive(kKitchen, "xAP-Audio.Playlist.Event", "Now.Playing",
          {{"Artist", "Artist 2"}, {"Title", "Title 2"}, {"Index", "2"}});
  player.GetPlayerInfo();

  std::vector<std::string> fields = Fields(player.GetPlaylistStatus());
  // 13 fixed fields, then five for each of the 12 cached rows: 73.
  ASSERT_EQ(fields.size(), 13u + 12 * 5);
  EXPECT_EQ(fields[3], "Party");
  EXPECT_EQ(fields[5], "Artist 3");  // next
  EXPECT_EQ(fields[9], "Title 3");
  EXPECT_EQ(fields[6], "Artist 1");  // previous
  EXPECT_EQ(fields[10], "Title 1");
  EXPECT_EQ(fields[11], "12");
  EXPECT_EQ(fields[12], "12");
  std::vector<std::string> order;
  // Within a row the second field is the index, the third the artist and the fifth the title.
  for (std::size_t at = 13; at < fields.size(); at += 5) {
    EXPECT_EQ(fields[at], "0");
    order.push_back(fields[at + 1]);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"0", "1", "10", "11", "2", "3", "4", "5", "6", "7", "8", "9"}));
  EXPECT_EQ(fields[13 + 2], "Artist 0");
  EXPECT_EQ(fields[13 + 4], "Title 0");

  // Under shuffle the next artist and title stay empty, although row 3 is still cached.
  settings.gAutoShuffle = true;
  fields = Fields(player.GetPlaylistStatus());
  EXPECT_EQ(fields[5], "");
  EXPECT_EQ(fields[9], "");
}

// A playlist of a million tracks is counted and polled as any other; a
// count no playlist has fails the poll's step every second, written once
// and then counted, and the poll goes on.
TEST_F(Slimp3Status, AMillionTracksAreCountedAndARepeatedFailureIsWrittenOnce) {
  SliMP3& player = AddPlayer();
  Answer("Audio.Notification", {{"Query", "mode"}, {"Status", "stop"}});
  // Sent before the count, since requests start at the current index: from 999999 to the last
  // index of a million tracks is one item, three messages.
  Answer("Playlist.Notification", {{"Query", "index"}, {"Status", "999999"}, {"Index", "999999"}});
  Answer("Playlist.Notification", {{"Query", "tracks"}, {"Status", "1000000"}, {"Index", "999999"}});
  EXPECT_EQ(TakeSent().size(), 3u);  // only the last item is left to ask
  log.clear();
  for (int poll = 0; poll < 3; ++poll) {
    // 8 characters with the first NUL and 7 with the second make 15; the length field after them
    // is empty, as no duration was reported.
    EXPECT_EQ(player.GetPlayerInfo().AsString(), std::string("stopped\0"
                                                             "999999\0",
                                                             15));
  }
  EXPECT_EQ(log, std::vector<std::string>{});
  EXPECT_EQ(player.PlaylistIndex(), "999999");
  EXPECT_EQ(Fields(player.GetPlaylistStatus())[11], "1000000");

  Answer("Playlist.Notification", {{"Query", "tracks"}, {"Status", "99999999999"}, {"Index", "999999"}});
  // Five polls fail alike, but only the first writes a line; the other four are held back as a
  // count.
  for (int poll = 0; poll < 5; ++poll) player.GetPlayerInfo();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].substr(0, log[0].find('|')), "sliMP3 LoadSlimPlaylist ");  // the answer's own
  EXPECT_EQ(log[1].substr(0, log[1].find('|')), "sliMP3 GetPlayerInfo 0");
  Answer("Playlist.Notification", {{"Query", "tracks"}, {"Status", "1000000"}, {"Index", "999999"}});
  // With a valid count the poll works again, and the held count comes out as one line: five
  // failures less the one written are 4.
  player.GetPlayerInfo();
  EXPECT_EQ(log.size(), 3u);
  EXPECT_EQ(log.back(), "kvoMusic|sliMP3 GetPlayerInfo 0 repeated 4 more times");
}

// A gateway started anew holds no track: its player holds nothing loaded,
// whatever its transport says.
TEST_F(Slimp3Status, AGatewayWhosePlaylistIsEmptyHoldsNothingLoaded) {
  SliMP3& player = AddPlayer();
  Answer("Audio.Notification", {{"Query", "mode"}, {"Status", "stop"}});
  // No count has arrived yet, which is not the same as a count of 0: the transport's word still
  // stands. The compared text includes the NUL, so the whole first field has to match.
  EXPECT_TRUE(player.GetPlayerInfo().AsString().starts_with(std::string("stopped\0", 8)));
  Answer("Playlist.Notification", {{"Query", "tracks"}, {"Status", "0"}, {"Index", "0"}});
  EXPECT_TRUE(player.GetPlayerInfo().AsString().starts_with(std::string("unloaded\0", 9)));
}

TEST_F(Slimp3Status, TheVolumeIsTheLastReported) {
  SliMP3& player = AddPlayer();
  EXPECT_EQ(player.GetCurrentVolume(), "50");
  player.VolumeUp();
  // The answer's 60 is what is returned after the step up, not a value worked out from the 50
  // before it.
  Answer("Audio.Notification", {{"Query", "volume"}, {"Status", "60"}});
  EXPECT_EQ(player.GetCurrentVolume(), "60");
}

}  // namespace
}  // namespace kvo::test
