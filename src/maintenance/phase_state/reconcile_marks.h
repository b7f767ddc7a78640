#pragma once

// The marks of the reconcile run: the duplicate removal marks the track count
// of every own album and the track number of every own track, so that the
// later phases see them as 0; the folder reconciliation sets again what it
// finds and sweeps what is still 0. The marks are kept here, not written into
// the database: a phase that sets a value writes it only when it differs from
// the stored one, and a run that ends before the sweep (Abort, a library root
// that is not a folder, a walk that could not read every folder, an error, a
// crash) leaves the stored values as they were. The albums that the walk did
// reach by then count the tracks they keep (a file gone or unreadable keeps
// its track without the sweep, a file added has one), not their files.
// Single-threaded.

#include <cstdint>
#include <vector>

namespace kvo::db {
class Database;
}

namespace kvo::maintenance {

class Logger;
class LibraryRows;

class ReconcileMarks {
 public:
  // Marks every own album (Player 1001), as the library's rows hold them.
  // Throws DbError.
  void MarkAlbums(LibraryRows& library, db::Database& db);
  // Marks every track of an own album; gives those of them without a sound
  // file (null or empty), in ID order. Throws DbError (nothing marked then).
  std::vector<std::int64_t> MarkTracks(LibraryRows& library, db::Database& db);

  // True while marks wait to be swept or dropped.
  bool Pending() const noexcept { return pending_; }

  // True while the album's count, or the track's number, is marked: the
  // phases see it as 0.
  bool AlbumMarked(std::int64_t id) const { return albums_.Marked(id); }
  bool TrackMarked(std::int64_t id) const { return tracks_.Marked(id); }

  // A phase set the value again (written when it differed from the stored one).
  void AlbumSet(std::int64_t id) { albums_.Unmark(id); }
  // The walk reached the album (its count may be written, tracks added to it).
  void AlbumReached(std::int64_t id) { albums_reached_.push_back(id); }
  void TrackSet(std::int64_t id) { tracks_.Unmark(id); }

  // The rows still marked, in ID order.
  std::vector<std::int64_t> MarkedAlbums() const { return albums_.StillMarked(); }
  std::vector<std::int64_t> MarkedTracks() const { return tracks_.StillMarked(); }

  // The sweep has run: the marks are gone.
  void Swept() noexcept;

  // Drops the marks of a run that ends before the sweep, with one log line
  // (the stored values are as they were), and sets the count of each album
  // reached meanwhile to the number of its tracks; nothing when no marks are
  // pending. A failing write is logged ("RefreshDatabase").
  void PutBack(Logger& log, db::Database& db);

 private:
  // The rows of one table that were marked, by ID, and whether each still is.
  class MarkedRows {
   public:
    void Clear() noexcept;
    // IDs come in ascending order (as the tables are read).
    void Mark(std::int64_t id);
    bool Marked(std::int64_t id) const;
    void Unmark(std::int64_t id);
    std::vector<std::int64_t> StillMarked() const;

   private:
    std::vector<std::int64_t> ids_;  // ascending
    std::vector<bool> marked_;
  };

  bool pending_ = false;
  std::vector<std::int64_t> albums_reached_;  // Albums ID
  MarkedRows albums_;                         // Albums ID
  MarkedRows tracks_;                         // Tracks ID
};

}  // namespace kvo::maintenance
