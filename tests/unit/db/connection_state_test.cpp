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
  const ChangeStamp own = ChangeStamp::Of(db_);
  EXPECT_NE(own, first) << "a row written through the connection";

  Database reader = Database::Open(path_, OpenMode::kReadOnly);
  EXPECT_EQ(reader.ExecuteScalar("SELECT COUNT(*) FROM T")->AsInt(), 1);
  EXPECT_EQ(ChangeStamp::Of(db_), own) << "another connection's reads change nothing";

  Database other = Database::Open(path_);
  other.ExecuteCommand("UPDATE T SET Name = 'b'");
  EXPECT_NE(ChangeStamp::Of(db_), own) << "a commit of another connection";
}

}  // namespace
}  // namespace kvo::db
