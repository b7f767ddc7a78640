/*
 * Checks how the library's database file is set up. InitLibraryDatabase creates a missing file,
 * adds those tables of LibraryTables that are not there, and fills SpinnerGenre from a seed file.
 * The tests arrange a database file, a seed file or neither, run the setup, and then look at the
 * tables and rows through a new connection and at the captured log. Failing to create the file
 * ends the setup with false; a table that cannot be made or a seed line that cannot be read is
 * logged, and the setup goes on and returns true.
 */
#include <sqlite3.h>

#include <gtest/gtest.h>

#include "library/library.h"
#include "library_test_support.h"
#include "platform/db/db.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace kvo::library {
namespace {

using test::ReadFile;
using test::WriteFile;

// Gives the names in the order of the table, so a comparison checks the order of the columns as
// well.
std::vector<std::string> ColumnNames(db::Database& db, std::string_view table) {
  std::vector<std::string> names;
  for (const db::ColumnInfo& column : db.Columns(table)) names.push_back(column.name);
  return names;
}

class LibrarySchemaTest : public ::testing::Test {
 protected:
  test::TempFolder folder_{"library"};
  // Only the folder exists at first, neither the database nor the seed file. A test that writes no
  // seed therefore also gets the line about the missing file in its log.
  std::string path_ = (folder_ / "kvoMusic.mdb").string();
  std::string seed_ = (folder_ / "Genre.txt").string();
  CapturedLog log_;
};

TEST_F(LibrarySchemaTest, MissingFileIsCreatedWithEveryTableInOrderAndSeeded) {
  WriteFile(seed_, "1,\"Blues\",0\n2,\"Rock & Roll\",78\n");
  ASSERT_TRUE(InitLibraryDatabase(path_, seed_, log_.Sink()));
  // One line in all: adding the tables and reading a good seed file log nothing.
  EXPECT_EQ(log_.lines, std::vector<std::string>{"Created Database Access " + path_});

  db::Database db = db::Database::Open(path_);
  EXPECT_EQ(db.TableNames(), (std::vector<std::string>{"Albums", "Tracks", "SpinnerArtist", "Playlists", "SpinnerGenre",
                                                       "Spinner", "SpinnerID3Differences"}));
  EXPECT_EQ(ColumnNames(db, "Playlists"), (std::vector<std::string>{"ID", "FilePath", "Filename", "Type", "DeviceCode",
                                                                    "Browser", "Device", "AutoGenre", "AutoArtist"}));
  EXPECT_EQ(ColumnNames(db, "SpinnerID3Differences"),
            (std::vector<std::string>{"ID", "UpdateTime", "Artist", "Album", "Track", "Field", "ID3Value", "DBValue"}));
  for (const TableDef& table : LibraryTables()) {
    const std::vector<db::ColumnInfo> columns = db.Columns(table.name);
    // The definitions leave out the ID column, which is added in front of each table. So column i
    // of a definition is found at i + 1, and Albums with its 31 columns defines 30.
    ASSERT_EQ(columns.size(), table.columns.size() + 1) << table.name;
    EXPECT_EQ(columns[0].name, "ID");
    EXPECT_EQ(columns[0].declared_type, "INTEGER");
    EXPECT_TRUE(columns[0].primary_key);
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
      EXPECT_EQ(columns[i + 1].name, table.columns[i].name) << table.name;
      EXPECT_FALSE(columns[i + 1].primary_key);
    }
  }
  EXPECT_EQ(db.Columns("Albums").size(), 31u);
  EXPECT_EQ(db.Columns("Tracks").size(), 26u);
  EXPECT_EQ(db.Columns("Albums")[16].name, "Group");  // a keyword, quoted

  db::Statement genres = db.Prepare("SELECT Genre, GenreID FROM SpinnerGenre ORDER BY ID");
  ASSERT_TRUE(genres.Step());
  EXPECT_EQ(genres.GetText("Genre"), "Blues");
  EXPECT_EQ(genres.GetInt("GenreID"), 0);
  ASSERT_TRUE(genres.Step());
  // Columns are found by name without regard to case.
  EXPECT_EQ(genres.GetText("genre"), "Rock & Roll");
  EXPECT_EQ(genres.GetInt("genreid"), 78);
  EXPECT_FALSE(genres.Step());
}

