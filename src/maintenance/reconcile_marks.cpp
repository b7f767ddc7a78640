/*
 * Gathers the IDs of the albums with Player 1001 and of the tracks whose CDJID belongs to such an
 * album, and hands each set out as a list. A marking call raises the pending flag; Swept lowers it
 * and empties both sets, so PutBack after a sweep returns at once.
 */
#include "maintenance/reconcile_marks.h"

#include <algorithm>

#include "maintenance/logger.h"
#include "platform/db/database.h"

namespace kvo::maintenance {
namespace {

// A hash set has no dependable order; sorting gives the same list for the same IDs.
std::vector<std::int64_t> Sorted(const std::unordered_set<std::int64_t>& ids) {
  std::vector<std::int64_t> sorted(ids.begin(), ids.end());
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

}  // namespace

void ReconcileMarks::MarkAlbums(db::Database& db) {
  // Raised before the query, so the flag stands even if reading the rows throws halfway.
  pending_ = true;
  albums_.clear();
  db::Statement albums = db.Prepare("SELECT ID FROM Albums WHERE Player = 1001");
  while (albums.Step()) albums_.insert(albums.GetInt(0));
}

void ReconcileMarks::MarkTracks(db::Database& db) {
  pending_ = true;
  tracks_.clear();
  db::Statement tracks =
      db.Prepare("SELECT ID FROM Tracks WHERE CDJID IN (SELECT CDJID FROM Albums WHERE Player = 1001)");
  while (tracks.Step()) tracks_.insert(tracks.GetInt(0));
}

std::vector<std::int64_t> ReconcileMarks::MarkedAlbums() const { return Sorted(albums_); }

std::vector<std::int64_t> ReconcileMarks::MarkedTracks() const { return Sorted(tracks_); }

void ReconcileMarks::Swept() noexcept {
  pending_ = false;
  albums_.clear();
  tracks_.clear();
}

void ReconcileMarks::PutBack(Logger& log) {
  if (!pending_) return;
  Swept();
  log.LogMessage("kvoMusic",
                 "Reconcile ended before the folder tracks were swept: own album track counts and track numbers "
                 "are put back as they were");
}

}  // namespace kvo::maintenance
