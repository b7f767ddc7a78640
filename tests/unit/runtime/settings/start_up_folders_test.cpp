/*
 * Runs the settings reading against a temporary host folder and checks what it leaves on disk, in
 * the log and in the library database. GetIni makes the missing folders and then the database, and
 * fills the buffered list of browser playlists. The tests then open the same database file
 * themselves to look at its tables or to add rows for the lookups. Failures are expected to show
 * up as log lines while the reading carries on, so several tests count lines by their beginning.
 */
#include "library/library_schema.h"
#include "platform/db/database.h"
#include "runtime/library/library_database.h"
#include "runtime/settings/folders.h"
#include "settings_fixture.h"
#include "support/files.h"

namespace kvo::runtime {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

class StartUpFoldersTest : public SettingsFixture {
 protected:
  // This must name the same file that GetIni derives from the host folder, as the tests read,
  // damage and fill the database through it.
  std::string DatabaseFile() const { return home_.string() + "/Data/kvoMusic/kvoMusic.mdb"; }
};

// Both trees are removed first, so that each folder found afterwards must have been made by the
// reading. The playlist folder comes from a setting and lies outside them.
TEST_F(StartUpFoldersTest, AFirstReadingCreatesTheFoldersAndTheDatabase) {
  fs::remove_all(home_ / "Data");
  fs::remove_all(home_ / "html");
  SetSetting("PlayListPath", Home() + "/music/lists");
  RuntimeState& s = State();
  GetIni(s);

  for (const char* folder :
       {"Data/kvoMusic", "html/kvoMusic/Playlists", "html/kvoMusic/mp3", "html/kvoMusic/albumcovers",
        "html/kvoMusic/images", "html/kvoMusic/splash", "html/kvoMusic/buttons", "html/kvoMusic/backs",
        "html/kvoMusic/numbers", "music/lists"}) {
    EXPECT_TRUE(fs::is_directory(home_ / folder)) << folder;
  }
  // This is an ASSERT because opening the database below makes no sense without the file.
  ASSERT_TRUE(fs::is_regular_file(DatabaseFile()));
  EXPECT_TRUE(Logged("kvoMusic", "Created Database Access " + DatabaseFile()));
  EXPECT_TRUE(Logged("kvoMusic", "File Genre.txt missing from Data folder"));

  db::Database db = db::Database::Open(DatabaseFile(), db::OpenMode::kReadOnly);
  EXPECT_EQ(db.TableNames(), (std::vector<std::string>{"Albums", "Tracks", "SpinnerArtist", "Playlists",
                                                       "SpinnerGenre", "Spinner", "SpinnerID3Differences"}));
  // A new library has no playlists, yet the buffered list must already carry its fields, so that
  // code asking for them works on an empty list.
  EXPECT_EQ(s.settings.gBrowserPlaylists.RecordCount(), 0u);
  EXPECT_TRUE(s.settings.gBrowserPlaylists.HasField("Filename") && s.settings.gBrowserPlaylists.HasField("type"));
}

// The file must be in place before GetIni creates the database. The two well-formed lines become
// rows and "bad line" is passed over, hence the count of 2.
TEST_F(StartUpFoldersTest, TheGenreTableIsSeededFromTheHostDataFolder) {
  WriteFile(home_ / "Data" / "kvoMusic" / "Genre.txt", "0,\"Blues\",0\n1,\"Classic Rock\",1\nbad line\n");
  GetIni(State());
  db::Database db = db::Database::Open(DatabaseFile(), db::OpenMode::kReadOnly);
  // The lower-case search finds "Classic Rock", so the Genre column compares without regard to
  // case.
  EXPECT_EQ(db.ExecuteScalar("SELECT GenreID FROM SpinnerGenre WHERE Genre = ?", "classic rock")->AsInt(), 1);
  EXPECT_EQ(db.ExecuteScalar("SELECT COUNT(*) FROM SpinnerGenre")->AsInt(), 2);
}

TEST_F(StartUpFoldersTest, AnotherReadingRecreatesNothing) {
  RuntimeState& s = State();
  GetIni(s);
  ASSERT_TRUE(fs::is_regular_file(DatabaseFile()));
  {
    db::Database db = db::Database::Open(DatabaseFile());
    db.ExecuteCommand("INSERT INTO Albums (CDJID, Artist, Title) VALUES (?, ?, ?)", "A1", "Artist", "Title");
  }
  const auto created_lines = LinesStartingWith("Created Database").size();
  GetIni(s);
  EXPECT_EQ(LinesStartingWith("Created Database").size(), created_lines);
  // The added row is still there, so the second reading did not replace the database. The changed
  // case of both arguments also shows that the lookup ignores case.
  EXPECT_EQ(GetCDJID(s, "artist", "TITLE"), "A1");
}

// The junk bytes must survive unchanged, since the file might be something the user still wants.
// The folder and button prefix checks show that later steps of the reading still ran.
TEST_F(StartUpFoldersTest, AFileThatIsNoDatabaseIsLoggedLeftAloneAndTheReadingGoesOn) {
  const std::string junk = "this is not a database, just some text that happens to be here\n";
  WriteFile(DatabaseFile(), junk);
  SetSetting("bsz", "05");
  RuntimeState& s = State();
  GetIni(s);
  EXPECT_EQ(ReadFile(DatabaseFile()), junk);
  EXPECT_FALSE(LinesStartingWith("CreateTable Albums").empty());
  EXPECT_TRUE(LinesStartingWith("Created Database").empty());
  EXPECT_TRUE(fs::is_directory(home_ / "html/kvoMusic/numbers"));
  EXPECT_EQ(s.settings.gButtonPrefix, "/kvoMusic/buttons/05");
  EXPECT_EQ(s.settings.gBrowserPlaylists.RecordCount(), 0u);
  // Buffering the playlists fails on the same file. It logs its own line and leaves an empty list.
  EXPECT_FALSE(LinesStartingWith("BufferPlaylistSelection").empty());
}

// A plain file stands where the folder "afile" would have to be, so no level below it can be made.
// The single log line names that level and not the full path, which shows that the walk stops at
// the first failure.
TEST_F(StartUpFoldersTest, AFolderThatCannotBeCreatedIsLoggedOnceAndTheOthersAreMade) {
  WriteFile(home_ / "afile", "x");
  SetSetting("PlayListPath", Home() + "/afile/lists/deeper");
  SetSetting("AlbumCoverFolder", Home() + "/covers");
  GetIni(State());
  const auto lines = LinesStartingWith("ConfirmFolder ");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("ConfirmFolder " + Home() + "/afile Line ", 0), 0u) << lines[0];
  EXPECT_TRUE(fs::is_directory(home_ / "covers"));
  EXPECT_TRUE(fs::is_directory(home_ / "html/kvoMusic/backs"));
}

