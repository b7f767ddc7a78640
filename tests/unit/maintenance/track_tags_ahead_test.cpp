/*
 * Checks that tracks read from the database ahead of their turn are handed over only while they
 * still match it. The fixture fills a small library in which two albums share their names apart
 * from letter case. Building a TrackTagsAhead starts the read, and Take later gives its tracks or
 * nothing. InfoFrom puts either outcome through the real queries, so both can be compared by the
 * track info they lead to.
 */
#include "maintenance/read_ahead/track_tags_ahead.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "host_folder.h"
#include "library/library_schema.h"
#include "maintenance/writes/batched_transaction.h"
#include "platform/db/database.h"
#include "platform/db/transaction.h"

namespace kvo::maintenance {
namespace {

class TrackTagsAheadTest : public ::testing::Test {
 protected:
  TrackTagsAheadTest() : db_(db::Database::Open(rig_.folder.Path() / "lib.db", db::OpenMode::kCreate)) {
    for (const library::TableDef& table : library::LibraryTables()) library::CreateTable(db_, table.name, table.columns);
    db_.ExecuteScript(
        "INSERT INTO Albums (CDJID, Artist, Title) VALUES ('A1', 'Blue Harbour', 'Night Tide'), "
        "('C3', 'BLUE HARBOUR', 'night tide');"
        "INSERT INTO Tracks (ID, CDJID, Title, Track, Minutes, Seconds) VALUES "
        "(1, 'a1', 'Quiet', 3, 3, 20), (2, 'A1', 'QUIET', 9, 1, 0), (4, 'c3', 'Zebra', 5, NULL, NULL)");
    // Enough tracks that the reader is still busy while the run goes on.
    db::Transaction transaction(db_);
    // The 2990 tracks go to album A1, with IDs above the three written by hand and titles that no
    // lookup here asks for.
    for (int n = 10; n < 3000; ++n) {
      db_.ExecuteCommand("INSERT INTO Tracks (ID, CDJID, Title, Track) VALUES (?, 'A1', ?, ?)", n,
                         "Song " + std::to_string(n), n);
    }
    // The commit has to come before a test builds its reader: with a transaction open on this
    // connection nothing is read ahead.
    transaction.Commit();
  }

  // The track info of the queries over what was read ahead (read here when nothing was).
  std::string InfoFrom(std::optional<TrackTagQueries::TracksByAlbum> read, const char* title) {
    BatchedTransaction batch(db_);
    TrackTagQueries queries(rig_.log, db_, batch, nullptr, std::move(read));
    return queries.GetID3TrackInfo("Blue Harbour", "Night Tide", title);
  }

  // Declared before the database, so that the folder exists when the file is opened and outlives
  // the connection to it.
  testing::LogRig rig_;
  db::Database db_;
};

TEST_F(TrackTagsAheadTest, TracksReadAheadAreTheTracksAtTheirTurn) {
  TrackTagsAhead ahead(db_);
  std::optional<TrackTagQueries::TracksByAlbum> read = ahead.Take(db_);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, TrackTagQueries::Read(db_));
  EXPECT_EQ(read->size(), 1u) << "both albums have the same names";
  // Both Quiet (ID 1) and QUIET (ID 2) match; ID 1 wins with 3 * 60 + 20 = 200 seconds and track
  // 3, where ID 2 would give "60|9".
  EXPECT_EQ(InfoFrom(std::move(read), "quiet"), "200|3");
  EXPECT_FALSE(ahead.Take(db_).has_value()) << "the tracks are given once";
}

TEST_F(TrackTagsAheadTest, AnyWriteToTheFileAfterTheStartDiscardsTheTracks) {
  db::Database other = db::Database::Open(rig_.folder.Path() / "lib.db", db::OpenMode::kReadWrite);
  const struct {
    const char* name;
    std::function<void()> change;
  } cases[] = {
      {"a track", [&] { db_.ExecuteCommand("UPDATE Tracks SET Track = 4 WHERE ID = 1"); }},
      {"another table", [&] { db_.ExecuteCommand("INSERT INTO Playlists (Filename) VALUES ('New.pla')"); }},
      {"another connection", [&] { other.ExecuteCommand("UPDATE Tracks SET Minutes = 5 WHERE ID = 1"); }},
  };
  for (const auto& c : cases) {
    // The reader must exist before the change is made, or the change would simply be part of what
    // it reads. Each case needs a new one.
    TrackTagsAhead ahead(db_);
    c.change();
    EXPECT_FALSE(ahead.Take(db_).has_value()) << c.name;
  }
  // Changes made before the start are read.
  TrackTagsAhead ahead(db_);
  std::optional<TrackTagQueries::TracksByAlbum> read = ahead.Take(db_);
  ASSERT_TRUE(read.has_value());
  // The loop's updates add up in track 1: 5 * 60 + 20 = 320 seconds, and track number 4.
  EXPECT_EQ(InfoFrom(std::move(read), "quiet"), "320|4");
}

TEST_F(TrackTagsAheadTest, NothingIsReadAheadWhileTheRunsTransactionIsOpen) {
  db::Transaction transaction(db_);
  db_.ExecuteCommand("UPDATE Tracks SET Track = 6 WHERE ID = 1");
  TrackTagsAhead ahead(db_);
  EXPECT_FALSE(ahead.Take(db_).has_value());
  EXPECT_EQ(InfoFrom(std::nullopt, "quiet"), "200|6") << "the queries read the tracks themselves";
}

}  // namespace
}  // namespace kvo::maintenance
