/*
 * Feeds M3U text to the reader and checks what it leaves behind: rows in a record set, a listing
 * string it returns, and a dictionary from a name key to a row ID. The fixture owns the set, the
 * dictionary and the hooks, and its Read passes them to the reader after a trip through a real
 * file. Both log hooks write to one list, so tests can check messages and their order. A test that
 * needs a special hook or debug mode must set it before calling Read.
 */
#include "m3u/m3u_reader.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "common/playlist_file.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace kvo {
namespace {

// One expected record. The length is text like the other fields, and the defaulted comparison lets
// whole vectors of rows be compared at once.
struct Row {
  int id;
  std::string artist, album, track, length, filename;
  friend bool operator==(const Row&, const Row&) = default;
};

// Lets a failed comparison print the fields of a row.
std::ostream& operator<<(std::ostream& out, const Row& row) {
  return out << "{" << row.id << ", " << row.artist << ", " << row.album << ", " << row.track << ", " << row.length
             << ", " << row.filename << "}";
}

// Walks the set from its first row and leaves it past the last, so a caller must move the cursor
// again before reading a field. On the way it checks that no row is marked Populated and that
// CDJID, TrackNum and Cover are empty; joining the three texts tests them in one go.
std::vector<Row> Rows(db::RecordSet& set) {
  std::vector<Row> rows;
  for (set.MoveFirst(); !set.Eof(); set.MoveNext()) {
    EXPECT_FALSE(set.Get("Populated").AsBool());
    EXPECT_EQ(set.Get("CDJID").AsText() + set.Get("TrackNum").AsText() + set.Get("Cover").AsText(), "");
    rows.push_back({static_cast<int>(set.Get("ID").AsInt()), set.Get("Artist").AsText(), set.Get("Album").AsText(),
                    set.Get("Track").AsText(), set.Get("Length").AsText(), set.Get("Filename").AsText()});
  }
  return rows;
}

class M3uReaderTest : public ::testing::Test {
 protected:
  // The two hooks share log_ but write different forms, "source: message" and "error: message /
  // cause", so a test can tell which one was called.
  void SetUp() override {
    hooks_.write_log = [this](std::string_view source, std::string_view message) {
      log_.push_back(std::string(source) + ": " + std::string(message));
    };
    hooks_.log_error = [this](std::string_view message, const std::exception& error) {
      log_.push_back("error: " + std::string(message) + " / " + error.what());
    };
  }
  std::string Read(const std::string& content) {
    const auto file = folder_ / "list.m3u";
    test::WriteFile(file, content);
    // As the house reads a playlist file.
    return ReadM3uPlaylist(*PlaylistFile::Open(file)->Whole(), set_, dictionary_, hooks_);
  }

