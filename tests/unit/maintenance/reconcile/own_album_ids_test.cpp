/*
 * Checks how GetNextCDJID picks the key for the next own album, by filling an Albums table and
 * comparing the returned key and the host log with what is expected. The rules run in order: the
 * greatest number in use plus one, then 9001 when the greatest key has no numeric ending, then the
 * lowest free number. With no number free the call throws RunStopped, while a failing look-up
 * gives an empty string and lets the run go on.
 */
#include "maintenance/reconcile/own_album_ids.h"

#include <gtest/gtest.h>

#include "host_folder.h"
#include "platform/db/database.h"

namespace kvo::maintenance {
namespace {

using testing::LogRig;

const std::string kPrefix(kOwnCDJIDPrefix);

class OwnAlbumIdsTest : public ::testing::Test {
 protected:
  OwnAlbumIdsTest() : db_(db::Database::Open(rig_.folder.Path() / "lib.db", db::OpenMode::kCreate)) {
    db_.ExecuteScript(
        "CREATE TABLE Albums (ID INTEGER PRIMARY KEY AUTOINCREMENT, CDJID VARCHAR(255) COLLATE NOCASE, Player INTEGER)");
  }
  void Add(const std::string& cdjid, int player = 1001) {
    db_.ExecuteCommand("INSERT INTO Albums (CDJID, Player) VALUES (?, ?)", cdjid, player);
  }

  // Declared before db_ because the constructor opens the database inside this folder, and members
  // are built in the order declared.
  LogRig rig_;
  db::Database db_;
};

TEST_F(OwnAlbumIdsTest, NextIdentifierFollowsTheGreatestInUse) {
  const struct {
    const char* name;
    // Only the prefix followed by exactly four characters counts. In the third case 00051 is too
    // long, 123 too short and the last key shares just eight characters of the prefix, so 0005
    // leads to 0006.
    std::vector<std::string> albums;
    std::string next;
  } cases[] = {
      {"no own album", {}, kPrefix + "0001"},
      {"gaps are not reused", {kPrefix + "0003", kPrefix + "0041"}, kPrefix + "0042"},
      {"other keys never count",
       {kPrefix + "0005", "ABCDEF0123456789", kPrefix + "00051", kPrefix + "123", "XY", kPrefix.substr(0, 8) + "99999999"},
       kPrefix + "0006"},
      {"prefix compared without case", {"252e671073ec0007"}, kPrefix + "0008"},
      {"after 9999 the lowest free number", {kPrefix + "0001", kPrefix + "0002", kPrefix + "0004", kPrefix + "9999"}, kPrefix + "0003"},
  };
  for (const auto& c : cases) {
    db_.ExecuteCommand("DELETE FROM Albums");
    for (const auto& id : c.albums) Add(id);
    EXPECT_EQ(GetNextCDJID(rig_.log, db_), c.next) << c.name;
    EXPECT_EQ(GetNextCDJID(rig_.log, db_), c.next) << c.name << ": nothing is taken until a row is saved";
  }
  EXPECT_TRUE(rig_.folder.LogLines().empty());
}

TEST_F(OwnAlbumIdsTest, NonNumericEndingIsLoggedAndFallsBackTo9001) {
  Add(kPrefix + "0041");
  // As text 00A1 sorts above 0041, so it is the greatest key and the one whose ending cannot be
  // counted up.
  Add(kPrefix + "00A1");
  EXPECT_EQ(GetNextCDJID(rig_.log, db_), kPrefix + "9001");
  // 9001 taken, and the greatest still without a numeric ending: the lowest free number.
  db_.ExecuteCommand("DELETE FROM Albums");
  Add(kPrefix + "0001");
  Add(kPrefix + "9001");
  Add(kPrefix + "90A1");
  EXPECT_EQ(GetNextCDJID(rig_.log, db_), kPrefix + "0002");
  const auto lines = rig_.folder.LogLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "kvoMusic\tSpinner Refresh detected album sequence number without a numeric ending " + kPrefix + "00A1");
}

TEST_F(OwnAlbumIdsTest, StopsTheRunWhenEveryNumberIsTaken) {
  // One transaction around the 9999 inserts spares a commit for each row.
  db_.ExecuteScript("BEGIN");
  for (int n = 1; n <= 9999; ++n) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04d", n);
    Add(kPrefix + digits);
  }
  db_.ExecuteScript("COMMIT");
  EXPECT_THROW(GetNextCDJID(rig_.log, db_), RunStopped);
  const auto lines = rig_.folder.LogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("every own album sequence number from 0001 to 9999 is taken"), std::string::npos);
}

TEST_F(OwnAlbumIdsTest, FailingLookUpIsLoggedAndTheRunGoesOn) {
  db_.ExecuteScript("DROP TABLE Albums");
  // A value the call cannot return here, so that an empty result is told apart from no assignment
  // at all.
  std::string next = "unset";
  EXPECT_NO_THROW(next = GetNextCDJID(rig_.log, db_));
  EXPECT_EQ(next, "") << "no identifier: the caller adds no album";
  const auto lines = rig_.folder.LogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("kvoMusic\tcannot use the database ", 0), 0u) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(": no such table: Albums: kvohost makes the tables a library lacks when it next starts"))
      << lines[0];
}

}  // namespace
}  // namespace kvo::maintenance