TEST_F(LibrarySchemaTest, ColumnKindsBehaveAsTheLibraryExpects) {
  ASSERT_TRUE(InitLibraryDatabase(path_, seed_, log_.Sink()));
  db::Database db = db::Database::Open(path_);
  db.ExecuteCommand("INSERT INTO Playlists (FilePath, Filename, Type) VALUES (?, ?, ?)", "/lists/", "Party", "pla");
  // Yes/no columns start as no, never null; text compares without case.
  EXPECT_EQ(db.ExecuteScalar("SELECT Browser FROM Playlists")->AsInt(), 0);
  EXPECT_EQ(db.ExecuteScalar("SELECT count(*) FROM Playlists WHERE Filename = ? AND Type = ?", "PARTY", "PLA")->AsInt(), 1);
  // Leaving Browser out gives 0, as seen above, but an explicit null is refused and not replaced
  // by that default.
  EXPECT_THROW(db.ExecuteCommand("INSERT INTO Playlists (Browser) VALUES (?)", nullptr), db::DbError);
  // IDs count up and are not reused.
  db.ExecuteCommand("DELETE FROM Playlists");
  db.ExecuteCommand("INSERT INTO Playlists (Filename) VALUES (?)", "Next");
  // The deleted row had ID 1 and the refused insert used none, so the next is 2. A plain INTEGER
  // PRIMARY KEY in SQLite would give 1 again once the table is empty; this one must remember the
  // highest ID given.
  EXPECT_EQ(db.ExecuteScalar("SELECT ID FROM Playlists")->AsInt(), 2);
}

TEST_F(LibrarySchemaTest, ReopeningRecreatesNothingAndKeepsRows) {
  WriteFile(seed_, "1,\"Blues\",0\n");
  ASSERT_TRUE(InitLibraryDatabase(path_, seed_, log_.Sink()));
  {
    // The inner block closes this connection before the setup runs on the file a second time.
    db::Database db = db::Database::Open(path_);
    db.ExecuteCommand("INSERT INTO Albums (Title, Artist, CDJID) VALUES (?, ?, ?)", "Abbey Road", "Beatles", "CD1");
  }
  // More seed lines now: a table that holds rows is not seeded again.
  WriteFile(seed_, "1,\"Blues\",0\n2,\"Classic Rock\",1\n");
  // Drops the line about creating the file, so that what is checked next comes from the second run
  // alone.
  log_.lines.clear();
  ASSERT_TRUE(InitLibraryDatabase(path_, seed_, log_.Sink()));
  // The message is evaluated only when the check fails, and then there is a first line for front()
  // to return.
  EXPECT_TRUE(log_.lines.empty()) << log_.lines.front();

  db::Database db = db::Database::Open(path_);
  EXPECT_EQ(db.ExecuteScalar("SELECT count(*) FROM Albums")->AsInt(), 1);
  EXPECT_EQ(db.ExecuteScalar("SELECT count(*) FROM SpinnerGenre")->AsInt(), 1);
}

TEST_F(LibrarySchemaTest, ExistingTablesInAnyCaseAreKeptAsTheyAre) {
  {
    db::Database db = db::Database::Open(path_, db::OpenMode::kCreate);
    // An older Albums, under another case and short of most columns.
    db.ExecuteScript("CREATE TABLE albums (ID INTEGER PRIMARY KEY, Title TEXT, Artist TEXT)");
    db.ExecuteScript("INSERT INTO albums (Title, Artist) VALUES ('Kept', 'Me')");
  }
  ASSERT_TRUE(InitLibraryDatabase(path_, seed_, log_.Sink()));
  // The file was there already, so no creation is logged, even though tables are added to it.
  EXPECT_TRUE(log_.StartingWith("Created Database").empty());
  db::Database db = db::Database::Open(path_);
  // A table that exists is not brought up to date: the missing columns stay missing, and queries
  // that name them will fail on such a file.
  EXPECT_EQ(ColumnNames(db, "Albums"), (std::vector<std::string>{"ID", "Title", "Artist"}));
  EXPECT_EQ(db.ExecuteScalar("SELECT Title FROM Albums")->AsText(), "Kept");
  // The kept albums table and the six that were added; a second Albums is not made beside it.
  EXPECT_EQ(db.TableNames().size(), 7u);
}

TEST_F(LibrarySchemaTest, MissingSeedFileIsLoggedOnceAndLeavesTheTableEmpty) {
  ASSERT_TRUE(InitLibraryDatabase(path_, seed_, log_.Sink()));
  EXPECT_EQ(log_.StartingWith("File Genre.txt"), std::vector<std::string>{"File Genre.txt missing from Data folder"});
  db::Database db = db::Database::Open(path_);
  EXPECT_EQ(db.ExecuteScalar("SELECT count(*) FROM SpinnerGenre")->AsInt(), 0);
}

TEST_F(LibrarySchemaTest, SeedLinesOfOtherShapesAreSkippedAndBadNumbersLogged) {
  // A line counts when it has three fields, the second being the genre, with or without quotes,
  // and the third its number. The first is not used as a number, as the letters here show, and the
  // carriage return after 12 does not spoil that number.
  WriteFile(seed_,
            "x,\"Blues\",12\r\n"  // Windows line end
            "only,two\n"          // too few fields
            "a,b,c,d\n"           // too many
            "y,\"Jazz\",notanumber\n"
            "z,Pop,13\n"
            "\n");
  ASSERT_TRUE(InitLibraryDatabase(path_, seed_, log_.Sink()));
  // Only the Jazz line is logged, since its shape is right and its number is not; lines with too
  // few or too many fields and the empty line are passed over in silence.
  EXPECT_EQ(log_.StartingWith("CreateGenreTable").size(), 1u);
  db::Database db = db::Database::Open(path_);
  db::Statement genres = db.Prepare("SELECT Genre, GenreID FROM SpinnerGenre ORDER BY ID");
  std::vector<std::pair<std::string, std::int64_t>> rows;
  while (genres.Step()) rows.emplace_back(genres.GetText(0), genres.GetInt(1));
  EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::int64_t>>{{"Blues", 12}, {"Pop", 13}}));
}

