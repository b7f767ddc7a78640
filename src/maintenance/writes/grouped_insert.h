#pragma once

// Rows of one INSERT, written several to a statement ("VALUES (...), (...)"):
// SQLite does its work per statement (the table's AUTOINCREMENT counter among
// it) once per group instead of once per row. Rows wait in memory until a
// group is full, or until the phase's transaction commits (the
// BatchedTransaction writes them first); they get the IDs, in the order, that
// one INSERT per row would give them. Single-threaded.

#include <map>
#include <string>
#include <vector>

#include "platform/db/statement.h"
#include "platform/db/value.h"

namespace kvo::db {
class Database;
}

namespace kvo::maintenance {

class BatchedTransaction;

class GroupedInsert {
 public:
  // `head`: "INSERT INTO Table (A, B, C) VALUES "; `row`: the values of one
  // row, "(?, ?, 0)"; `parameters`: the "?" in `row`. Throws DbError.
  GroupedInsert(db::Database& db, BatchedTransaction& batch, std::string head, std::string row, int parameters);
  ~GroupedInsert();
  GroupedInsert(const GroupedInsert&) = delete;
  GroupedInsert& operator=(const GroupedInsert&) = delete;

  // A row (after batch.Write()); written when its group is full. Throws DbError.
  template <class... Args>
  void Add(const Args&... args) {
    static_assert(sizeof...(Args) > 0);
    (values_.emplace_back(args), ...);
    CheckRow(static_cast<int>(sizeof...(Args)));
  }
  // Writes the rows waiting. Throws DbError.
  void Flush();

 private:
  static constexpr int kRowsPerStatement = 64;

  void CheckRow(int count);
  db::Statement& StatementFor(int rows);

  db::Database& db_;
  BatchedTransaction& batch_;
  std::string head_;
  std::string row_;
  int parameters_;
  std::vector<db::Value> values_;
  std::map<int, db::Statement> statements_;  // by rows
};

}  // namespace kvo::maintenance
