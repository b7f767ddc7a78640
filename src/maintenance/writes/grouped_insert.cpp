/*
 * Buffers the values of waiting rows in one flat vector and binds them to multi-row INSERT
 * statements, cached by row count. Add appends a row and CheckRow flushes a full group; the hook
 * set on the batch flushes a partial group before a commit.
 */
#include "maintenance/writes/grouped_insert.h"

#include <stdexcept>
#include <utility>

#include "maintenance/writes/batched_transaction.h"
#include "platform/db/database.h"

namespace kvo::maintenance {

GroupedInsert::GroupedInsert(db::Database& db, BatchedTransaction& batch, std::string head, std::string row,
                             int parameters)
    : db_(db), batch_(batch), head_(std::move(head)), row_(std::move(row)), parameters_(parameters) {
  // Prepares the full-group statement now, so that bad SQL throws before the hook capturing `this`
  // is registered.
  StatementFor(kRowsPerStatement);
  batch_.BeforeCommit([this] { Flush(); });
}

// Rows still waiting are not written here, so commit the batch first.
GroupedInsert::~GroupedInsert() { batch_.BeforeCommit(nullptr); }

void GroupedInsert::CheckRow(int count) {
  if (count != parameters_) {
    // Takes the mismatched row back out, so the rows before it stay aligned.
    values_.resize(values_.size() - static_cast<std::size_t>(count));
    throw std::logic_error("GroupedInsert: a row of " + std::to_string(count) + " values for " +
                           std::to_string(parameters_) + " parameters");
  }
  if (values_.size() >= static_cast<std::size_t>(kRowsPerStatement * parameters_)) Flush();
}

db::Statement& GroupedInsert::StatementFor(int rows) {
  auto found = statements_.find(rows);
  if (found == statements_.end()) {
    std::string sql = head_;
    for (int n = 0; n < rows; ++n) {
      if (n > 0) sql += ", ";
      sql += row_;
    }
    found = statements_.emplace(rows, db_.Prepare(sql)).first;
  }
  return found->second;
}

void GroupedInsert::Flush() {
  if (values_.empty()) return;
  // The rows go whether their statement succeeds or not; the buffer keeps its room for the next group.
  struct Emptied {
    std::vector<db::Value>& values;
    ~Emptied() { values.clear(); }
  } emptied{values_};
  // For example, 30 values at 3 parameters a row select the 10-row statement.
  db::Statement& statement = StatementFor(static_cast<int>(values_.size()) / parameters_);
  statement.Reset();
  int index = 0;
  for (const db::Value& value : values_) statement.BindInPlace(++index, value);
  statement.Execute();
  statement.Reset();  // before the values go
}

}  // namespace kvo::maintenance
