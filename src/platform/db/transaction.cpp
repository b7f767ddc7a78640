/*
 * Ties a write transaction to the lifetime of an object.
 */
#include "platform/db/transaction.h"

#include <sqlite3.h>

#include "platform/db/connection_state.h"
#include "platform/db/database.h"

namespace kvo::db {

Transaction::Transaction(Database& db) : db_(db) { db_.ExecuteScript("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
  // SQLite ends a transaction by itself after some errors, leaving nothing to roll back.
  if (open_ && InTransaction(db_))
    sqlite3_exec(db_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::Commit() {
  db_.ExecuteScript("COMMIT");
  // Reached only when COMMIT succeeded; if it throws, the destructor still rolls back.
  open_ = false;
}

}  // namespace kvo::db
