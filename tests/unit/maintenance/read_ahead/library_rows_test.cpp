#include "maintenance/read_ahead/library_rows.h"

#include <gtest/gtest.h>

#include "platform/db/database.h"
#include "support/temp_folder.h"

namespace kvo::maintenance {
namespace {

class LibraryRowsTest : public ::testing::Test {
 protected:
  LibraryRowsTest() {
    db_.ExecuteScript(
        "CREATE TABLE Tracks (ID INTEGER PRIMARY KEY AUTOINCREMENT, CDJID VARCHAR(255) COLLATE NOCASE, Track INTEGER,"
        " Title VARCHAR(255), Artist VARCHAR(255), Minutes INTEGER, Seconds INTEGER, SoundFile VARCHAR(255));"
        "INSERT INTO Tracks (CDJID, Track, Title, Artist, Minutes, Seconds, SoundFile) VALUES"
        " ('A1', 1, 'One', 'Ann', 3, 5, '/m/one.mp3'), (x'4131', '2x', NULL, 'Ann', NULL, 7, ''),"
        " (NULL, 0, 'Three', NULL, 1, 0, NULL);"
        // A download table made by another program, without some of the columns.
        "CREATE TABLE Spinner (ID INTEGER PRIMARY KEY AUTOINCREMENT, Artist VARCHAR(255), Song VARCHAR(255));"
        "INSERT INTO Spinner (Artist, Song) VALUES ('Ann', 'One');");
  }

  test::TempFolder folder_{"rows"};
  db::Database db_ = db::Database::Open(folder_ / "lib.db", db::OpenMode::kCreate);
  LibraryRows rows_;
};

TEST_F(LibraryRowsTest, ColumnsAsThePhasesReadThem) {
  const std::vector<TrackRow>& tracks = rows_.Tracks(db_);
  ASSERT_EQ(tracks.size(), 3u);
  EXPECT_EQ(tracks[0].cdjid, "A1");
  EXPECT_FALSE(tracks[0].cdjid_blob);
  EXPECT_EQ(tracks[0].track.value, 1);
  EXPECT_FALSE(tracks[0].no_sound_file);
  EXPECT_TRUE(tracks[1].cdjid_blob) << "a CDJID stored as bytes";
  EXPECT_EQ(tracks[1].cdjid, "A1");
  EXPECT_FALSE(tracks[1].title.has_value());
  EXPECT_EQ(tracks[1].track.value, 2) << "a number stored as text, as SQLite converts it";
  EXPECT_TRUE(tracks[1].stored_track.IsText());
  EXPECT_TRUE(tracks[1].minutes.null);
  EXPECT_TRUE(tracks[1].no_sound_file) << "an empty sound file";
  EXPECT_FALSE(tracks[2].cdjid.has_value());
  EXPECT_TRUE(tracks[2].unnumbered);
  EXPECT_TRUE(tracks[2].no_sound_file) << "a null sound file";

  const std::vector<DownloadRow>& downloads = rows_.Downloads(db_);
  ASSERT_EQ(downloads.size(), 1u);
  EXPECT_EQ(downloads[0].song, "One");
  EXPECT_FALSE(downloads[0].genre.has_value()) << "a column the table lacks reads as null";
  EXPECT_TRUE(downloads[0].exclude.null);
}

TEST_F(LibraryRowsTest, ATableIsReadAgainOnlyOnceWrittenByThisConnectionOrAnother) {
  const TrackRow* first = &rows_.Tracks(db_).front();
  db_.ExecuteScript("INSERT INTO Spinner (Artist) VALUES ('Bo')");
  EXPECT_EQ(&rows_.Tracks(db_).front(), first) << "another table written: the rows are kept";
  EXPECT_EQ(rows_.Downloads(db_).size(), 2u);

  db_.ExecuteScript("UPDATE Tracks SET Title = 'Uno' WHERE ID = 1");
  EXPECT_EQ(rows_.Tracks(db_).front().title, "Uno");
  db_.ExecuteScript("DELETE FROM Tracks");
  EXPECT_TRUE(rows_.Tracks(db_).empty()) << "a table emptied at once";

  db::Database other = db::Database::Open(folder_ / "lib.db");
  other.ExecuteScript("INSERT INTO Tracks (Title) VALUES ('Four')");
  ASSERT_EQ(rows_.Tracks(db_).size(), 1u) << "another connection's commit";
  EXPECT_EQ(rows_.Tracks(db_).front().title, "Four");
}

}  // namespace
}  // namespace kvo::maintenance
