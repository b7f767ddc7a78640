/*
 * Wraps one SQLite connection. Open configures the handle, registers the folding function and
 * probes the file; Prepare makes the statements that the table and column queries run on. Failures
 * are thrown as DbError, those of statements naming the file. Write counting puts an update hook
 * and an authorizer on the connection, both pointing at one heap-allocated WriteCounts, whose
 * address stays the same when the Database is moved.
 */
#include "platform/db/database.h"

#include <sqlite3.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/text.h"
#include "platform/db/db_error.h"
#include "platform/db/fold_case.h"

namespace kvo::db {
namespace {

// With a handle, message and code both come from the connection's last error, so call this before
// another SQLite call replaces it. `code` serves only when there is no handle, as when
// sqlite3_open_v2 cannot allocate one.
[[noreturn]] void Throw(sqlite3* db, int code, const std::string& doing) {
  std::string message = doing + ": " + (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code));
  throw DbError(db != nullptr ? sqlite3_extended_errcode(db) : code, message);
}

void FoldFunction(sqlite3_context* context, int, sqlite3_value** arguments) {
  if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  // The text is fetched before its byte count, because fetching it may convert the value and
  // change its length.
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
  const std::string folded =
      FoldCase(std::string_view(text != nullptr ? text : "", static_cast<std::size_t>(sqlite3_value_bytes(arguments[0]))));
  // SQLITE_TRANSIENT makes SQLite copy the text, since `folded` is destroyed on return.
  sqlite3_result_text64(context, folded.data(), folded.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

}  // namespace

// The watched tables and their counts; the update hook counts the rows, and
// the authorizer turns off the truncate optimization for a watched table (a
// whole table emptied at once would pass the update hook by).
struct Database::WriteCounts {
  std::vector<std::pair<std::string, std::uint64_t>> tables;

  std::uint64_t* Count(const char* table) {
    if (table == nullptr) return nullptr;
    for (auto& [name, count] : tables) {
      if (EqualsNoCase(name, table)) return &count;
    }
    return nullptr;
  }

  static void Written(void* self, int, const char* database, const char* table, sqlite3_int64) {
    // A table of the same name in the temp or an attached database is not counted.
    if (database == nullptr || std::string_view(database) != "main") return;
    if (std::uint64_t* count = static_cast<WriteCounts*>(self)->Count(table)) ++*count;
  }

  static int Authorize(void* self, int action, const char* table, const char*, const char* database, const char*) {
    if (action != SQLITE_DELETE || database == nullptr || std::string_view(database) != "main") return SQLITE_OK;
    // For a DELETE, SQLITE_IGNORE does not block the statement: it still runs, but removes rows
    // one by one, so the hook sees them.
    return static_cast<WriteCounts*>(self)->Count(table) != nullptr ? SQLITE_IGNORE : SQLITE_OK;
  }
};

Database::Database(sqlite3* db, std::filesystem::path path) noexcept : db_(db), path_(std::move(path)) {}

Database::Database(Database&& other) noexcept
    : db_(other.db_), path_(std::move(other.path_)), write_counts_(std::move(other.write_counts_)) {
  // Leaves the moved-from object a null handle, which its destructor can pass to sqlite3_close_v2
  // as a no-op.
  other.db_ = nullptr;
}

Database Database::Open(const std::filesystem::path& path, OpenMode mode, std::chrono::milliseconds busy_timeout) {
  // SQLITE_OPEN_NOMUTEX drops the connection's own lock, so callers must keep it to one thread at
  // a time.
  int flags = SQLITE_OPEN_NOMUTEX;
  switch (mode) {
    case OpenMode::kReadOnly:
      flags |= SQLITE_OPEN_READONLY;
      break;
    case OpenMode::kReadWrite:
      flags |= SQLITE_OPEN_READWRITE;
      break;
    case OpenMode::kCreate:
      flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
      break;
  }
  if (path.empty()) throw DbError(SQLITE_CANTOPEN, "no database file given");

  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  // The handle is ours even when the open failed; the Database closes it.
  Database db(raw, path);
  if (rc != SQLITE_OK) Throw(raw, rc, "cannot open database " + path.string());
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, static_cast<int>(busy_timeout.count()));
  const std::string fold_name(kFoldFunction);
  // SQLITE_DETERMINISTIC promises equal output for equal input, so SQLite may evaluate a call with
  // constant arguments once instead of per row.
  sqlite3_create_function_v2(raw, fold_name.c_str(), 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, FoldFunction,
                             nullptr, nullptr, nullptr);

  // SQLite reads the file only when first asked: ask now, so that a file
  // that is not a database fails here, untouched.
  const int check = sqlite3_exec(raw, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  if (check != SQLITE_OK) Throw(raw, check, "cannot open database " + path.string());
  return db;
}

Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    // Closed before the counts are replaced, because this connection's hooks point at the old
    // ones.
    sqlite3_close_v2(db_);
    db_ = other.db_;
    path_ = std::move(other.path_);
    write_counts_ = std::move(other.write_counts_);
    other.db_ = nullptr;
  }
  return *this;
}

