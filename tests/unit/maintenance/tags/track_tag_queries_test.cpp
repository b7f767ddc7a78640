#include "maintenance/tags/track_tag_queries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_folder.h"
#include "library/library_schema.h"
#include "maintenance/read_ahead/library_rows.h"
#include "maintenance/writes/batched_transaction.h"
#include "platform/db/database.h"

namespace kvo::maintenance {
namespace {

using Rows = std::vector<std::string>;

class TrackTagQueriesTest : public ::testing::Test {
 protected:
  TrackTagQueriesTest() : db_(db::Database::Open(rig_.folder.Path() / "lib.db", db::OpenMode::kCreate)) {
    for (const library::TableDef& table : library::LibraryTables()) library::CreateTable(db_, table.name, table.columns);
    // Two albums of one name in other letter case; CDJIDs of the tracks in other letter case too.
    db_.ExecuteScript(
        "INSERT INTO Albums (CDJID, Artist, Title) VALUES ('A1', 'Blue Harbour', 'Night Tide'), "
        "('b2', 'Émile', 'Été'), ('C3', 'BLUE HARBOUR', 'night tide'), (NULL, 'Ghost', 'Ghost'), "
        "(x'4434', 'Blob', 'Blob');"
        "INSERT INTO Tracks (ID, CDJID, Title, Track, Minutes, Seconds) VALUES "
        "(1, 'a1', 'Quiet', 3, 3, 20), (2, 'A1', 'QUIET', 9, 1, 0), (3, 'B2', 'Été doux', 1, 1, 1), "
        "(4, 'c3', 'Zebra', 5, NULL, NULL), (5, NULL, 'Ghost', 1, 1, 1), (6, 'X9', 'Quiet', 7, 1, 1), "
        "(7, 'D4', 'Text', 2, 0, 0), (8, x'4434', 'Bytes', 4, 0, 0), (9, 'C3', 'Quiet', 6, 0, 30)");
  }
  Rows Tracks() {
    Rows rows;
    db::Statement read = db_.Prepare("SELECT ID, Title, Track, Minutes, Seconds, SoundFile FROM Tracks WHERE ID < 5");
    while (read.Step()) {
      std::string row = read.GetText(0);
      for (int column = 1; column < 6; ++column) row += "|" + read.GetText(column);
      rows.push_back(row);
    }
    return rows;
  }

  testing::LogRig rig_;
  db::Database db_;
};

TEST_F(TrackTagQueriesTest, TracksAreFoundByNamesInAnyLetterCaseThroughTheirAlbumsCdjid) {
  BatchedTransaction batch(db_);
  LibraryRows library;
  TrackTagQueries queries(rig_.log, library, db_, batch, nullptr);
  const struct {
    const char* artist;
    const char* album;
    const char* title;
    const char* info;  // "length|track"
  } cases[] = {
      {"blue harbour", "NIGHT TIDE", "quiet", "200|3"},  // the lowest ID of the titles equal without case
      // Names as written first (files or folders that differ only in letter case): the album, then the title.
      {"Blue Harbour", "Night Tide", "QUIET", "60|9"},
      {"BLUE HARBOUR", "night tide", "Quiet", "30|6"},
      {"Blue Harbour", "Night Tide", "Zebra", "|5"},  // through the other album of that name; no length
      {"ÉMILE", "ÉTÉ", "ÉTÉ DOUX", "61|1"},
      {"Ghost", "Ghost", "Ghost", "|"},  // a null CDJID joins no album
      {"Blob", "Blob", "Bytes", "|4"},   // a CDJID stored as bytes joins the same bytes, not text
      {"Blob", "Blob", "Text", "|"},
      {"Blue Harbour", "Night Tide", "Quiet Storm", "|"},
      {"Blue Harbour", "Other", "Quiet", "|"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(queries.GetID3TrackInfo(c.artist, c.album, c.title), c.info) << c.artist << "/" << c.album << "/" << c.title;
  }
}

TEST_F(TrackTagQueriesTest, RowsTakeTheTagsValuesAndAreFoundByTheirNewTitle) {
  {
    BatchedTransaction batch(db_);
    LibraryRows library;
    TrackTagQueries queries(rig_.log, library, db_, batch, nullptr);
    // Track 1 takes the title of track 4: both are found by it, the lower ID first; track 2 is now the first Quiet.
    const std::vector<std::string> tag = {"TAG", "Zebra", "Blue Harbour", "Night Tide", "", "Length='75'", "", "8", "Rock", ""};
    queries.UpdateForID3Info("/music", "Blue Harbour", "Night Tide", "quiet", true, tag);
    EXPECT_EQ(queries.GetID3TrackInfo("Blue Harbour", "Night Tide", "zebra"), "75|8");
    EXPECT_EQ(queries.GetID3TrackInfo("Blue Harbour", "Night Tide", "Quiet"), "60|9");
    // Values alone go to the first track of the title.
    EXPECT_TRUE(queries.SetLength("Blue Harbour", "Night Tide", "Zebra", 125));
    EXPECT_EQ(queries.GetID3TrackInfo("Blue Harbour", "Night Tide", "zebra"), "125|8");
    EXPECT_TRUE(queries.SetTrack("Blue Harbour", "Night Tide", "quiet", 2));
    EXPECT_FALSE(queries.SetTrack("Blue Harbour", "Night Tide", "Nothing", 2));
    batch.Commit();
  }
  EXPECT_EQ(Tracks(), (Rows{"1|Zebra|8|2|5|/music/Blue Harbour/Night Tide/Blue Harbour - Zebra.mp3", "2|QUIET|2|1|0|",
                            "3|Été doux|1|1|1|", "4|Zebra|5|||"}));
}

}  // namespace
}  // namespace kvo::maintenance