  // Must stay above folder_, which is initialised from it: members are built in the order they are
  // declared.
  test::TempFolder temp_{"m3u"};
  std::filesystem::path folder_ = temp_.Path();
  M3uReaderHooks hooks_;
  std::vector<std::string> log_;
  db::RecordSet set_ = NewPlaylistRecordSet();
  PlaylistDictionary dictionary_;
};

struct Case {
  const char* name;
  std::string content;
  std::vector<Row> rows;
};

// The last two folders give artist and album, and the file name gives the track once the artist
// prefix and "mp3" ending are removed: the path in q yields Abba, Gold and Dancing Queen. In the
// artist case, "abba - Abba - SOS.mp3 (abba - remix).Mp3" loses each "abba - " and each ".mp3",
// leaving "SOS (remix)".
TEST_F(M3uReaderTest, ParseTable) {
  const std::string q = "/music/Abba/Gold/Abba - Dancing Queen.MP3";
  // In the case of short and relative paths, the three skipped paths use up positions 0 to 2, so
  // the first row has ID 3. The empty and blank lines after it use none, so the next row has ID 4.
  const std::vector<Case> cases{
      {"system form", "#EXTM3U\n#EXTINF:245,Abba - Dancing Queen\n" + q + "\n", {{0, "Abba", "Gold", "Dancing Queen", "245", q}}},
      {"windows path and line ends", "#EXTM3U\r\n#EXTINF: 61 ,x\r\nC:\\Music\\Abba\\Gold\\Waterloo.mp3\r\n", {{0, "Abba", "Gold", "Waterloo", "61", "C:\\Music\\Abba\\Gold\\Waterloo.mp3"}}},
      {"length not a number", "#EXTINF:abc,x\n" + q + "\n", {{0, "Abba", "Gold", "Dancing Queen", "0", q}}},
      {"lower-case extinf is a comment", "#extinf:245,x\n" + q + "\n", {{0, "Abba", "Gold", "Dancing Queen", "0", q}}},
      {"extinf without comma", "#EXTINF:245\n" + q + "\n", {{0, "Abba", "Gold", "Dancing Queen", "0", q}}},
      {"no extinf", q + "\n", {{0, "Abba", "Gold", "Dancing Queen", "0", q}}},
      {"extinf gives its length to the next path only",
       "#EXTINF:10,a\n" + q + "\n" + q + "\n",
       {{0, "Abba", "Gold", "Dancing Queen", "10", q}, {1, "Abba", "Gold", "Dancing Queen", "0", q}}},
      {"only the header", "#EXTM3U\n", {}},
      {"empty", "", {}},
      {"byte-order mark, no last line end", "\xEF\xBB\xBF#EXTINF:5,x\n" + q, {{0, "Abba", "Gold", "Dancing Queen", "5", q}}},
      {"blanks trimmed from the file name, not from the folders", "  " + q + "  \n", {{0, "Abba", "Gold", "Dancing Queen  ", "0", q}}},
      // Skipped paths keep their position: later IDs stay the player's positions,
      // and the length of a skipped path's #EXTINF is not passed on.
      {"short and relative paths take a position",
       "#EXTINF:99,x\n/root.mp3\nGold/two.mp3\n/Abba/x.mp3\n#EXTINF:7,y\n" + q + "\n\n   \n#EXTINF:8,y\n" + q + "\n",
       {{3, "Abba", "Gold", "Dancing Queen", "7", q}, {4, "Abba", "Gold", "Dancing Queen", "8", q}}},
      {"artist removed anywhere, any case; mp3 anywhere",
       "/m/ABBA/Live/abba - Abba - SOS.mp3 (abba - remix).Mp3\n",
       {{0, "ABBA", "Live", "SOS (remix)", "0", "/m/ABBA/Live/abba - Abba - SOS.mp3 (abba - remix).Mp3"}}},
      {"utf-8 kept, windows-1252 bytes read as such",
       "/m/Bj\xC3\xB6rk/D\xE9"
       "but/Bj\xF6rk - Human.mp3\n",
       {{0, "Bj\xC3\xB6rk",
         "D\xC3\xA9"
         "but",
         "Human", "0",
         "/m/Bj\xC3\xB6rk/D\xC3\xA9"
         "but/Bj\xC3\xB6rk - Human.mp3"}}},
  };
  // The file and its contents held in memory read alike.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string listing = Read(c.content);
    EXPECT_EQ(Rows(set_), c.rows);
    // The second read goes into the same set without a file, so the rows of the first must be
    // replaced, not added to.
    EXPECT_EQ(ReadM3uPlaylist(c.content, set_, dictionary_, hooks_), listing);
    EXPECT_EQ(Rows(set_), c.rows);
  }
}