// Members are destroyed after this body, so the counts still exist during the close. If statements
// are not yet finalized, sqlite3_close_v2 defers the real closing until the last one is.
Database::~Database() { sqlite3_close_v2(db_); }

Statement Database::Prepare(std::string_view sql) {
  sqlite3_stmt* statement = nullptr;
  const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(statement);
    throw DbError::OfStatement(sqlite3_extended_errcode(db_), path_.string(), sqlite3_errmsg(db_));
  }
  return Statement(statement);
}

void Database::ExecuteScript(std::string_view sql) {
  // sqlite3_exec needs a null-terminated string, which a string_view does not guarantee.
  const std::string text(sql);
  char* error = nullptr;
  const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    const std::string message = error != nullptr ? error : sqlite3_errstr(rc);
    sqlite3_free(error);
    throw DbError::OfStatement(sqlite3_extended_errcode(db_), path_.string(), message);
  }
}

std::vector<std::string> Database::TableNames() {
  return Doing("read the list of tables", [&] {
    // The escape makes the underscore literal; unescaped, it would match any character and also
    // hide a table named, say, sqlites.
    Statement statement = Prepare(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid");
    std::vector<std::string> names;
    while (statement.Step()) names.push_back(statement.GetText(0));
    return names;
  });
}

bool Database::HasTable(std::string_view name) {
  for (const std::string& table : TableNames()) {
    if (EqualsNoCase(table, name)) return true;
  }
  return false;
}

std::vector<ColumnInfo> Database::Columns(std::string_view table) {
  return Doing("read the columns of table " + std::string(table), [&] {
    Statement statement = Prepare("SELECT name, type, pk FROM pragma_table_info(?) ORDER BY cid");
    statement.BindAll(table);
    std::vector<ColumnInfo> columns;
    // pk is 0 outside the primary key, else the column's place in it counted from 1, so a
    // composite key flags several columns.
    while (statement.Step())
      columns.push_back(ColumnInfo{statement.GetText(0), statement.GetText(1), statement.GetInt(2) != 0});
    return columns;
  });
}

std::int64_t Database::LastInsertRowId() const noexcept { return sqlite3_last_insert_rowid(db_); }

int Database::Changes() const noexcept { return sqlite3_changes(db_); }

void Database::CountWrites(std::string_view table) {
  if (!write_counts_) {
    write_counts_ = std::make_unique<WriteCounts>();
    sqlite3_update_hook(db_, &WriteCounts::Written, write_counts_.get());
    const int rc = sqlite3_set_authorizer(db_, &WriteCounts::Authorize, write_counts_.get());
    if (rc != SQLITE_OK) Throw(db_, rc, "cannot watch the writes to " + std::string(table));
  }
  // Asking again for a watched table, in whatever ASCII case, keeps its running count.
  if (write_counts_->Count(std::string(table).c_str()) == nullptr) write_counts_->tables.emplace_back(table, 0);
}

std::uint64_t Database::Writes(std::string_view table) const noexcept {
  if (!write_counts_) return 0;
  for (const auto& [name, count] : write_counts_->tables) {
    if (EqualsNoCase(name, table)) return count;
  }
  return 0;
}

// Inner quotes are doubled: a"b becomes "a""b".
std::string QuoteName(std::string_view name) {
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

}  // namespace kvo::db
