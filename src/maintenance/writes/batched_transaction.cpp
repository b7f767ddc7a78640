/*
 * Opens a transaction lazily at the first write and closes it by write count or age, checked only
 * when a unit ends.
 */
#include "maintenance/writes/batched_transaction.h"

#include "platform/db/database.h"

namespace kvo::maintenance {

void BatchedTransaction::Write() {
  if (!open_) {
    open_.emplace(db_);
    writes_ = 0;
    opened_ = std::chrono::steady_clock::now();
  }
  ++writes_;
}

void BatchedTransaction::UnitDone() {
  if (open_ && (writes_ >= kWritesPerCommit || std::chrono::steady_clock::now() - opened_ >= kLongestOpen)) Commit();
}

void BatchedTransaction::Commit() {
  if (!open_) return;
  try {
    // Runs inside the open transaction, so rows it writes join this commit or its rollback.
    if (before_commit_) before_commit_();
    open_->Commit();
  } catch (...) {
    open_.reset();  // rolled back
    throw;
  }
  open_.reset();
  if (after_commit_) after_commit_();
}

}  // namespace kvo::maintenance
