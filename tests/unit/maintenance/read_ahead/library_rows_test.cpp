/*
 * Checks the in-memory copies of the library's tables that the maintenance phases share.
 * LibraryRows reads a table when it is first asked for, keeps the rows, and reads again once the
 * table has been written. Two shortcuts avoid readings: tracks may be read ahead on a thread, and
 * download rows just inserted may be handed over instead of being read back. The tests compare the
 * result of either with a new LibraryRows, which has nothing kept and so shows the table itself.
 * The last tests cover the records that tie a track to its file.
 */
#include "maintenance/read_ahead/library_rows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "maintenance/read_ahead/track_files.h"
#include "platform/db/database.h"
#include "support/temp_folder.h"

namespace kvo::maintenance {
namespace {

class LibraryRowsTest : public ::testing::Test {
 protected:
  LibraryRowsTest() {
    // The second track is the awkward one: x'4131' is a blob holding the bytes of "A1", and '2x'
    // stays text in an INTEGER column because SQLite cannot convert it without loss.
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

  // The order of the members matters: the folder must exist before the database is opened in it,
  // and must outlive the connection.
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
  // The stored number is 0, which counts as not numbered.
  EXPECT_TRUE(tracks[2].unnumbered);
  EXPECT_TRUE(tracks[2].no_sound_file) << "a null sound file";

  const std::vector<DownloadRow>& downloads = rows_.Downloads(db_);
  ASSERT_EQ(downloads.size(), 1u);
  EXPECT_EQ(downloads[0].song, "One");
  EXPECT_FALSE(downloads[0].genre.has_value()) << "a column the table lacks reads as null";
  EXPECT_TRUE(downloads[0].exclude.null);
}

TEST_F(LibraryRowsTest, ATableIsReadAgainOnlyOnceWrittenByThisConnectionOrAnother) {
  // The address serves as a witness: it stays the same as long as the rows are kept. It must not
  // be dereferenced after Tracks is written, since the next reading may replace the rows.
  const TrackRow* first = &rows_.Tracks(db_).front();
  db_.ExecuteScript("INSERT INTO Spinner (Artist) VALUES ('Bo')");
  EXPECT_EQ(&rows_.Tracks(db_).front(), first) << "another table written: the rows are kept";
  EXPECT_EQ(rows_.Downloads(db_).size(), 2u);

  db_.ExecuteScript("UPDATE Tracks SET Title = 'Uno' WHERE ID = 1");
  EXPECT_EQ(rows_.Tracks(db_).front().title, "Uno");
  // SQLite may clear a table without visiting its rows when a DELETE has no WHERE, so this write
  // can escape whatever watches single rows.
  db_.ExecuteScript("DELETE FROM Tracks");
  EXPECT_TRUE(rows_.Tracks(db_).empty()) << "a table emptied at once";

  // Writes made here do not pass through db_, so they have to be noticed in another way than its
  // own.
  db::Database other = db::Database::Open(folder_ / "lib.db");
  other.ExecuteScript("INSERT INTO Tracks (Title) VALUES ('Four')");
  ASSERT_EQ(rows_.Tracks(db_).size(), 1u) << "another connection's commit";
  EXPECT_EQ(rows_.Tracks(db_).front().title, "Four");
}

// Titles stay optional, so a null title and an empty one compare as different.
std::vector<std::optional<std::string>> TitlesOf(const std::vector<TrackRow>& tracks) {
  std::vector<std::optional<std::string>> titles;
  for (const TrackRow& row : tracks) titles.push_back(row.title);
  return titles;
}

TEST_F(LibraryRowsTest, TracksReadAheadAreTheTableAsItIsWhenAskedFor) {
  rows_.ReadTracksAhead(db_, folder_ / "lib.db");
  EXPECT_EQ(TitlesOf(rows_.Tracks(db_)), TitlesOf(LibraryRows().Tracks(db_))) << "nothing written meanwhile";
  EXPECT_EQ(rows_.Readings().second, 1u);

  // Whether the thread reads before or after the write, the rows asked for
  // afterwards hold it. Half the rounds give the thread time to read first.
  db::Database other = db::Database::Open(folder_ / "lib.db");
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    // A new title each round makes rows left over from an earlier round show up as a mismatch.
    const std::string title = "Title " + std::to_string(round);
    rows_.ReadTracksAhead(db_, folder_ / "lib.db");
    // The two remainders cross the cases: rounds 0 and 4 wait and write through db_, 1 and 5 wait
    // and write through the other connection, 2 and 6 write through db_ at once, 3 and 7 through
    // the other at once.
    if (round % 4 < 2) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    (round % 2 == 0 ? db_ : other).ExecuteCommand("UPDATE Tracks SET Title = ? WHERE ID = 1", title);
    EXPECT_EQ(rows_.Tracks(db_).front().title, title) << (round % 2 == 0 ? "this connection" : "another one");
  }

