/*
 * Checks what the library answers from its database: lyrics, CDJID, sound file, track number, the
 * entry behind a sound file, an album's track numbers and the playlists for the browser. SetUp
 * creates the database and fills it through a connection of its own; LibraryLookups gets only the
 * path and a log sink, so it has to find rows that other connections wrote. A lookup that fails
 * gives empty text, 0 or an empty record set and logs one line, while a plain miss gives the same
 * kind of result and logs nothing. That is why the tests check the log along with the value.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "library/library.h"
#include "library_test_support.h"
#include "platform/db/db.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace kvo::library {
namespace {

class LibraryLookupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Whatever the setup logs goes to a temporary log that lives until this statement ends, so
    // log_ is still empty when a test begins.
    ASSERT_TRUE(InitLibraryDatabase(path_, "", CapturedLog().Sink()));
    db::Database db = db::Database::Open(path_);
    // The values are bound to the placeholders, so the apostrophe and the double quotes need no
    // escaping.
    db.ExecuteCommand("INSERT INTO Albums (Artist, Title, CDJID) VALUES (?, ?, ?)", "Guns N' Roses",
                      "Appetite \"for\" Destruction", "GNR01");
    db.ExecuteCommand("INSERT INTO Albums (Artist, Title, CDJID) VALUES (?, ?, ?)", "Beyoncé", "Lemonade", "BEY01");
    db.ExecuteCommand("INSERT INTO Albums (Artist, Title, CDJID) VALUES (?, ?, ?)", "Beatles", "Help", "HLP01");
    // The same album as the row above once case is ignored, under another CDJID, so that a lookup
    // by artist and title has two candidates.
    db.ExecuteCommand("INSERT INTO Albums (Artist, Title, CDJID) VALUES (?, ?, ?)", "beatles", "HELP", "HLP02");
    // The lyrics are passed as a Value so that a row can hold null as well as text.
    const auto track = [&](const char* cdjid, int number, const char* title, const Value& lyrics, const char* file) {
      db.ExecuteCommand("INSERT INTO Tracks (CDJID, Track, Title, Lyrics, SoundFile) VALUES (?, ?, ?, ?, ?)", cdjid,
                        number, title, lyrics, file);
    };
    track("GNR01", 1, "Welcome to the Jungle", "Welcome to the jungle...", "/music/gnr/01.mp3");
    track("GNR01", 2, "It's So Easy", "", "/music/gnr/02.mp3");
    track("GNR01", 3, "Nightrain", Value(), "/music/gnr/03.mp3");
    // Track 0 is inserted last, so table order (1, 2, 3, 0) differs from numeric order and a test
    // can tell the two apart.
    track("GNR01", 0, "Hidden", "hidden words", "/music/gnr/00.mp3");
    track("BEY01", 70000, "Overflow", Value(), "/music/bey/x.mp3");
    const auto playlist = [&](const char* name, const char* type, bool browser) {
      db.ExecuteCommand("INSERT INTO Playlists (Filename, Type, Browser) VALUES (?, ?, ?)", name, type, browser);
    };
    playlist("Party", "pla", true);
    playlist("Hidden", "m3u", false);
    playlist("Chill", "m3u", true);
    playlist("Blues", ".pla", true);  // as the maintenance program registers its playlists
  }

  using Value = db::Value;
  test::TempFolder folder_{"library"};
  // The order of these members matters: path_ is made from folder_, and lookups_ from path_ and
  // log_. The file does not exist yet when lookups_ is built, as SetUp creates it afterwards, so
  // building the object must not need it.
  std::string path_ = (folder_ / "kvoMusic.mdb").string();
  CapturedLog log_;
  LibraryLookups lookups_{path_, log_.Sink()};
};

TEST_F(LibraryLookupsTest, LyricsOfATrack) {
  struct Case {
    std::string track, cdjid, lyrics;
  };
  // Three outcomes are kept apart: the lyrics, a fixed notice for a track that exists but has
  // none, and empty text where the track or album is not found. Spaces around the track number do
  // no harm: " 1 " finds track 1.
  const std::vector<Case> cases = {
      {"1", "GNR01", "Welcome to the jungle..."},
      {"1", "gnr01", "Welcome to the jungle..."},
      {" 1 ", "GNR01", "Welcome to the jungle..."},
      {"2", "GNR01", "No Lyrics Available"},  // empty
      {"3", "GNR01", "No Lyrics Available"},  // null
      {"0", "GNR01", "hidden words"},
      {"9", "GNR01", ""},
      {"1", "NOPE", ""},
      {"", "GNR01", ""},
      {"1", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(lookups_.GetLibraryLyrics(c.track, c.cdjid), c.lyrics) << c.track << c.cdjid;
  EXPECT_TRUE(log_.lines.empty());

  // Text that is no number is a failure and not a miss: the result is empty as for track 9, but a
  // line is logged.
  EXPECT_EQ(lookups_.GetLibraryLyrics("one", "GNR01"), "");
  ASSERT_EQ(log_.lines.size(), 1u);
  EXPECT_EQ(log_.lines[0].rfind("lyrics | ", 0), 0u) << log_.lines[0];
}

TEST_F(LibraryLookupsTest, EmptyTrackOrCdjidDoesNotOpenTheDatabase) {
  // No file lies at this path, so an attempt to open it would leave a line in the log, as the last
  // test of this file shows for the same name.
  LibraryLookups missing((folder_ / "absent.mdb").string(), log_.Sink());
  EXPECT_EQ(missing.GetLibraryLyrics("", "GNR01"), "");
  EXPECT_EQ(missing.GetLibraryLyrics("1", ""), "");
  EXPECT_TRUE(log_.lines.empty());
  EXPECT_FALSE(std::filesystem::exists(folder_ / "absent.mdb"));
}

TEST_F(LibraryLookupsTest, CdjidByArtistAndTitle) {
  struct Case {
    std::string artist, title, cdjid;
  };
  // Case is ignored beyond ASCII too: "BEYONCÉ" finds "Beyoncé", which SQLite's built-in NOCASE
  // would not match. Artist and title are not interchangeable, and the row of quotes and OR is
  // compared as plain text, so it matches no album.
  const std::vector<Case> cases = {
      {"Guns N' Roses", "Appetite \"for\" Destruction", "GNR01"},
      {"GUNS N' ROSES", "appetite \"FOR\" destruction", "GNR01"},
      {"BEYONCÉ", "lemonade", "BEY01"},
      {"Help", "Beatles", ""},
      {"Beatles", "Help", "HLP01"},  // the first of two that match without case
      {"' OR '1'='1", "' OR '1'='1", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(lookups_.GetCDJID(c.artist, c.title), c.cdjid) << c.artist;
  EXPECT_TRUE(log_.lines.empty());
}

TEST_F(LibraryLookupsTest, SoundFileAndTrackNumber) {
  // The CDJID comes first here, whereas GetLibraryLyrics takes the track first; both are strings,
  // so the compiler does not notice a swap.
  EXPECT_EQ(lookups_.GetSoundFile("gnr01", "2"), "/music/gnr/02.mp3");
  EXPECT_EQ(lookups_.GetSoundFile("GNR01", "7"), "");
  // A space after the CDJID is not trimmed, unlike those around a track number in the lyrics
  // lookup.
  EXPECT_EQ(lookups_.GetSoundFile("GNR01 ", "2"), "");
  EXPECT_EQ(lookups_.GetTrackNum("GNR01", "it's so easy"), 2);
  EXPECT_EQ(lookups_.GetTrackNum("gnr01", "NIGHTRAIN"), 3);
  EXPECT_EQ(lookups_.GetTrackNum("GNR01", "Hidden"), 0);  // track 0 looks like "not found"
  EXPECT_EQ(lookups_.GetTrackNum("GNR01", "Not On It"), 0);
  EXPECT_TRUE(log_.lines.empty());

  EXPECT_EQ(lookups_.GetSoundFile("GNR01", "x"), "");
  EXPECT_EQ(lookups_.GetTrackNum("BEY01", "Overflow"), 0);  // beyond 16 bits
  // Of all the calls above only these two failed, and each logs one line under its own name; the
  // misses before them left the log empty.
  EXPECT_EQ(log_.StartingWith("GetSoundFile | ").size(), 1u);
  EXPECT_EQ(log_.StartingWith("GetTrackNum | ").size(), 1u);
}

TEST_F(LibraryLookupsTest, SoundFileEntryAndAlbumTrackNumbers) {
  db::Database db = db::Database::Open(path_);
  // No album has this CDJID, so the track exists but its entry cannot be completed.
  db.ExecuteCommand("INSERT INTO Tracks (CDJID, Track, Title, SoundFile) VALUES ('NONE01', 1, 'Orphan', '/o.mp3')");
  // Matches GNR01 once case is ignored, so only its null number keeps it out of the track list
  // checked at the end.
  db.ExecuteCommand("INSERT INTO Tracks (CDJID, Track, Title) VALUES ('gnr01', NULL, 'Untitled')");
  db.ExecuteCommand("UPDATE Albums SET ImageFile = 'C:\\covers\\gnr.jpg' WHERE CDJID = 'GNR01'");
  struct Case {
    std::string file;
    std::optional<std::vector<std::string>> entry;  // CDJID, album title, album artist, image file, track
  };
  // The file name is matched without case. The track comes back as text, so 70000 passes here
  // although GetTrackNum refuses it, and a null image file becomes empty text.
  const std::vector<Case> cases = {
      {"/music/gnr/03.mp3",
       std::vector<std::string>{"GNR01", "Appetite \"for\" Destruction", "Guns N' Roses", "C:\\covers\\gnr.jpg", "3"}},
      {"/MUSIC/GNR/00.MP3",
       std::vector<std::string>{"GNR01", "Appetite \"for\" Destruction", "Guns N' Roses", "C:\\covers\\gnr.jpg", "0"}},
      {"/music/bey/x.mp3", std::vector<std::string>{"BEY01", "Lemonade", "Beyoncé", "", "70000"}},  // null image
      {"/o.mp3", std::nullopt},                                                                     // its album is not in the library
      {"/music/gnr/99.mp3", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto entry = FindSoundFileEntry(db, c.file);
    // Has to stop the test on a mismatch, because *c.entry below needs a value whenever an entry
    // was found.
    ASSERT_EQ(entry.has_value(), c.entry.has_value()) << c.file;
    if (entry) {
      EXPECT_EQ((std::vector<std::string>{entry->cdjid, entry->album_title, entry->album_artist, entry->image_file,
                                          entry->track}),
                *c.entry);
    }
  }
  // Numeric track numbers only, in table order, the CDJID without regard to case.
  EXPECT_EQ(AlbumTrackNumbers(db, "Gnr01"), (std::vector<std::int64_t>{1, 2, 3, 0}));
  EXPECT_EQ(AlbumTrackNumbers(db, "NOPE"), std::vector<std::int64_t>{});
}

TEST_F(LibraryLookupsTest, BrowserPlaylistsInDatabaseOrder) {
  db::RecordSet playlists = lookups_.BufferPlaylistSelection();
  ASSERT_EQ(playlists.Fields().size(), 2u);
  EXPECT_EQ(playlists.Fields()[0].name, "Filename");
  // The field is called "type" although the table declares "Type"; Get finds it in either
  // spelling.
  EXPECT_EQ(playlists.Fields()[1].name, "type");
  std::vector<std::string> rows;
  for (playlists.MoveFirst(); !playlists.Eof(); playlists.MoveNext())
    rows.push_back(playlists.Get("filename").AsText() + "." + playlists.Get("Type").AsText());
  // Hidden is left out because its Browser is no, and the rest keep the order of insertion. Blues
  // is stored with the type ".pla" but comes out with a single dot, so the leading one is dropped.
  EXPECT_EQ(rows, (std::vector<std::string>{"Party.pla", "Chill.m3u", "Blues.pla"}));
  // Narrows the same record set in place, again without regard to case: "M3U" leaves only Chill.
  playlists.Filter({{"type", "M3U"}});
  EXPECT_EQ(playlists.RecordCount(), 1u);

  db::Database db = db::Database::Open(path_);
  db.ExecuteCommand("UPDATE Playlists SET Browser = ?", false);
  db::RecordSet none = lookups_.BufferPlaylistSelection();
  EXPECT_EQ(none.RecordCount(), 0u);
  // Without any row the fields are still described, so a caller can look at them before testing
  // for the end.
  EXPECT_EQ(none.Fields().size(), 2u);
  EXPECT_TRUE(none.Eof());
}

TEST_F(LibraryLookupsTest, UnusableDatabaseGivesEmptyResultsAndOneLineEach) {
  struct Case {
    std::string name;
    std::string path;
  };
  const std::string not_a_database = (folder_ / "text.mdb").string();
  test::WriteFile(not_a_database, std::string(2048, 'x'));
  const std::string without_tables = (folder_ / "bare.mdb").string();
  // A valid database that has none of the library's tables, so opening works and the queries fail.
  // The temporary Database closes its connection at the end of the statement, before the lookups
  // open the file.
  db::Database::Open(without_tables, db::OpenMode::kCreate).ExecuteScript("CREATE TABLE Other (A INTEGER)");
  // Three kinds of failure have to look alike to a caller: no file, a file that is not a database,
  // and a database without the tables.
  for (const std::string& path : {(folder_ / "absent.mdb").string(), not_a_database, without_tables}) {
    CapturedLog log;
    LibraryLookups lookups(path, log.Sink());
    EXPECT_EQ(lookups.GetLibraryLyrics("1", "GNR01"), "");
    EXPECT_EQ(lookups.GetCDJID("a", "b"), "");
    EXPECT_EQ(lookups.GetSoundFile("GNR01", "1"), "");
    EXPECT_EQ(lookups.GetTrackNum("GNR01", "x"), 0);
    EXPECT_EQ(lookups.BufferPlaylistSelection().RecordCount(), 0u);
    std::vector<std::string> routines;
    // Only the name before the bar is kept, since the message after it depends on the kind of
    // failure. Comparing the whole list proves one line for each call, in the order of the calls.
    for (const std::string& line : log.lines) routines.push_back(line.substr(0, line.find(" | ")));
    EXPECT_EQ(routines, (std::vector<std::string>{"lyrics", "GetCDJID", "GetSoundFile", "GetTrackNum",
                                                  "BufferPlaylistSelection"}))
        << path;
  }
  // A failed lookup leaves the disk as it was: the absent file is not created and the text file
  // keeps its size.
  EXPECT_FALSE(std::filesystem::exists(folder_ / "absent.mdb"));
  EXPECT_EQ(std::filesystem::file_size(not_a_database), 2048u);
}

}  // namespace
}  // namespace kvo::library
