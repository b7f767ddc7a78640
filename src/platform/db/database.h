#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/statement.h"
#include "platform/db/value.h"

struct sqlite3;

namespace kvo::db {

enum class OpenMode {
  kReadOnly,   // an existing file, for reading only
  kReadWrite,  // an existing file; a missing one is an error
  kCreate,     // an existing file, or a new empty one
};

// One column of a table as the file declares it.
struct ColumnInfo {
  std::string name;
  std::string declared_type;  // as written at creation, e.g. "VARCHAR(255) COLLATE NOCASE" gives "VARCHAR(255)"
  bool primary_key = false;
};

// A connection to one SQLite file. Move-only; closed when destroyed. A
// connection is used by one thread at a time (each program uses it on its
// one thread). Every call that fails throws DbError.
class Database {
 public:
  static constexpr std::chrono::milliseconds kDefaultBusyTimeout{5000};

  // Opens the file and checks that it is a database: a file that is not one
  // throws DbError with code SQLITE_NOTADB and is left as it was. A missing
  // file throws (SQLITE_CANTOPEN) unless `mode` is kCreate. While another
  // program holds the file locked, calls wait up to `busy_timeout`.
  static Database Open(const std::filesystem::path& path, OpenMode mode = OpenMode::kReadWrite,
                       std::chrono::milliseconds busy_timeout = kDefaultBusyTimeout);

  Database(Database&& other) noexcept;
  Database& operator=(Database&& other) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  // Prepares one statement. Throws DbError.
  Statement Prepare(std::string_view sql);

  // Runs one statement with its parameters bound in order, to its end.
  template <class... Args>
  void ExecuteCommand(std::string_view sql, const Args&... args) {
    Statement statement = Prepare(sql);
    statement.BindAll(args...);
    statement.Execute();
  }

  // The first column of the first row, or nothing when there is no row.
  template <class... Args>
  std::optional<Value> ExecuteScalar(std::string_view sql, const Args&... args) {
    Statement statement = Prepare(sql);
    statement.BindAll(args...);
    if (!statement.Step()) return std::nullopt;
    return statement.GetValue(0);
  }

  // Runs SQL text of one or more statements that take no parameters (schema
  // text written in the code, never text that holds outside values).
  void ExecuteScript(std::string_view sql);

  // The tables of the file (not SQLite's own), in creation order.
  std::vector<std::string> TableNames();
  // True when a table of that name exists, compared without ASCII case.
  bool HasTable(std::string_view name);
  // The columns of a table in their order; empty when there is no such table.
  std::vector<ColumnInfo> Columns(std::string_view table);

  std::int64_t LastInsertRowId() const noexcept;
  // Rows changed by the last INSERT, UPDATE or DELETE.
  int Changes() const noexcept;

  // From now on, counts the rows this connection writes to the table
  // (inserted, updated or deleted, a whole table emptied included), for code
  // that keeps a table's rows in memory: equal counts mean this connection
  // wrote no row of it in between. Another connection's commits show in
  // ChangeStamp's version.
  void CountWrites(std::string_view table);
  // The rows written to the table since CountWrites; 0 for a table not counted.
  std::uint64_t Writes(std::string_view table) const noexcept;

  const std::filesystem::path& Path() const noexcept { return path_; }
  sqlite3* Handle() const noexcept { return db_; }

 private:
  struct WriteCounts;

  Database(sqlite3* db, std::filesystem::path path) noexcept;

  sqlite3* db_ = nullptr;
  std::filesystem::path path_;
  // CountWrites's counts; the connection's hooks point at them.
  std::unique_ptr<WriteCounts> write_counts_;
};

// Quotes a name of a table or column for SQL text ("Group" is a keyword).
// Only for names the code itself chooses.
std::string QuoteName(std::string_view name);

}  // namespace kvo::db
