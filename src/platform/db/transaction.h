#pragma once

namespace kvo::db {

class Database;

// A transaction that is rolled back unless Commit is called before it ends.
// Not nested: one at a time per connection.
class Transaction {
 public:
  // Begins (BEGIN IMMEDIATE: takes the write lock now, waiting up to the
  // connection's busy time-out). Throws DbError.
  explicit Transaction(Database& db);
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  // Rolls back when not committed; never throws.
  ~Transaction();

  // Throws DbError; the transaction is then rolled back by the destructor.
  void Commit();

 private:
  Database& db_;
  bool open_ = true;
};

}  // namespace kvo::db
