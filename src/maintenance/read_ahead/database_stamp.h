#pragma once

// Whether any row of a database file changed between two moments: the rows
// changed through the connection and the commits made by other connections.
// Two equal stamps taken on one connection mean no row changed in between.

#include <cstdint>

namespace kvo::db {
class Database;
}

namespace kvo::maintenance {

struct DatabaseStamp {
  std::int64_t changes = 0;  // rows changed through the connection
  std::int64_t version = 0;  // commits of other connections
  bool operator==(const DatabaseStamp&) const = default;

  // Throws DbError.
  static DatabaseStamp Of(db::Database& db);
};

}  // namespace kvo::maintenance
