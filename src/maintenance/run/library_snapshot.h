#pragma once

// The library's albums and tracks as a run finds them at its start and at its
// end, compared row by row (the tables' IDs are never used twice): what the
// run added, removed and renamed, for its summary, and the names of the
// albums and tracks it removed, whichever step removed them.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "maintenance/read_ahead/library_rows.h"

namespace kvo::db {
class Database;
}

namespace kvo::maintenance {

struct RunSummary;

class LibrarySnapshot {
 public:
  // Every album (its title and artist) and track (its title and sound
  // file), as the library's rows hold them; the rows read are kept, not
  // copied. Throws DbError.
  static LibrarySnapshot Of(LibraryRows& library, db::Database& db);

  // Counts the rows the library's rows hold now and this snapshot lacks
  // (added), this one has and they lack (removed), and those whose names
  // changed (renamed). Returns a line naming each track removed (its title,
  // artist, album and sound file) and each album removed (its title and
  // artist), tracks first, each in ID order. Throws DbError.
  std::vector<std::string> CompareWith(LibraryRows& library, db::Database& db, RunSummary& summary) const;

 private:
  struct Row {
    std::uint64_t names = 0;  // a hash of the row's names
    std::size_t index = 0;    // its place in the rows read
  };
  std::unordered_map<std::int64_t, Row> albums_;
  std::unordered_map<std::int64_t, Row> tracks_;
  std::shared_ptr<const std::vector<AlbumRow>> album_rows_;
  std::shared_ptr<const std::vector<TrackRow>> track_rows_;
  // The readings of the rows this snapshot was taken of.
  std::pair<std::uint64_t, std::uint64_t> readings_;
};

}  // namespace kvo::maintenance
