#pragma once

// The marks of the reconcile run: the duplicate removal sets the track count
// of every own album and the track number of every own track to 0, and the
// folder reconciliation sets again what it finds and deletes what is still 0.
// The values the marks replaced are kept aside here, so that a run that ends
// before the sweep (Abort, a library root that is not a folder, a walk that
// could not read every folder, an error) puts them back instead of leaving
// the zeros in the database. Single-threaded.

#include <cstdint>
#include <utility>
#include <vector>

namespace kvo::db {
class Database;
}

namespace kvo::maintenance {

class Logger;

class ReconcileMarks {
 public:
  // Reads the own album counts and own track numbers that the marks are about
  // to replace. Throws DbError.
  void KeepAside(db::Database& db);

  // The sweep has run: the kept values are no longer needed.
  void Swept() noexcept;

  // True while kept values wait to be put back or dropped.
  bool Pending() const noexcept { return pending_; }

  // Puts the kept values back where the mark (0) still stands, in one
  // transaction, with one log line; nothing when no values are pending.
  // Failures are logged. Never throws.
  void PutBack(Logger& log, db::Database& db) noexcept;

 private:
  bool pending_ = false;
  std::vector<std::pair<std::int64_t, std::int64_t>> album_tracks_;  // Albums ID, Tracks
  std::vector<std::pair<std::int64_t, std::int64_t>> track_numbers_;  // Tracks ID, Track
};

}  // namespace kvo::maintenance
