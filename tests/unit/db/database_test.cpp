/*
 * Drives the SQLite wrapper against real files in a temporary folder: opening, running statements
 * with bound values, reading rows, transactions, locks and loading a RecordSet. Statements are
 * prepared, bound, stepped and then read by column index or name. Failures arrive as DbError with
 * SQLite's code and a message that names the file. Several tests open a second connection to the
 * same path, since only that shows what really reached the file or what a lock holds back.
 */
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <functional>

#include "platform/db/db.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace kvo::db {
namespace {

using test::ReadFile;

class DatabaseTest : public ::testing::Test {
 protected:
  test::TempFolder folder_{"db"};
  std::filesystem::path path_ = folder_ / "test.mdb";
};

TEST_F(DatabaseTest, CreatesThenReopensWithRowsKept) {
  {
    // The inner scope closes this connection before the file is opened again, so what is read
    // below comes from the file.
    Database db = Database::Open(path_, OpenMode::kCreate);
    db.ExecuteScript("CREATE TABLE T (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name VARCHAR(255) COLLATE NOCASE)");
    db.ExecuteCommand("INSERT INTO T (Name) VALUES (?)", "first");
    EXPECT_EQ(db.LastInsertRowId(), 1);
  }
  Database db = Database::Open(path_);
  EXPECT_EQ(db.TableNames(), std::vector<std::string>{"T"});
  // Table names are matched without case here and in Columns.
  EXPECT_TRUE(db.HasTable("t"));
  EXPECT_FALSE(db.HasTable("U"));
  EXPECT_EQ(db.ExecuteScalar("SELECT Name FROM T WHERE ID = ?", 1)->AsText(), "first");
  const auto columns = db.Columns("t");
  ASSERT_EQ(columns.size(), 2u);
  EXPECT_EQ(columns[0].name, "ID");
  EXPECT_TRUE(columns[0].primary_key);
  EXPECT_EQ(columns[1].name, "Name");
  // The declared type stops before the COLLATE clause.
  EXPECT_EQ(columns[1].declared_type, "VARCHAR(255)");
  // An unknown table gives an empty list, not an error.
  EXPECT_TRUE(db.Columns("Missing").empty());
}

// A failing statement is told by the database's file and SQLite's cause,
// never by its text (a statement of many rows would fill a screen); what it
// did is told by its caller on the way up, and stays the innermost caller's.
TEST_F(DatabaseTest, AFailingStatementNamesItsFileAndCauseAndWhatItsCallerSays) {
  Database db = Database::Open(path_, OpenMode::kCreate);
  db.ExecuteScript("CREATE TABLE \"Group\" (ID INTEGER PRIMARY KEY, Name TEXT UNIQUE)");
  db.ExecuteCommand("INSERT INTO \"Group\" (Name) VALUES ('a'), ('b')");
  const std::string file = path_.string() + ": ";
  // The first statement compiles and fails while it runs; the other two already fail when they are
  // prepared. The message must have the same form at either stage. Group is an SQL keyword and so
  // needs its quotes.
  const struct {
    const char* sql;
    std::string cause;
  } cases[] = {
      {"INSERT INTO \"Group\" (Name) VALUES ('c'), ('a'), ('d')", "UNIQUE constraint failed: Group.Name"},
      {"SELECT Name FROM Missing WHERE Name = 'a'", "no such table: Missing"},
      {"CREATE TABLE IF NOT EXISTS x (", "incomplete input"},
  };
  // Returns the message of the error, or a fixed text if the work succeeds, so that a statement
  // that ran shows up as a plain mismatch in the comparison.
  const auto said = [&](const std::function<void()>& work) -> std::string {
    try {
      work();
    } catch (const DbError& error) {
      return error.what();
    }
    return "(it ran)";
  };
  for (const auto& c : cases) {
    // With no caller to say what was being done, the general wording "use the database" stands in
    // its place.
    EXPECT_EQ(said([&] { db.ExecuteCommand(c.sql); }), "cannot use the database " + file + c.cause);
    EXPECT_EQ(said([&] { Doing("write table Group", [&] { db.ExecuteCommand(c.sql); }); }),
              "cannot write table Group of " + file + c.cause);
    // The inner Doing has already named the work, so "run the step" from the outer one must not
    // appear.
    EXPECT_EQ(said([&] {
                Doing("run the step", [&] { Doing("write table Group", [&] { db.ExecuteCommand(c.sql); }); });
              }),
              "cannot write table Group of " + file + c.cause);
  }
  // The code of the failure goes up with it.
  try {
    Doing("write table Group", [&] { db.ExecuteCommand(cases[0].sql); });
  } catch (const DbError& error) {
    // This is SQLite's general constraint code, not the extended one for UNIQUE.
    EXPECT_EQ(error.Code(), SQLITE_CONSTRAINT);
  }
}

TEST_F(DatabaseTest, MissingFileIsNotCreatedUnlessAsked) {
  for (OpenMode mode : {OpenMode::kReadWrite, OpenMode::kReadOnly}) {
    try {
      Database::Open(path_, mode);
      FAIL() << "opened a missing file";
    } catch (const DbError& error) {
      EXPECT_EQ(error.Code(), SQLITE_CANTOPEN);
    }
    // A failed open must leave no empty file behind, which a later open would take for a valid,
    // empty database.
    EXPECT_FALSE(std::filesystem::exists(path_));
  }
  // SQLite itself takes an empty name as a request for a private temporary database, so the
  // wrapper has to refuse it.
  EXPECT_THROW(Database::Open(""), DbError);
}

TEST_F(DatabaseTest, FileThatIsNotADatabaseFailsAndIsLeftAlone) {
  // SQLite knows its files by a header at the start. The text is padded so that the content, not a
  // short length, is what makes it fail.
  const std::string content =
      "Standard Jet DB\nthis is not an SQLite file, and it is long enough to hold a header......"
      "................................................................................";
  test::WriteFile(path_, content);
  for (OpenMode mode : {OpenMode::kReadWrite, OpenMode::kCreate, OpenMode::kReadOnly}) {
    try {
      // sqlite3_open alone does not read the file, so Open has to touch the content for the error
      // to come here and not at the first query.
      Database::Open(path_, mode);
      FAIL() << "opened a file that is not a database";
    } catch (const DbError& error) {
      EXPECT_EQ(error.Code(), SQLITE_NOTADB);
      EXPECT_NE(std::string(error.what()).find(path_.string()), std::string::npos) << error.what();
    }
  }
  // Even kCreate must not overwrite a file that is already there.
  EXPECT_EQ(ReadFile(path_), content);
}

TEST_F(DatabaseTest, BoundValuesAreTakenAsValuesNeverAsSql) {
  Database db = Database::Open(path_, OpenMode::kCreate);
  db.ExecuteScript("CREATE TABLE T (Name VARCHAR(255) COLLATE NOCASE, N INTEGER, R REAL)");
  // Quotes, a statement separator, a backslash, an empty text and letters outside ASCII: each
  // would break or change a statement put together from strings.
  const std::vector<std::string> texts = {
      "O'Brien", "Say \"Hello\"", "'; DROP TABLE T; --", "x' OR '1'='1", "back\\slash", "", "Ünïcödé ♪"};
  for (const std::string& text : texts) db.ExecuteCommand("INSERT INTO T (Name, N, R) VALUES (?, ?, ?)", text, 7, 2.5);
  EXPECT_TRUE(db.HasTable("T"));
  for (const std::string& text : texts) {
    Statement query = db.Prepare("SELECT Name, N, R FROM T WHERE Name = ?");
    query.BindAll(text);
    ASSERT_TRUE(query.Step()) << text;
    EXPECT_EQ(query.GetText("name"), text);
    EXPECT_EQ(query.GetInt("N"), 7);
    EXPECT_DOUBLE_EQ(query.GetDouble("r"), 2.5);
    // Each text finds exactly one row, its own, so no two were mixed up or altered on the way in.
    EXPECT_FALSE(query.Step());
  }
  // As SQL, this text would make the condition true for every row; as a value it equals only
  // itself.
  EXPECT_EQ(db.ExecuteScalar("SELECT count(*) FROM T WHERE Name = ?", "x' OR '1'='1")->AsInt(), 1);
}

TEST_F(DatabaseTest, TextComparesWithoutCaseInNocaseColumns) {
  Database db = Database::Open(path_, OpenMode::kCreate);
  db.ExecuteScript("CREATE TABLE T (Name VARCHAR(255) COLLATE NOCASE)");
  db.ExecuteCommand("INSERT INTO T VALUES (?)", "Pink Floyd");
  // NOCASE folds only the 26 ASCII letters, which is enough here; the next test covers the others.
  EXPECT_EQ(db.ExecuteScalar("SELECT count(*) FROM T WHERE Name = ?", "PINK floyd")->AsInt(), 1);
}

TEST_F(DatabaseTest, FoldFunctionComparesLettersOfAnyAlphabetWithoutCase) {
  Database db = Database::Open(path_, OpenMode::kCreate);
  db.ExecuteScript("CREATE TABLE T (Name VARCHAR(255) COLLATE NOCASE)");
  // The last row is a null name. The empty text in the cases below finds nothing, so a folded null
  // does not count as an empty name.
  for (const Value& name : {Value("Beyoncé"), Value("Mötley Crüe"), Value("Сплин"), Value("Zoë"), Value()})
    db.ExecuteCommand("INSERT INTO T VALUES (?)", name);
  const std::vector<std::pair<std::string, int>> cases = {
      {"BEYONCÉ", 1}, {"mÖtley crÜe", 1}, {"СПЛИН", 1}, {"ZOË", 1}, {"Beyonce", 0}, {"", 0}};
  for (const auto& [name, count] : cases)
    EXPECT_EQ(db.ExecuteScalar("SELECT count(*) FROM T WHERE kvo_fold(Name) = kvo_fold(?)", name)->AsInt(), count)
        << name;
  // The sharp s is lower case already and stays. The byte \xff can't occur in UTF-8 and passes
  // through as it is.
  EXPECT_EQ(FoldCase("ÀÉÎ Straße ĞŁ \xff"), "àéî straße ğł \xff");
  EXPECT_EQ(FoldCase(std::string("A\xC3")), std::string("a\xC3"));  // a cut sequence passes unchanged
}

TEST_F(DatabaseTest, RowAccessByIndexAndNameWithNulls) {
  Database db = Database::Open(path_, OpenMode::kCreate);
  Statement query = db.Prepare("SELECT NULL AS Nada, 42 AS Whole, 1.5 AS Real, 'text' AS Words");
  ASSERT_TRUE(query.Step());
  EXPECT_TRUE(query.IsNull(0));
  EXPECT_TRUE(query.IsNull("NADA"));
  // GetText turns a null into an empty text; a caller who must tell the two apart needs IsNull or
  // GetValue.
  EXPECT_EQ(query.GetText("Nada"), "");
  EXPECT_TRUE(query.GetValue("Nada").IsNull());
  EXPECT_EQ(query.GetValue(1), Value(42));
  EXPECT_EQ(query.GetValue("real"), Value(1.5));
  EXPECT_EQ(query.GetValue("Words"), Value("text"));
  // A misspelt column name is an error, so it can't be taken for a null value.
  EXPECT_THROW(query.GetValue("Missing"), DbError);
}

TEST_F(DatabaseTest, WrongParameterCountOrBadSqlThrows) {
  Database db = Database::Open(path_, OpenMode::kCreate);
  db.ExecuteScript("CREATE TABLE T (A INTEGER, B INTEGER)");
  // SQLite would treat the unbound second parameter as NULL and insert the row, so the wrapper has
  // to compare the counts itself.
  EXPECT_THROW(db.ExecuteCommand("INSERT INTO T VALUES (?, ?)", 1), DbError);
  EXPECT_THROW(db.ExecuteCommand("INSERT INTO T VALUES (?, ?)", 1, 2, 3), DbError);
  // Prepare compiles the text at once, so bad SQL fails before anything is bound or stepped.
  EXPECT_THROW(db.Prepare("SELEC nonsense"), DbError);
  EXPECT_THROW(db.ExecuteCommand("INSERT INTO Missing VALUES (?)", 1), DbError);
  // None of the failed inserts left a row, not even the ones that only had the wrong number of
  // values.
  EXPECT_EQ(db.ExecuteScalar("SELECT count(*) FROM T")->AsInt(), 0);
}

TEST_F(DatabaseTest, TransactionRollsBackUnlessCommitted) {
  Database db = Database::Open(path_, OpenMode::kCreate);
  db.ExecuteScript("CREATE TABLE T (A INTEGER)");
  {
    // Leaving the scope without Commit undoes the insert, so the count below is 0.
    Transaction transaction(db);
    db.ExecuteCommand("INSERT INTO T VALUES (?)", 1);
  }
  EXPECT_EQ(db.ExecuteScalar("SELECT count(*) FROM T")->AsInt(), 0);
  try {
    Transaction transaction(db);
    db.ExecuteCommand("INSERT INTO T VALUES (?)", 2);
    // Unwinding destroys the transaction before the handler is entered, so the rollback is done by
    // the time the count is read.
    throw std::runtime_error("step failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(db.ExecuteScalar("SELECT count(*) FROM T")->AsInt(), 0);
  {
    Transaction transaction(db);
    db.ExecuteCommand("INSERT INTO T VALUES (?)", 3);
    transaction.Commit();
  }
  // A second connection sees only committed rows, so finding 3 proves that the commit reached the
  // file.
  Database other = Database::Open(path_, OpenMode::kReadOnly);
  EXPECT_EQ(other.ExecuteScalar("SELECT A FROM T")->AsInt(), 3);
}

TEST_F(DatabaseTest, LockedFileWaitsForTheBusyTimeOutThenFails) {
  Database writer = Database::Open(path_, OpenMode::kCreate);
  writer.ExecuteScript("CREATE TABLE T (A INTEGER)");
  // The third argument is how long this connection waits for a lock before it gives up.
  Database other = Database::Open(path_, OpenMode::kReadWrite, std::chrono::milliseconds(100));
  Transaction holding(writer);
  // The insert makes the open transaction hold the write lock; it stays held because nothing
  // commits before the test ends.
  writer.ExecuteCommand("INSERT INTO T VALUES (?)", 1);
  const auto start = std::chrono::steady_clock::now();
  try {
    other.ExecuteCommand("INSERT INTO T VALUES (?)", 2);
    FAIL() << "wrote past another connection's lock";
  } catch (const DbError& error) {
    EXPECT_EQ(error.Code(), SQLITE_BUSY);
  }
  // The failure must come after the wait, not at once. 90 of the 100 ms are asked for, to allow
  // for coarse timing.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(90));
}

TEST_F(DatabaseTest, LoadRecordSetTakesColumnNamesAndTypes) {
  Database db = Database::Open(path_, OpenMode::kCreate);
  db.ExecuteScript(
      "CREATE TABLE T (Name VARCHAR(255) COLLATE NOCASE, N INTEGER, Flag BOOLEAN NOT NULL DEFAULT 0, R DOUBLE)");
  db.ExecuteCommand("INSERT INTO T VALUES (?, ?, ?, ?)", "b", 2, true, 0.5);
  db.ExecuteCommand("INSERT INTO T VALUES (?, ?, ?, ?)", "a", nullptr, false, 1.5);
  // Twice is an expression, and SQLite has no declared type for one. Its first row is null as well
  // (N is null for "a"), yet the type must come out as integer.
  Statement query = db.Prepare("SELECT Name, N, Flag, R, N * 2 AS Twice FROM T WHERE N IS NULL OR N > ? ORDER BY Name");
  query.BindAll(0);
  // The query is bound but not yet stepped, so the record set receives every row.
  RecordSet records = LoadRecordSet(query);
  ASSERT_EQ(records.RecordCount(), 2u);
  const std::vector<FieldType> types = {FieldType::kText, FieldType::kInteger, FieldType::kBoolean, FieldType::kDouble,
                                        FieldType::kInteger};
  ASSERT_EQ(records.Fields().size(), types.size());
  for (std::size_t i = 0; i < types.size(); ++i) EXPECT_EQ(records.Fields()[i].type, types[i]) << i;
  // Loading leaves the first record current, so no MoveFirst is needed before reading.
  EXPECT_EQ(records.Get("name").AsText(), "a");
  EXPECT_TRUE(records.Get("N").IsNull());
  records.MoveNext();
  EXPECT_EQ(records.Get("Twice").AsInt(), 4);
  EXPECT_TRUE(records.Get("Flag").AsBool());
}

}  // namespace
}  // namespace kvo::db
