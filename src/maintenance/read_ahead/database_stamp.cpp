/*
 * Reads SQLite's change count and data version through one connection into a comparable stamp, a
 * missing result counting as 0.
 */
#include "maintenance/read_ahead/database_stamp.h"

#include "platform/db/database.h"

namespace kvo::maintenance {

DatabaseStamp DatabaseStamp::Of(db::Database& db) {
  DatabaseStamp stamp;
  stamp.changes = db.ExecuteScalar("SELECT total_changes()").value_or(db::Value(0)).AsInt();
  stamp.version = db.ExecuteScalar("PRAGMA data_version").value_or(db::Value(0)).AsInt();
  return stamp;
}

}  // namespace kvo::maintenance