TEST_F(StartUpFoldersTest, ConfirmFolderCreatesLevelBelowTheDriveOrShare) {
  RuntimeState& s = State();
  ConfirmFolder(s, Home() + "/a/b/c/");
  EXPECT_TRUE(fs::is_directory(home_ / "a/b/c"));
  ConfirmFolder(s, Home() + "/x/y");
  EXPECT_TRUE(fs::is_directory(home_ / "x/y"));
  // An empty path and a single relative name create nothing and log nothing.
  ConfirmFolder(s, "");
  ConfirmFolder(s, "relative-single");
  EXPECT_FALSE(fs::exists("relative-single"));
  EXPECT_TRUE(LinesStartingWith("ConfirmFolder").empty());

  // A share is never made: a missing one is reported and nothing below it is tried.
  ConfirmFolder(s, "//kvo-no-such-server/share/music");
  const auto lines = LinesStartingWith("ConfirmFolder ");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("ConfirmFolder //kvo-no-such-server/share Line ", 0), 0u) << lines[0];
  EXPECT_FALSE(fs::exists("/kvo-no-such-server"));
}

// Only the rows with Browser set to 1 reach the buffered list, so three inserted playlists give
// two records. The lookups by album and track ignore case and take the track number as text.
TEST_F(StartUpFoldersTest, LookupsAndTheBrowserListReadTheLibrary) {
  RuntimeState& s = State();
  GetIni(s);
  {
    db::Database db = db::Database::Open(DatabaseFile());
    db.ExecuteCommand("INSERT INTO Playlists (Filename, Type, Browser) VALUES (?, ?, ?)", "Jazz", "pla", 1);
    db.ExecuteCommand("INSERT INTO Playlists (Filename, Type, Browser) VALUES (?, ?, ?)", "Hidden", "pla", 0);
    db.ExecuteCommand("INSERT INTO Playlists (Filename, Type, Browser) VALUES (?, ?, ?)", "Rock", "m3u", 1);
    // The apostrophe and the double quotes in this title would break a query that pasted the text
    // in unescaped. GetTrackNum has to find it below.
    db.ExecuteCommand("INSERT INTO Tracks (CDJID, Track, Title, SoundFile, Lyrics) VALUES (?, ?, ?, ?, ?)", "A1", 3,
                      "O'Brien \"Live\"", "/m/a1/03.mp3", "");
    db.ExecuteCommand("INSERT INTO Tracks (CDJID, Track, Title, Lyrics) VALUES (?, ?, ?, ?)", "A1", 4, "Four",
                      "la la");
  }
  // The list is a copy taken by the last reading, so it must be buffered again before the new rows
  // show.
  BufferPlaylistSelection(s);
  ASSERT_EQ(s.settings.gBrowserPlaylists.RecordCount(), 2u);
  s.settings.gBrowserPlaylists.MoveFirst();
  EXPECT_EQ(s.settings.gBrowserPlaylists.Get("Filename").AsText(), "Jazz");
  EXPECT_EQ(s.settings.gBrowserPlaylists.Get("type").AsText(), "pla");

  EXPECT_EQ(GetSoundFile(s, "a1", "3"), "/m/a1/03.mp3");
  EXPECT_EQ(GetTrackNum(s, "A1", "o'brien \"live\""), 3);
  EXPECT_EQ(GetTrackNum(s, "A1", "missing"), 0);
  EXPECT_EQ(GetLibraryLyrics(s, "4", "A1"), "la la");
  // Track 3 exists with empty lyrics and gives the notice, while track 9 has no row and gives an
  // empty text.
  EXPECT_EQ(GetLibraryLyrics(s, "3", "A1"), "No Lyrics Available");
  EXPECT_EQ(GetLibraryLyrics(s, "9", "A1"), "");
  EXPECT_EQ(GetLibraryLyrics(s, "3", ""), "");
  // Finding nothing is an ordinary answer and is not logged. Only the unreachable database further
  // down adds a line.
  EXPECT_TRUE(LinesStartingWith("Get").empty());

  s.settings.gLibraryDatabase = Home() + "/nowhere/none.mdb";
  EXPECT_EQ(GetCDJID(s, "a", "b"), "");
  EXPECT_EQ(LinesStartingWith("GetCDJID").size(), 1u);
}

}  // namespace
}  // namespace kvo::runtime
