#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/db/value.h"

struct sqlite3_stmt;

namespace kvo::db {

// A prepared statement. Values reach it only as bound parameters ("?"),
// never as SQL text. Move-only; finalized when destroyed. Used on the thread
// of the Database that prepared it, and not after that Database is gone.
class Statement {
 public:
  // Takes ownership of a statement prepared by Database::Prepare.
  explicit Statement(sqlite3_stmt* statement) noexcept : statement_(statement) {}
  Statement(Statement&& other) noexcept : statement_(other.statement_) { other.statement_ = nullptr; }
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Binds parameter `index` (1-based). Throws DbError.
  void Bind(int index, const Value& value);
  // As Bind, without a copy of a text: the value must stay where it is,
  // unchanged, until the statement has run and been reset.
  void BindInPlace(int index, const Value& value);

  // Binds every parameter in order, from 1. The count must equal the
  // statement's parameter count. Throws DbError.
  template <class... Args>
  Statement& BindAll(const Args&... args) {
    CheckParameterCount(sizeof...(Args));
    int index = 0;
    (Bind(++index, Value(args)), ...);
    return *this;
  }

  // Runs to the next row: true when a row is ready, false when done. Throws DbError.
  bool Step();
  // Runs a statement that returns no rows, to its end. Throws DbError.
  void Execute();
  // Back to the start, bindings cleared, ready to run again.
  void Reset() noexcept;

  // --- The current row (after Step returned true).
  int ColumnCount() const noexcept;
  std::string ColumnName(int column) const;
  // The declared type of a table column ("VARCHAR(255)"), empty for expressions.
  std::string ColumnDeclaredType(int column) const;
  // The index of a column by name, without regard to ASCII case. Throws DbError
  // when the statement has no such column.
  int ColumnIndex(std::string_view name) const;

  bool IsNull(int column) const noexcept;
  std::int64_t GetInt(int column) const noexcept;
  double GetDouble(int column) const noexcept;
  // The column as text (a number as SQLite writes it; null as empty text).
  std::string GetText(int column) const;
  // GetText without the copy: the text stays valid until the statement moves
  // to another row or is reset.
  std::string_view GetTextView(int column) const;
  // The column with its stored kind (blobs come back as text).
  Value GetValue(int column) const;

  bool IsNull(std::string_view name) const { return IsNull(ColumnIndex(name)); }
  std::int64_t GetInt(std::string_view name) const { return GetInt(ColumnIndex(name)); }
  double GetDouble(std::string_view name) const { return GetDouble(ColumnIndex(name)); }
  std::string GetText(std::string_view name) const { return GetText(ColumnIndex(name)); }
  Value GetValue(std::string_view name) const { return GetValue(ColumnIndex(name)); }

  sqlite3_stmt* Handle() const noexcept { return statement_; }

 private:
  void CheckParameterCount(int count) const;
  void Bind(int index, const Value& value, bool copy_text);
  [[noreturn]] void Fail(int code, std::string_view doing) const;

  sqlite3_stmt* statement_ = nullptr;
};

}  // namespace kvo::db
