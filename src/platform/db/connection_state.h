#pragma once

// What a connection can tell about its database file, for code that reads the
// file ahead on a connection of its own: whether a transaction is open (rows
// written in it are not seen by other connections yet), and a stamp of the
// file's rows: two equal stamps taken on one connection mean no row of the
// file changed in between, through that connection or another.

#include <cstdint>

namespace kvo::db {

class Database;

// True while `db` has a transaction open.
bool InTransaction(const Database& db) noexcept;

struct ChangeStamp {
  std::int64_t changes = 0;  // rows changed through the connection
  std::int64_t version = 0;  // commits of other connections
  bool operator==(const ChangeStamp&) const = default;

  // Throws DbError.
  static ChangeStamp Of(Database& db);
};

}  // namespace kvo::db
