#pragma once

// The library's albums and tracks as a run reads them at its start and at its
// end, compared row by row (the tables' IDs are never used twice): what the
// run added, removed and renamed, for its summary.

#include <cstdint>
#include <unordered_map>

namespace kvo::db {
class Database;
}

namespace kvo::maintenance {

struct RunSummary;

class LibrarySnapshot {
 public:
  // Reads every album (its title and artist) and track (its title and sound
  // file). Throws DbError.
  static LibrarySnapshot Read(db::Database& db);

  // The rows `after` has and this one lacks (added), this one has and `after`
  // lacks (removed), and those whose names changed (renamed).
  void CompareWith(const LibrarySnapshot& after, RunSummary& summary) const;

 private:
  // By ID: a hash of the row's names.
  std::unordered_map<std::int64_t, std::uint64_t> albums_;
  std::unordered_map<std::int64_t, std::uint64_t> tracks_;
};

}  // namespace kvo::maintenance
