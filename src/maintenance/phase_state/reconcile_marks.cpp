/*
 * Remembers by row ID which own albums and tracks count as 0 during a run, without touching the
 * database. MarkAlbums and MarkTracks fill the two lists, and later phases clear single marks as
 * they set values. The run then ends in Swept, or in PutBack, which drops the marks and recounts
 * the albums reached, the one write made here.
 */
#include "maintenance/phase_state/reconcile_marks.h"

#include <algorithm>

#include "maintenance/names/cdjid_key.h"
#include "maintenance/read_ahead/library_rows.h"
#include "maintenance/window/logger.h"
#include "platform/db/database.h"
#include "platform/db/transaction.h"

namespace kvo::maintenance {
void ReconcileMarks::MarkedRows::Clear() noexcept {
  ids_.clear();
  marked_.clear();
}

void ReconcileMarks::MarkedRows::Mark(std::int64_t id) {
  // IDs in ascending order are simply appended; one out of order is inserted below, at the same
  // index in both vectors, because ids_ and marked_ are matched by position.
  if (ids_.empty() || ids_.back() < id) {
    ids_.push_back(id);
    marked_.push_back(true);
    return;
  }
  const auto at = std::lower_bound(ids_.begin(), ids_.end(), id);
  const auto index = at - ids_.begin();
  if (at != ids_.end() && *at == id) {
    marked_[static_cast<std::size_t>(index)] = true;
    return;
  }
  ids_.insert(at, id);
  marked_.insert(marked_.begin() + index, true);
}

bool ReconcileMarks::MarkedRows::Marked(std::int64_t id) const {
  const auto at = std::lower_bound(ids_.begin(), ids_.end(), id);
  return at != ids_.end() && *at == id && marked_[static_cast<std::size_t>(at - ids_.begin())];
}

void ReconcileMarks::MarkedRows::Unmark(std::int64_t id) {
  const auto at = std::lower_bound(ids_.begin(), ids_.end(), id);
  // The ID stays in the list and only its flag is cleared, so nothing shifts. An ID that was never
  // marked is ignored.
  if (at != ids_.end() && *at == id) marked_[static_cast<std::size_t>(at - ids_.begin())] = false;
}

std::vector<std::int64_t> ReconcileMarks::MarkedRows::StillMarked() const {
  std::vector<std::int64_t> marked;
  for (std::size_t i = 0; i < ids_.size(); ++i) {
    if (marked_[i]) marked.push_back(ids_[i]);
  }
  return marked;
}

void ReconcileMarks::MarkAlbums(LibraryRows& library, db::Database& db) {
  // Set before the rows are read, so that PutBack still acts when the reading throws.
  pending_ = true;
  albums_.Clear();
  for (const AlbumRow& album : library.Albums(db)) {
    if (album.own) albums_.Mark(album.id);
  }
}

std::vector<std::int64_t> ReconcileMarks::MarkTracks(LibraryRows& library, db::Database& db) {
  pending_ = true;
  tracks_.Clear();
  // The tracks whose CDJID an own album holds, matched here as the rows are read.
  CdjidLookup<bool> own;
  for (const AlbumRow& album : library.Albums(db)) {
    if (album.own && album.cdjid) own.Add(*album.cdjid, album.cdjid_blob) = true;
  }
  std::vector<std::int64_t> without_sound_file;
  for (const TrackRow& track : library.Tracks(db)) {
    // A track without a CDJID belongs to no album. The bool in the look-up carries nothing:
    // finding an entry at all is what counts.
    if (!track.cdjid || own.Find(*track.cdjid, track.cdjid_blob) == nullptr) continue;
    tracks_.Mark(track.id);
    if (track.no_sound_file) without_sound_file.push_back(track.id);
  }
  return without_sound_file;
}

void ReconcileMarks::Swept() noexcept {
  pending_ = false;
  albums_.Clear();
  tracks_.Clear();
  albums_reached_.clear();
}

void ReconcileMarks::PutBack(Logger& log, db::Database& db) {
  if (!pending_) return;
  // Taken out before Swept, which empties albums_reached_.
  const std::vector<std::int64_t> reached = std::move(albums_reached_);
  Swept();
  log.LogNote("kvoMusic",
              "Reconcile ended before the folder tracks were swept: own album track counts and track numbers "
              "are put back as they were");
  if (reached.empty()) return;
  ErrorTrap trap(log, "RefreshDatabase");
  trap.Line(60, [&] {
    db::Transaction transaction(db);
    db::Statement recount = db.Prepare(
        "UPDATE Albums SET Tracks = (SELECT COUNT(*) FROM Tracks WHERE Tracks.CDJID = Albums.CDJID) WHERE ID = ?");
    for (const std::int64_t id : reached) {
      // One prepared statement serves all the albums, so it is reset before each new ID is bound.
      // An album reached twice is recounted to the same number, and one without tracks gets 0.
      recount.Reset();
      recount.BindAll(id);
      recount.Execute();
    }
    transaction.Commit();
  });
}

}  // namespace kvo::maintenance