  // A new object is needed because rows_ already holds tracks, which would hide a failed reading.
  LibraryRows fresh;
  fresh.ReadTracksAhead(db_, folder_ / "missing.db");
  EXPECT_EQ(fresh.Tracks(db_).size(), 3u) << "a reading ahead that failed: the table is read when asked for";
}

// A download table as the library's own, its Artist column of the `artist_type` given; one row in it.
void MakeDownloadTable(db::Database& db, const std::string& artist_type) {
  // The table must already exist, since it is dropped first. The column type is joined into the
  // text because SQL parameters can stand only for values.
  db.ExecuteScript(
      "DROP TABLE Spinner; CREATE TABLE Spinner (ID INTEGER PRIMARY KEY AUTOINCREMENT, DownloadTime DATETIME,"
      " Filename VARCHAR(255), Artist " +
      artist_type +
      ", Album VARCHAR(255), Song VARCHAR(255), Genre VARCHAR(255), Playcount INTEGER, Length INTEGER,"
      " Exclude BOOLEAN NOT NULL DEFAULT 0);"
      "INSERT INTO Spinner (Filename, Artist, Song, Genre, Playcount) VALUES ('f', 'Ann', 'One', 'g', 4);");
}

// Adds download rows as the phases do; the rows without their IDs.
std::vector<DownloadRow> AddDownloads(db::Database& db, const std::vector<std::string>& artists) {
  std::vector<DownloadRow> added;
  for (const std::string& artist : artists) {
    db.ExecuteCommand(
        "INSERT INTO Spinner (DownloadTime, Filename, Artist, Album, Song, Genre, Playcount, Exclude, Length)"
        " VALUES ('t', 'rtsp://h/000-rock-000.rm', ?, NULL, 'Two', 'rock', 0, 0, 215)",
        artist);
    // The values must mirror the INSERT above, since they stand in for reading the row back. The
    // ID is 0 because only the table knows it.
    added.push_back(
        {0, "rtsp://h/000-rock-000.rm", artist, std::nullopt, "Two", "rock", {false, 0}, {false, 0}, {false, 215}});
  }
  return added;
}

void ExpectSameRows(const std::vector<DownloadRow>& kept, const std::vector<DownloadRow>& read) {
  // ASSERT leaves only this helper, not the calling test; it keeps the loop from indexing past the
  // shorter list.
  ASSERT_EQ(kept.size(), read.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(kept[i].id, read[i].id);
    EXPECT_EQ(kept[i].filename, read[i].filename);
    EXPECT_EQ(kept[i].artist, read[i].artist);
    EXPECT_EQ(kept[i].album, read[i].album);
    EXPECT_EQ(kept[i].song, read[i].song);
    EXPECT_EQ(kept[i].genre, read[i].genre);
    EXPECT_EQ(kept[i].playcount.null, read[i].playcount.null);
    EXPECT_EQ(kept[i].playcount.value, read[i].playcount.value);
    EXPECT_EQ(kept[i].exclude.null, read[i].exclude.null);
    EXPECT_EQ(kept[i].exclude.value, read[i].exclude.value);
    EXPECT_EQ(kept[i].length.null, read[i].length.null);
    EXPECT_EQ(kept[i].length.value, read[i].length.value);
  }
}

TEST_F(LibraryRowsTest, DownloadRowsThisConnectionAddedJoinTheRowsReadWithTheirIds) {
  MakeDownloadTable(db_, "VARCHAR(255)");
  // This uses up ID 2. AUTOINCREMENT does not give it out again, so "Bo" gets 3 and an ID guessed
  // from the row count would be wrong.
  db_.ExecuteScript("INSERT INTO Spinner (Artist) VALUES ('Gone'); DELETE FROM Spinner WHERE Artist = 'Gone'");
  ASSERT_EQ(rows_.Downloads(db_).size(), 1u);
  rows_.AddedDownloads(db_, {});  // none added: the rows read stay
  rows_.AddedDownloads(db_, AddDownloads(db_, {"Bo", "Cy"}));
  const std::vector<DownloadRow>& kept = rows_.Downloads(db_);
  EXPECT_EQ(rows_.DownloadReadings(), 1u) << "the table is not read again";
  EXPECT_EQ(kept[1].id, 3) << "IDs as the table gave them, past a deleted row's";
  ExpectSameRows(kept, LibraryRows().Downloads(db_));
}

TEST_F(LibraryRowsTest, DownloadRowsAddedAreReadAgainWhenTheTableMayHoldThemOtherwise) {
  struct Case {
    const char* what;
    const char* artist_type;
    std::vector<std::string> handed;          // the artists of the rows handed over
    std::vector<std::string> written_before;  // rows written and not handed over
  };
  // In the first case the table holds three rows, but one read plus one handed over makes two. In
  // the second, a NUMERIC column stores "1.50" as the number 1.5, so the text handed over is no
  // longer what the table holds.
  const Case cases[] = {
      {"a row written but not handed over", "VARCHAR(255)", {"Bo"}, {"Al"}},
      {"an artist column that stores numbers", "NUMERIC", {"1.50"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db::Database db = db::Database::Open(folder_ / (std::string(c.artist_type) + ".db"), db::OpenMode::kCreate);
    // Needed only so that the DROP TABLE in MakeDownloadTable finds something to drop.
    db.ExecuteScript("CREATE TABLE Spinner (ID INTEGER)");
    MakeDownloadTable(db, c.artist_type);
    LibraryRows rows;
    ASSERT_EQ(rows.Downloads(db).size(), 1u);
    // The returned rows are dropped on purpose: these are the rows that rows is never told about.
    AddDownloads(db, c.written_before);
    rows.AddedDownloads(db, AddDownloads(db, c.handed));
    ExpectSameRows(rows.Downloads(db), LibraryRows().Downloads(db));
    // One reading before the rows were added and one after, so the handed rows were not simply
    // appended.
    EXPECT_EQ(rows.DownloadReadings(), 2u);
  }
}

TEST_F(LibraryRowsTest, ADatabaseWithoutTheRecordOfFilesGainsItWithItsFirstRecord) {
  EXPECT_TRUE(rows_.TrackFiles(db_).empty()) << "a database of before the record reads as none recorded";
  // The values test the limits of storage: the first time ends in 1, which a double would round
  // away, and the last number is above the largest signed 64-bit integer, the widest that SQLite
  // stores.
  const TrackFile file{7, 42, 4224, 1'700'000'000'000'000'001, 1'600'000'000'000'000'000, 0xFEDCBA9876543210};
  TrackFileWriter writer(db_);
  writer.Write(1, file);
  writer.Write(3, TrackFile{7, 43, 1, 2, 0, 0});
  ASSERT_EQ(rows_.TrackFiles(db_).size(), 2u) << "the writes of this connection are seen";
  EXPECT_EQ(rows_.TrackFiles(db_)[0].id, 1);
  EXPECT_EQ(rows_.TrackFiles(db_)[0].file, file) << "values of 64 bits come back whole";
  db_.ExecuteCommand("DELETE FROM Tracks WHERE ID = 3");
  // The record of track 3 goes because its track was deleted; track 1 still exists and keeps its
  // record.
  writer.ForgetGoneTracks();
  ASSERT_EQ(LibraryRows().TrackFiles(db_).size(), 1u);
  EXPECT_EQ(LibraryRows().TrackFiles(db_)[0].id, 1);
}

TEST(TrackFileTest, OnlyATagThatNamesASongTellsItsFileByContent) {
  const auto tag = [](std::string_view title, char fill) {
    // Builds a trailer of 128 bytes: 3 for "TAG" and 125 for the title and its fill. With an empty
    // title the fill alone makes up the title field.
    std::string bytes = "TAG" + std::string(title) + std::string(125 - title.size(), fill);
    return bytes;
  };
  EXPECT_NE(TagHash(tag("Broken", '\0')), 0u);
  EXPECT_NE(TagHash(tag("Broken", '\0')), TagHash(tag("Night", '\0')));
  EXPECT_EQ(TagHash(std::string(128, '\0')), 0u) << "no tag: the end of the audio, maybe silence";
  EXPECT_EQ(TagHash(tag("", '\0')), 0u) << "a tag without a title";
  EXPECT_EQ(TagHash(tag("", ' ')), 0u) << "a title of spaces";
}

}  // namespace
}  // namespace kvo::maintenance
