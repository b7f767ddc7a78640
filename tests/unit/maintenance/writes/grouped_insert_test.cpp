/*
 * Checks that rows inserted in groups end up exactly as single inserts would leave them: same
 * order, same IDs, same counter. Rows are added to a GroupedInsert tied to a BatchedTransaction,
 * and it is the batch's Commit that makes them last, including those still waiting for their group
 * to fill. The fixture's table starts empty with its counter at 3, so the first new row gets ID 4.
 */
#include "maintenance/writes/grouped_insert.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "host_folder.h"
#include "maintenance/writes/batched_transaction.h"
#include "platform/db/database.h"

namespace kvo::maintenance {
namespace {

using Rows = std::vector<std::string>;

class GroupedInsertTest : public ::testing::Test {
 protected:
  GroupedInsertTest() : db_(db::Database::Open(folder_.Path() / "lib.db", db::OpenMode::kCreate)) {
    // Three rows come and go first: the table's counter, not its rows, gives the next ID.
    db_.ExecuteScript(
        "CREATE TABLE T (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT, N INTEGER, Fixed INTEGER);"
        "INSERT INTO T (Name) VALUES ('a'), ('b'), ('c'); DELETE FROM T;");
  }
  Rows Table() {
    Rows rows;
    db::Statement read = db_.Prepare("SELECT ID, Name, N, Fixed FROM T ORDER BY ID");
    while (read.Step()) rows.push_back(read.GetText(0) + "|" + read.GetText(1) + "|" + read.GetText(2) + "|" + read.GetText(3));
    return rows;
  }
  // AUTOINCREMENT keeps the highest ID it has given in sqlite_sequence, and deleting rows does not
  // lower it.
  std::string Counter() { return db_.ExecuteScalar("SELECT seq FROM sqlite_sequence WHERE name = 'T'")->AsText(); }

  testing::HostFolder folder_;
  db::Database db_;
};

TEST_F(GroupedInsertTest, RowsReachTheTableInOrderWithTheIdsOfOneInsertEach) {
  // Counts around the group size; a null value among them.
  for (const int count : {0, 1, 63, 64, 65, 130}) {
    // Each count starts again from an empty table and counter 3. The UPDATE finds its row because
    // the constructor's inserts created it.
    db_.ExecuteScript("DELETE FROM T; UPDATE sqlite_sequence SET seq = 3 WHERE name = 'T'");
    Rows expected;
    {
      BatchedTransaction batch(db_);
      // The 2 is the number of values each row binds; Fixed is a literal 7 in the row's text and
      // takes none.
      GroupedInsert insert(db_, batch, "INSERT INTO T (Name, N, Fixed) VALUES ", "(?, ?, 7)", 2);
      for (int n = 0; n < count; ++n) {
        batch.Write();
        if (n == 5) {
          insert.Add(nullptr, n);
        } else {
          insert.Add("row " + std::to_string(n), n);
        }
        // Row n gets ID 4 + n. The null name of row 5 reads back as empty text, which gives
        // "9||5|7".
        expected.push_back(std::to_string(4 + n) + "|" + (n == 5 ? "" : "row " + std::to_string(n)) + "|" +
                           std::to_string(n) + "|7");
        batch.UnitDone();
      }
      batch.Commit();
    }
    EXPECT_EQ(Table(), expected) << count;
    // With a count of 0 the commit has no row to write and the counter stays at 3; with 130 it
    // ends at 133.
    EXPECT_EQ(Counter(), std::to_string(3 + count)) << count;
  }
}

TEST_F(GroupedInsertTest, RowsWaitingWhenTheBatchIsNotCommittedAreNeverWritten) {
  {
    BatchedTransaction batch(db_);
    GroupedInsert insert(db_, batch, "INSERT INTO T (Name, N, Fixed) VALUES ", "(?, ?, 7)", 2);
    // More rows than one group holds, so that groups already sent must be undone as well as the
    // waiting ones dropped. The table is read only after both objects are gone.
    for (int n = 0; n < 70; ++n) {
      batch.Write();
      insert.Add("row", n);
    }
  }
  EXPECT_EQ(Table(), Rows{});
}

TEST_F(GroupedInsertTest, ARowOfTheWrongSizeIsRefusedAndTheOthersStay) {
  BatchedTransaction batch(db_);
  GroupedInsert insert(db_, batch, "INSERT INTO T (Name, N, Fixed) VALUES ", "(?, ?, 7)", 2);
  batch.Write();
  insert.Add("first", 1);
  // One value for two placeholders is refused at Add, before it joins the group. It uses up no ID:
  // the next row gets 5.
  EXPECT_THROW(insert.Add("alone"), std::logic_error);
  insert.Add("second", 2);
  batch.Commit();
  EXPECT_EQ(Table(), (Rows{"4|first|1|7", "5|second|2|7"}));
}

}  // namespace
}  // namespace kvo::maintenance
