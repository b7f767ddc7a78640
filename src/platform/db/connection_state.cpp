/*
 * Reads the transaction state from SQLite's autocommit flag, which is off between BEGIN and its
 * COMMIT or ROLLBACK, and builds change stamps from two queries.
 */
#include "platform/db/connection_state.h"

#include <sqlite3.h>

#include "platform/db/database.h"

namespace kvo::db {

bool InTransaction(const Database& db) noexcept {
  return db.Handle() != nullptr && sqlite3_get_autocommit(db.Handle()) == 0;
}

ChangeStamp ChangeStamp::Of(Database& db) {
  ChangeStamp stamp;
  stamp.changes = db.ExecuteScalar("SELECT total_changes()").value_or(Value(0)).AsInt();
  stamp.version = db.ExecuteScalar("PRAGMA data_version").value_or(Value(0)).AsInt();
  return stamp;
}

}  // namespace kvo::db
