/*
 * A connection counts as inside a transaction whenever SQLite's autocommit mode is off.
 */
#include "maintenance/read_ahead/read_ahead_connection.h"

#include <sqlite3.h>

namespace kvo::maintenance {

bool TransactionOpen(db::Database& db) { return sqlite3_get_autocommit(db.Handle()) == 0; }

}  // namespace kvo::maintenance