TEST_F(LibrarySchemaTest, ShippedSeedFileHoldsTheId3GenreList) {
  // The macro has to be a string literal, because it is joined to the path by writing the two side
  // by side.
  ASSERT_TRUE(InitLibraryDatabase(path_, KVO_SOURCE_DIR "/data/Data/kvoMusic/Genre.txt", log_.Sink()));
  db::Database db = db::Database::Open(path_);
  EXPECT_EQ(db.ExecuteScalar("SELECT count(*) FROM SpinnerGenre")->AsInt(), 148);
  // With 148 rows in all, 148 different numbers between 0 and 147 mean that each number occurs
  // exactly once, with no gap and no duplicate.
  EXPECT_EQ(db.ExecuteScalar("SELECT count(DISTINCT GenreID) FROM SpinnerGenre WHERE GenreID BETWEEN 0 AND 147")->AsInt(),
            148);
  const std::vector<std::pair<int, std::string>> known = {
      {0, "Blues"}, {17, "Rock"}, {79, "Hard Rock"}, {80, "Folk"}, {125, "Dance Hall"}, {147, "Synthpop"}};
  for (const auto& [id, name] : known)
    EXPECT_EQ(db.ExecuteScalar("SELECT Genre FROM SpinnerGenre WHERE GenreID = ?", id)->AsText(), name);
}

TEST_F(LibrarySchemaTest, FileThatIsNotADatabaseIsLoggedAndLeftUntouched) {
  const std::string content(4096, 'x');
  WriteFile(path_, content);
  WriteFile(seed_, "1,\"Blues\",0\n");
  // True although nothing could be set up: the file exists, so there is none to create, and the
  // failures show only in the log.
  EXPECT_TRUE(InitLibraryDatabase(path_, seed_, log_.Sink()));
  const auto failures = log_.StartingWith("CreateTable ");
  // One line for each of the seven tables: the first failure does not stop the others from being
  // tried.
  ASSERT_EQ(failures.size(), 7u);
  // The two spaces are meant: the column's name would stand between them, and it is empty when the
  // failure is not tied to a column.
  EXPECT_EQ(failures[0].rfind("CreateTable Albums  | ", 0), 0u) << failures[0];
  EXPECT_NE(failures[0].find("not a database"), std::string::npos) << failures[0];
  EXPECT_EQ(log_.StartingWith("CreateGenreTable").size(), 1u);
  EXPECT_EQ(ReadFile(path_), content);
}

TEST_F(LibrarySchemaTest, ATableThatCannotBeWrittenIsLoggedWithItsColumn) {
  {
    db::Database db = db::Database::Open(path_, db::OpenMode::kCreate);
    // In SQLite tables and indexes share one set of names, so an index called Albums blocks the
    // table of that name while no such table exists.
    db.ExecuteScript("CREATE TABLE Other (Name TEXT); CREATE INDEX Albums ON Other (Name)");
  }
  EXPECT_TRUE(InitLibraryDatabase(path_, seed_, log_.Sink()));
  const auto failures = log_.StartingWith("CreateTable ");
  // Only Albums fails; the other six tables are still created.
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].rfind("CreateTable Albums DateLastPlayed | ", 0), 0u) << failures[0];
}

TEST_F(LibrarySchemaTest, DatabaseThatCannotBeCreatedReturnsFalseAndCreatesNoTable) {
  // SQLite creates a missing file but not a missing folder, so this path cannot be opened for
  // creation.
  const std::string path = (folder_ / "no-such-folder" / "kvoMusic.mdb").string();
  EXPECT_FALSE(InitLibraryDatabase(path, seed_, log_.Sink()));
  // The single line shows that the setup stopped there; had it gone on, each table would have
  // added a line of its own.
  ASSERT_EQ(log_.lines.size(), 1u);
  EXPECT_EQ(log_.lines[0].rfind("CreateLibraryDatabase | ", 0), 0u) << log_.lines[0];
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(LibrarySchemaTest, EmptyPathCreatesNothingAndEveryTableLogsItsFailure) {
  // An empty path is no error at this step: it returns true and logs nothing, so the setup goes on
  // to the tables, and it is there that the failures appear.
  EXPECT_TRUE(CreateLibraryDatabase("", log_.Sink()));
  EXPECT_TRUE(log_.lines.empty());
  EXPECT_TRUE(InitLibraryDatabase("", seed_, log_.Sink()));
  EXPECT_EQ(log_.StartingWith("CreateTable ").size(), 7u);
}

}  // namespace
}  // namespace kvo::library
