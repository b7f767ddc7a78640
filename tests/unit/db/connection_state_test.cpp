/*
 * Checks what can be learned about a connection from outside: whether a transaction is open,
 * whether data has changed since a stamp was taken, and how many rows of a chosen table were
 * written. Each test starts with a new file holding an empty table T. Changes are made both
 * through the fixture's connection and through further connections to the same file, and the state
 * is read again after each step.
 */
#include "platform/db/connection_state.h"

#include <gtest/gtest.h>

#include "platform/db/database.h"
#include "platform/db/transaction.h"
#include "support/temp_folder.h"

namespace kvo::db {
namespace {

class ConnectionStateTest : public ::testing::Test {
 protected:
  ConnectionStateTest() { db_.ExecuteScript("CREATE TABLE T (ID INTEGER PRIMARY KEY, Name TEXT)"); }

  // The order of these members matters: the path needs the folder, and the database needs the
  // path. Destruction runs backwards, so the connection closes before the folder object goes.
  test::TempFolder folder_{"db"};
  std::filesystem::path path_ = folder_ / "test.mdb";
  Database db_ = Database::Open(path_, OpenMode::kCreate);
};

TEST_F(ConnectionStateTest, TransactionOpenOnlyBetweenBeginAndItsEnd) {
  EXPECT_FALSE(InTransaction(db_));
  {
    Transaction transaction(db_);
    EXPECT_TRUE(InTransaction(db_));
    transaction.Commit();
    EXPECT_FALSE(InTransaction(db_));
    // This transaction belongs to nobody's guard. The committed Transaction must leave it alone
    // when its scope ends, or the ROLLBACK below would find nothing to roll back.
    db_.ExecuteScript("BEGIN");
    EXPECT_TRUE(InTransaction(db_));
  }
  db_.ExecuteScript("ROLLBACK");
  EXPECT_FALSE(InTransaction(db_));
  Database moved = std::move(db_);
  EXPECT_FALSE(InTransaction(db_)) << "a connection moved from has no file";
}

TEST_F(ConnectionStateTest, StampChangesWithEveryRowWrittenByAnyConnection) {
  const ChangeStamp first = ChangeStamp::Of(db_);
  db_.ExecuteScalar("SELECT COUNT(*) FROM T");
  EXPECT_EQ(ChangeStamp::Of(db_), first) << "reads change nothing";

  db_.ExecuteCommand("INSERT INTO T (Name) VALUES ('a')");
  // Taken again after the insert, so that the later comparisons start from a stamp that already
  // includes this connection's own write.
  const ChangeStamp own = ChangeStamp::Of(db_);
  EXPECT_NE(own, first) << "a row written through the connection";

  Database reader = Database::Open(path_, OpenMode::kReadOnly);
  EXPECT_EQ(reader.ExecuteScalar("SELECT COUNT(*) FROM T")->AsInt(), 1);
  EXPECT_EQ(ChangeStamp::Of(db_), own) << "another connection's reads change nothing";

  Database other = Database::Open(path_);
  // The write goes through a second connection, so a count of db_'s own changes alone would miss
  // it.
  other.ExecuteCommand("UPDATE T SET Name = 'b'");
  EXPECT_NE(ChangeStamp::Of(db_), own) << "a commit of another connection";
}

TEST_F(ConnectionStateTest, WritesOfACountedTableAreCountedWhateverTheStatement) {
  db_.ExecuteScript("CREATE TABLE Other (ID INTEGER PRIMARY KEY, Name TEXT)");
  EXPECT_EQ(db_.Writes("T"), 0u) << "not counted yet";
  // The name is matched without case: "t" starts the count that is read as "T". Rows written
  // earlier are not counted.
  db_.CountWrites("t");
  // One statement with three rows adds three, so rows are counted, not statements.
  db_.ExecuteScript("INSERT INTO T (Name) VALUES ('a'), ('b'), ('c'); INSERT INTO Other (Name) VALUES ('x')");
  EXPECT_EQ(db_.Writes("T"), 3u);
  EXPECT_EQ(db_.Writes("Other"), 0u) << "a table not counted";
  db_.ExecuteScript("UPDATE T SET Name = Name WHERE ID = 1; SELECT * FROM T");
  EXPECT_EQ(db_.Writes("T"), 4u) << "a row rewritten as it was is written";
  // A whole table emptied: every row counts, and every row goes.
  db_.ExecuteScript("DELETE FROM T; DELETE FROM Other");
  // The four writes so far plus the three deleted rows make 7. SQLite can empty a table without
  // visiting its rows, and a count per row must hold in that case too.
  EXPECT_EQ(db_.Writes("T"), 7u);
  EXPECT_EQ(db_.ExecuteScalar("SELECT count(*) FROM T")->AsInt(), 0);
  EXPECT_EQ(db_.ExecuteScalar("SELECT count(*) FROM Other")->AsInt(), 0);
  // The same table name in an attached file is another table.
  db_.ExecuteCommand("ATTACH ? AS copy", (folder_ / "copy.mdb").string());
  db_.ExecuteScript("CREATE TABLE copy.T (ID INTEGER PRIMARY KEY); INSERT INTO copy.T DEFAULT VALUES; DELETE FROM copy.T");
  // One insert and one delete in copy.T would have made this 9.
  EXPECT_EQ(db_.Writes("T"), 7u);
  // The counts move with the connection.
  Database moved = std::move(db_);
  moved.ExecuteScript("INSERT INTO T (Name) VALUES ('d')");
  EXPECT_EQ(moved.Writes("T"), 8u);
}

}  // namespace
}  // namespace kvo::db
