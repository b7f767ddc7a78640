/*
 * Checks a report text that is prepared in the background while a run goes on writing to the same
 * database. Constructing a PreparedReport starts the work, and Take hands the text over only if
 * the reported rows are still those it was made from; otherwise it gives nothing. The tests
 * compare a text that was handed over with one built on the spot from the table.
 */
#include "maintenance/read_ahead/prepared_report.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "host_folder.h"
#include "library/library_schema.h"
#include "maintenance/reconcile/reconcile_report.h"
#include "platform/db/database.h"
#include "platform/db/transaction.h"

namespace kvo::maintenance {
namespace {

class PreparedReportTest : public ::testing::Test {
 protected:
  PreparedReportTest() : db_(db::Database::Open(folder_.Path() / "lib.db", db::OpenMode::kCreate)) {
    const library::TableDef* table = library::FindLibraryTable("SpinnerID3Differences");
    library::CreateTable(db_, table->name, table->columns);
    db_.ExecuteScript("CREATE TABLE Other (ID INTEGER PRIMARY KEY, Name TEXT)");
    // Enough rows that the reader is still busy while the run goes on.
    db::Transaction transaction(db_);
    for (int n = 0; n < 3000; ++n) {
      db_.ExecuteCommand(
          "INSERT INTO SpinnerID3Differences (UpdateTime, Artist, Album, Track, Field, ID3Value, DBValue) "
          "VALUES ('2026-12-13 21:49:20', 'Blue Harbour', 'Songs, Volume 2', ?, 'Genre', 'Rock', 'other')",
          "Track " + std::to_string(n));
    }
    // One transaction holds the 3000 inserts; without it SQLite would commit each one separately.
    transaction.Commit();
  }

  // The reference text, built directly from the rows as they are at the moment of the call.
  std::string TextNow() {
    std::string text;
    AddReconcileReportLines(db_, text);
    return text;
  }

  // Declared before the database, so the folder exists when the file is opened and is removed only
  // after the connection is closed.
  testing::HostFolder folder_;
  db::Database db_;
};

TEST_F(PreparedReportTest, TextMadeAheadIsTheTextAtItsTurnWhileOtherTablesAreWritten) {
  PreparedReport prepared(db_);
  // The run's commits wait for the reader when they meet it.
  for (int n = 0; n < 20; ++n) {
    db::Transaction transaction(db_);
    db_.ExecuteCommand("INSERT INTO Other (Name) VALUES (?)", "row " + std::to_string(n));
    transaction.Commit();
  }
  const std::optional<std::string> text = prepared.Take(db_);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, TextNow());
  // The album is quoted because it holds a comma, and the stored 21:49:20 is written as 9:49:20
  // PM.
  EXPECT_EQ(text->substr(0, text->find('\n')),
            "1,12/13/2026 9:49:20 PM,Blue Harbour,\"Songs, Volume 2\",Track 0,Genre,Rock,other,");
  EXPECT_FALSE(prepared.Take(db_).has_value()) << "the text is given once";
}

TEST_F(PreparedReportTest, AnyChangeOfTheRowsAfterTheStartDiscardsTheText) {
  const struct {
    const char* name;
    const char* change;
  } cases[] = {
      {"insert", "INSERT INTO SpinnerID3Differences (Artist) VALUES ('New')"},
      {"update", "UPDATE SpinnerID3Differences SET DBValue = 'jazz' WHERE ID = 2999"},
      {"delete one", "DELETE FROM SpinnerID3Differences WHERE ID = 1"},
      {"delete all", "DELETE FROM SpinnerID3Differences"},
  };
  // The cases share one table, so "delete all" has to come last: after it, the update and the
  // single delete would change no row. It also leaves the table empty for the check below, where a
  // text is still expected.
  for (const auto& c : cases) {
    PreparedReport prepared(db_);
    db_.ExecuteScript(c.change);
    EXPECT_FALSE(prepared.Take(db_).has_value()) << c.name;
  }
  // A change made before the start is in the text.
  PreparedReport prepared(db_);
  const std::optional<std::string> text = prepared.Take(db_);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, TextNow());
}

TEST_F(PreparedReportTest, RowsOfAnOpenTransactionAreNotMadeAhead) {
  // An optional lets the report be started inside the transaction's block and still be there after
  // it.
  std::optional<PreparedReport> prepared;
  {
    db::Transaction transaction(db_);
    db_.ExecuteCommand("INSERT INTO SpinnerID3Differences (Artist) VALUES ('Pending')");
    // Started between the insert and the commit: a text made now could lack the pending row, which
    // the commit then adds to the table.
    prepared.emplace(db_);
    transaction.Commit();
  }
  EXPECT_FALSE(prepared->Take(db_).has_value());
}

}  // namespace
}  // namespace kvo::maintenance
