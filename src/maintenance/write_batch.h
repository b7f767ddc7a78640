#pragma once

// A pass of many small writes in one transaction, so that a pass over a large
// table does not wait for the disk once per row. Beginning and committing are
// statements of the pass's own error trap: when the transaction cannot begin,
// the failure is logged and the writes save one by one.

#include <optional>

#include "maintenance/logger.h"
#include "platform/db/transaction.h"

namespace kvo::maintenance {

class WriteBatch {
 public:
  WriteBatch(ErrorTrap& trap, db::Database& db, int line) : trap_(trap) {
    trap_.Line(line, [&] { transaction_.emplace(db); });
  }
  WriteBatch(const WriteBatch&) = delete;
  WriteBatch& operator=(const WriteBatch&) = delete;

  // Saves the writes made so far; without a call, they are rolled back.
  void Commit(int line) {
    trap_.Line(line, [&] {
      if (transaction_) transaction_->Commit();
    });
  }

 private:
  ErrorTrap& trap_;
  std::optional<db::Transaction> transaction_;
};

}  // namespace kvo::maintenance
