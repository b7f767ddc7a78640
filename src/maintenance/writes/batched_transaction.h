#pragma once

// The write transactions of a long maintenance phase. Work is grouped into
// units (one album, one file) that must reach the database whole; the phase
// calls UnitDone() after each, and the open transaction is committed there
// once it holds enough work or has stayed open long enough. An abort or a
// crash therefore leaves only whole units in the database, without paying
// for one commit per unit. Single-threaded.

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

#include "platform/db/transaction.h"

namespace kvo::db {
class Database;
}

namespace kvo::maintenance {

class BatchedTransaction {
 public:
  explicit BatchedTransaction(db::Database& db) : db_(db) {}
  // Rolls back a unit that was not finished; never throws.
  ~BatchedTransaction() = default;

  // Before a write: opens a transaction when none is open. Throws DbError.
  void Write();
  // After a whole unit: commits when the transaction is big or old enough. Throws DbError.
  void UnitDone();
  // Commits what is open (at the end of the phase, or before it stops). Throws DbError.
  void Commit();
  // Writes that wait in memory (a GroupedInsert) are made by `write` before each commit (null: none).
  void BeforeCommit(std::function<void()> write) { before_commit_ = std::move(write); }
  // `done` is told after each commit (null: none is told): what the commit made durable.
  void AfterCommit(std::function<void()> done) { after_commit_ = std::move(done); }

 private:
  // A commit costs a few syncs of the disk: one at most every 2 s, or every
  // 50,000 writes, whose pages stay well within the run's 64 MiB page cache.
  static constexpr int kWritesPerCommit = 50000;
  static constexpr std::chrono::milliseconds kLongestOpen{2000};

  db::Database& db_;
  std::optional<db::Transaction> open_;
  int writes_ = 0;
  std::chrono::steady_clock::time_point opened_;
  std::function<void()> before_commit_;
  std::function<void()> after_commit_;
};

}  // namespace kvo::maintenance
