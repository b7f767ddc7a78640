/*
 * Checks the NUL-separated status records both ways, built from a struct and parsed back, then the
 * conversion from the template form with its <BB> and <BR> marks, and last a jukebox player that
 * takes and answers such texts. A parser answers no value when the number of fields or a fixed
 * field is wrong. Expected texts need the s suffix, because a plain C string would end at its
 * first NUL. They are split into adjacent literals where a digit follows a NUL, since "\03" would
 * be read as one octal escape, while "\0" "3" stays two characters.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/text.h"
#include "players/player_registry.h"
#include "players/player_services.h"
#include "players/status_records.h"

namespace kvo {
namespace {

using namespace std::string_literals;

// The separator is a one-character string holding a NUL; written without the suffix it would be an
// empty string. A record that begins with a NUL counts an empty field in front.
std::size_t FieldCount(const std::string& record) { return Split(record, "\0"s).size(); }

TEST(StatusRecords, PlayerInfoRecord) {
  EXPECT_EQ(BuildPlayerInfo({"playing", "3", "245"}),
            "playing\0"
            "3\0"
            "245"s);
  // An empty last field still leaves its separator, so the record keeps three fields.
  EXPECT_EQ(BuildPlayerInfo({"stopped", "2", ""}),
            "stopped\0"
            "2\0"s);
  EXPECT_EQ(ParsePlayerInfo("playing\0"
                            "3\0"
                            "245"s),
            (PlayerInfoRecord{"playing", "3", "245"}));
  // Two separators alone make three empty fields, which is a valid record; what counts is the
  // number of fields, not their content. The texts refused below have one field or four.
  EXPECT_EQ(ParsePlayerInfo("\0\0"s), (PlayerInfoRecord{"", "", ""}));
  EXPECT_FALSE(ParsePlayerInfo("unloaded"));
  EXPECT_FALSE(ParsePlayerInfo(""));
  EXPECT_FALSE(ParsePlayerInfo("a\0b\0c\0d"s));
}

TEST(StatusRecords, CurrentTrackRecordByteForByte) {
  const CurrentTrackRecord track{"A12", "3", "<meta http-equiv='refresh' content='10'>", "Artist", "Album",
                                 "Title", "4:05", "1:10", "A12.jpg"};
  // Each of the nine values has a NUL in front of it, which makes ten fields with an empty field
  // 0. The markup in the third value passes through unescaped.
  const std::string expected =
      "\0A12\0"
      "3\0<meta http-equiv='refresh' content='10'>\0Artist\0Album\0Title\0"
      "4:05\0"
      "1:10\0A12.jpg"s;
  EXPECT_EQ(BuildCurrentTrack(track), expected);
  EXPECT_EQ(ParseCurrentTrack(expected), track);
  // Nine NULs are the same record with each value empty, so it parses to a default struct; with
  // eight, one field is missing and the parse fails.
  EXPECT_EQ(EmptyCurrentTrackRecord(), std::string(9, '\0'));
  EXPECT_EQ(ParseCurrentTrack(EmptyCurrentTrackRecord()), CurrentTrackRecord{});
  EXPECT_EQ(BuildCurrentTrack({}), EmptyCurrentTrackRecord());
  EXPECT_FALSE(ParseCurrentTrack(std::string(8, '\0')));
  EXPECT_FALSE(ParseCurrentTrack("x" + std::string(9, '\0')));  // field 0 must be empty
}

TEST(StatusRecords, PlaylistRecordByteForByte) {
  PlaylistRecord list{"/music/lists/Party.pla", "Party.pla", "0", "B", "Start of Playlist", "BA", "Start of Playlist", "BT", "Start of Playlist", "2", "0", {}};
  list.items.push_back({"false", "1", "A", "AA", "AT"});
  // The head takes 13 fields: the empty one before the first NUL, the start marker and the 11
  // texts of the struct. Each item adds 5 and the end marker 1, so this list with one item has 19.
  const std::string expected =
      "\0Start of Playlist\0/music/lists/Party.pla\0Party.pla\0"
      "0\0B\0Start of Playlist\0"
      "BA\0Start of Playlist\0BT\0Start of Playlist\0"
      "2\0"
      "0\0"
      "false\0"
      "1\0A\0AA\0AT\0End of Playlist"s;
  EXPECT_EQ(BuildPlaylist(list), expected);
  EXPECT_EQ(ParsePlaylist(expected), list);

  // The sizes give 14, 19 and 29 fields; a list without items is still a whole record with its
  // head and end marker.
  for (std::size_t n : {0u, 1u, 3u}) {
    PlaylistRecord sized;
    sized.items.resize(n);
    const std::string record = BuildPlaylist(sized);
    EXPECT_EQ(FieldCount(record), 13 + 5 * n + 1);
    EXPECT_EQ(ParsePlaylist(record), sized);
  }
  // Unlike the empty track record, the empty playlist record does not parse: ten NULs make 11
  // fields, fewer than the 14 of a list without items. A caller must expect no value for it.
  EXPECT_EQ(EmptyPlaylistRecord(), std::string(10, '\0'));
  EXPECT_FALSE(ParsePlaylist(EmptyPlaylistRecord()));
  EXPECT_FALSE(ParsePlaylist(expected + "\0extra"s));  // not 13 + 5n + 1 fields
  // The number of fields is still right here, but the last one must be the exact end marker.
  EXPECT_FALSE(ParsePlaylist(ReplaceAll(expected, "End of Playlist", "End")));
}

TEST(StatusRecords, TemplatesGiveTheRecordFieldOrder) {
  // Converting a template leaves its placeholders in the record positions.
  EXPECT_EQ(ParseCurrentTrack(FromTemplateForm(kCurrentTrackTemplate)),
            (CurrentTrackRecord{"%CDJID%", "%TRACKNUM%", "%CALCMETA%", "%ARTIST%", "%ALBUM%", "%TRACK%",
                                "%TRACKTIME%", "%TIMELEFT%", "%COVER%"}));
  // With the item template used twice, the joined text has to come to 13 + 10 + 1 = 24 fields, so
  // a field added to or taken from one template alone makes the parse fail.
  const std::string playlist = std::string(kPlaylistHeadTemplate) + std::string(kPlaylistItemTemplate) +
                               std::string(kPlaylistItemTemplate) + std::string(kPlaylistEndTemplate);
  const auto parsed = ParsePlaylist(FromTemplateForm(playlist));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->full_filename, "%PLAYLIST_FULL_FILENAME%");
  EXPECT_EQ(parsed->position_prev, "%PLAYLIST_POSITION_PREV%");
  ASSERT_EQ(parsed->items.size(), 2u);
  EXPECT_EQ(parsed->items[1],
            (PlaylistItemFields{"%EXPLODE%", "%PLAYLIST_POSITION%", "%PLAYLIST_ARTIST%", "%PLAYLIST_ALBUM%",
                                "%PLAYLIST_TRACK%"}));
  EXPECT_EQ(FromTemplateForm(std::string(kSearchListHeadTemplate) + std::string(kSearchListEndTemplate)),
            "\0Start of Searchlist\0End of Searchlist"s);
}

TEST(StatusRecords, TemplateFormConversion) {
  // Each <BB> becomes a NUL and each <BR> is removed, so the end of one segment leaves nothing
  // between "b" and the NUL before "c".
  EXPECT_EQ(FromTemplateForm("<BB>a<BB>b<BR><BB>c<BR>"), "\0a\0b\0c"s);
  // A value holding the marker becomes two fields.
  EXPECT_EQ(FromTemplateForm("<BB>x<BB>y<BR>"), "\0x\0y"s);
  // "<B<BR>B>": the segment end goes first, then the field marker it formed.
  EXPECT_EQ(FromTemplateForm("<B<BR>B>"), "\0"s);
  // A record already converted passes unchanged.
  const std::string record = "\0a\0b"s;
  EXPECT_EQ(FromTemplateForm(record), record);
}

TEST(StatusRecords, SameKeepsTheStoredRecord) {
  std::string stored = "\0kept\0record"s;
  // Only the exact lower-case word keeps the stored record. "Same" is stored as a text of its own,
  // and an empty text clears the record.
  StoreReceivedRecord(stored, "same");
  EXPECT_EQ(stored, "\0kept\0record"s);
  StoreReceivedRecord(stored, "Same");
  EXPECT_EQ(stored, "Same");
  StoreReceivedRecord(stored, "");
  EXPECT_EQ(stored, "");
}

TEST(StatusRecords, JukeboxAnswersRecordsFromItsTemplateTexts) {
  StandalonePlayerHost context;
  const auto cdj = CreatePlayer(PlayerType::CDJ, context.Services(), context);
  // A new jukebox answers the empty track and playlist records. Its player info has an empty
  // status, position 0 and an empty third field.
  EXPECT_EQ(cdj->GetCurrentStatus(), Variant(std::string(9, '\0')));
  EXPECT_EQ(cdj->GetPlaylistStatus().ToVariant(), Variant(std::string(10, '\0')));
  EXPECT_EQ(cdj->GetPlayerInfo(), Variant("\0"
                                          "0\0"s));

  cdj->SetCurrentStatus("<BB>A1<BB>2<BB>m<BB>Ar<BB>Al<BB>T<BB>3:00<BB>0:10<BB>A1.jpg<BR>");
  EXPECT_EQ(cdj->GetCurrentStatus(), Variant("\0A1\0"
                                             "2\0m\0Ar\0Al\0T\0"
                                             "3:00\0"
                                             "0:10\0A1.jpg"s));
  cdj->SetCurrentStatus("same");
  EXPECT_EQ(cdj->GetCurrentStatus(), Variant("\0A1\0"
                                             "2\0m\0Ar\0Al\0T\0"
                                             "3:00\0"
                                             "0:10\0A1.jpg"s));

  // A built record holds neither <BB> nor <BR>, so the conversion in the setter leaves it as it
  // is.
  const std::string received = BuildPlaylist({});
  cdj->SetPlaylistStatus(received);  // a record, as a server sends it, passes unchanged
  EXPECT_EQ(cdj->GetPlaylistStatus().ToVariant(), Variant(received));
  cdj->SetPlaylistStatus("same");
  EXPECT_EQ(cdj->GetPlaylistStatus().ToVariant(), Variant(received));

  // The three fields received are status, position and a cover name; the answer carries the first
  // two and leaves its third field empty.
  cdj->SetPlayerInfo(
      "playing\0"
      "7\0cover.jpg"s);
  EXPECT_EQ(cdj->GetPlayerStatus(), "playing");
  EXPECT_EQ(cdj->PlaylistIndex(), "7");
  EXPECT_EQ(cdj->GetPlayerInfo(), Variant("playing\0"
                                          "7\0"s));
  // The status is still taken, so the answer is "paused" with the earlier position 7.
  cdj->SetPlayerInfo("paused\0x\0c.jpg"s);  // a position that is no number keeps the pointer
  EXPECT_EQ(cdj->GetPlayerInfo(), Variant("paused\0"
                                          "7\0"s));
  // With two fields, neither "stopped" nor position 1 is taken, and the empty text below is
  // ignored as well, so the status stays "paused".
  cdj->SetPlayerInfo(
      "stopped\0"
      "1"s);  // not three fields: nothing changes
  cdj->SetPlayerInfo("");
  EXPECT_EQ(cdj->GetPlayerStatus(), "paused");
  cdj->SetPlayerStatus("sleeping");
  EXPECT_EQ(cdj->GetPlayerStatus(), "sleeping");
}

// The jukebox's playlist record goes through the name cleaner; its current
// track record does not.
TEST(StatusRecords, JukeboxPlaylistRecordIsCleanedLikeNames) {
  class CleaningContext final : public StandalonePlayerHost {
   public:
    std::optional<std::string> ScriptCurrentVolume(std::int16_t) override { return std::nullopt; }
    // Dropping the parentheses makes the cleaning visible: "Live (1999)" comes out as "Live 1999"
    // only where a text went through here.
    std::string NoNasties(std::string_view text) override {
      std::string cleaned;
      for (const char c : text) {
        if (c != '(' && c != ')') cleaned += c;
      }
      return cleaned;
    }
  } context;
  const auto cdj = CreatePlayer(PlayerType::CDJ, context.Services(), context);
  // This text has just four fields, too few for ParsePlaylist, yet the player keeps and answers
  // it: the setter converts and cleans without requiring a whole record.
  cdj->SetPlaylistStatus("<BB>Start of Playlist<BB>Live (1999)<BR><BB>End of Playlist<BR>");
  EXPECT_EQ(cdj->GetPlaylistStatus().ToVariant(), Variant("\0Start of Playlist\0Live 1999\0End of Playlist"s));
  cdj->SetCurrentStatus("<BB>Live (1999)<BR>");
  EXPECT_EQ(cdj->GetCurrentStatus(), Variant("\0Live (1999)"s));
}

}  // namespace
}  // namespace kvo