TEST_F(M3uReaderTest, ListingHoldsFiveFieldsPerEntryWithCleanedArtistAndTitle) {
  // Drops round brackets, which makes it visible which fields pass through the hook: artist and
  // title lose theirs, the album keeps them.
  hooks_.no_nasties = [](std::string_view name) {
    std::string out;
    for (const char c : name) {
      if (c != '(' && c != ')') out += c;
    }
    return out;
  };
  const std::string listing = Read("/m/AC(DC)/Back (in) Black/Hells Bells (live).mp3\n/x.mp3\n/m/A/B/C.mp3\n");
  using namespace std::string_literals;
  // Each entry starts with a NUL, followed by five fields with NULs between them; the second is
  // the position, 2 for the last path because /x.mp3 took 1. The s suffix keeps the NULs, where a
  // plain literal would end at the first. The pieces are split because "\0" followed directly by
  // the digit 0 would be read as one escape.
  EXPECT_EQ(listing,
            "\0"s
            "0\0"s
            "0\0"s
            "ACDC\0"s
            "Back (in) Black\0"s
            "Hells Bells live"
            "\0"s
            "0\0"s
            "2\0"s
            "A\0"s
            "B\0"s
            "C");
  EXPECT_EQ(Read("#EXTM3U\n"), "");
}

// Both rows stay in the set, but the key keeps ID 0 from the first. The second path logs a
// duplicate and no dictionary entry of its own.
TEST_F(M3uReaderTest, DuplicatesAreRowsButTheDictionaryKeepsTheFirst) {
  hooks_.debug_mode = true;
  const std::string q = "/music/Abba/Gold/Abba - Dancing Queen.mp3";
  Read(q + "\n" + q + "\n");
  EXPECT_EQ(set_.RecordCount(), 2u);
  EXPECT_EQ(dictionary_, (PlaylistDictionary{{"Abba - Gold - Dancing Queen", 0}}));
  EXPECT_EQ(log_, (std::vector<std::string>{
                      "kvoMusic Debug: Playlist Dictionary Entry Abba - Gold - Dancing Queen",
                      "kvoMusic: Duplicate Playlist Item Abba - Gold - Dancing Queen in Playlist"}));
}

TEST_F(M3uReaderTest, KeyCutsNamesTo30CharactersRowsKeepThemWhole) {
  const std::string artist(35, 'a');
  // 35 characters in 36 bytes. The key must keep the first letter and 29 of the b's, which is 30
  // characters but 31 bytes; a cut by bytes would keep only 28.
  const std::string album = "\xC3\xA9" + std::string(34, 'b');  // a two-byte letter first
  const std::string title(40, 't');
  Read("/m/" + artist + "/" + album + "/" + title + ".mp3\n");
  // Stops the test here if there is no row, since the lines below read the current row and the
  // first dictionary entry.
  ASSERT_EQ(set_.RecordCount(), 1u);
  set_.MoveFirst();
  EXPECT_EQ(set_.Get("Artist").AsText(), artist);
  EXPECT_EQ(set_.Get("Album").AsText(), album);
  EXPECT_EQ(dictionary_.begin()->first,
            std::string(30, 'a') + " - " + "\xC3\xA9" + std::string(29, 'b') + " - " + std::string(30, 't'));
  EXPECT_TRUE(log_.empty());  // no debug lines while debugMode is off
}

// The hook throws for the artist "Bad" alone. The failed line still takes position 0, so the good
// one after it gets ID 1.
TEST_F(M3uReaderTest, AFailingLineIsLoggedAndTheReaderGoesOn) {
  hooks_.no_nasties = [](std::string_view name) -> std::string {
    if (name == "Bad") throw std::runtime_error("boom");
    return std::string(name);
  };
  Read("/m/Bad/A/x.mp3\n/m/Good/B/y.mp3\n");
  // The logged message itself begins with a blank, hence the two blanks after "error:".
  EXPECT_EQ(log_, (std::vector<std::string>{"error:  LoadM3uPlaylist 0 / boom"}));
  // Looks at the last row and not at the count, so the test leaves open whether the failed line
  // has a row.
  set_.MoveLast();
  EXPECT_EQ(set_.Get("Artist").AsText(), "Good");
  EXPECT_EQ(set_.Get("ID").AsInt(), 1);
}

}  // namespace
}  // namespace kvo
