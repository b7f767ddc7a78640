#pragma once

// The library's albums and tracks as a run finds them at its start and at its
// end, compared row by row (the tables' IDs are never used twice): what the
// run added, removed and renamed, for its summary.

#include <cstdint>
#include <unordered_map>
#include <utility>

#include "maintenance/read_ahead/library_rows.h"

namespace kvo::db {
class Database;
}

namespace kvo::maintenance {

struct RunSummary;

class LibrarySnapshot {
 public:
  // Every album (its title and artist) and track (its title and sound
  // file), as the library's rows hold them. Throws DbError.
  static LibrarySnapshot Of(LibraryRows& library, db::Database& db);

  // The rows the library's rows hold now and this snapshot lacks (added),
  // this one has and they lack (removed), and those whose names changed
  // (renamed). Throws DbError.
  void CompareWith(LibraryRows& library, db::Database& db, RunSummary& summary) const;

 private:
  // By ID: a hash of the row's names.
  std::unordered_map<std::int64_t, std::uint64_t> albums_;
  std::unordered_map<std::int64_t, std::uint64_t> tracks_;
  // The readings of the rows this snapshot was taken of.
  std::pair<std::uint64_t, std::uint64_t> readings_;
};

}  // namespace kvo::maintenance
