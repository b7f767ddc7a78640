#include "maintenance/reconcile_marks.h"

#include "maintenance/logger.h"
#include "platform/db/database.h"
#include "platform/db/transaction.h"

namespace kvo::maintenance {
namespace {

constexpr const char* kOwnAlbumCounts = "SELECT ID, Tracks FROM Albums WHERE Player = 1001 AND Tracks IS NOT NULL";
constexpr const char* kOwnTrackNumbers =
    "SELECT Tracks.ID, Tracks.Track FROM Tracks WHERE Tracks.Track IS NOT NULL AND Tracks.CDJID IN "
    "(SELECT CDJID FROM Albums WHERE Player = 1001)";

std::vector<std::pair<std::int64_t, std::int64_t>> ReadPairs(db::Database& db, const char* sql) {
  std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
  db::Statement query = db.Prepare(sql);
  while (query.Step()) {
    if (query.GetInt(1) != 0) pairs.emplace_back(query.GetInt(0), query.GetInt(1));
  }
  return pairs;
}

void PutBackPairs(db::Database& db, const char* sql, const std::vector<std::pair<std::int64_t, std::int64_t>>& pairs) {
  db::Statement update = db.Prepare(sql);
  for (const auto& [id, value] : pairs) {
    update.Reset();
    update.BindAll(value, id);
    update.Execute();
  }
}

}  // namespace

void ReconcileMarks::KeepAside(db::Database& db) {
  album_tracks_ = ReadPairs(db, kOwnAlbumCounts);
  track_numbers_ = ReadPairs(db, kOwnTrackNumbers);
  pending_ = true;
}

void ReconcileMarks::Swept() noexcept {
  pending_ = false;
  album_tracks_.clear();
  track_numbers_.clear();
}

void ReconcileMarks::PutBack(Logger& log, db::Database& db) noexcept {
  if (!pending_) return;
  try {
    db::Transaction transaction(db);
    PutBackPairs(db, "UPDATE Albums SET Tracks = ? WHERE ID = ? AND Tracks = 0 AND Player = 1001", album_tracks_);
    PutBackPairs(db, "UPDATE Tracks SET Track = ? WHERE ID = ? AND Track = 0", track_numbers_);
    transaction.Commit();
    log.LogMessage("kvoMusic",
                   "Reconcile ended before the folder tracks were swept: own album track counts and track numbers "
                   "are put back as they were");
  } catch (const std::exception& error) {
    log.LogMessage("kvoMusic", "Reconcile marks not put back:", PendingError{10, error.what()});
  }
  Swept();
}

}  // namespace kvo::maintenance
