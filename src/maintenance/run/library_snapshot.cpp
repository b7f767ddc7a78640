/*
 * Indexes the album and track rows by ID, with a hash of two text columns in place of the texts,
 * so that two snapshots compare without touching the rows. Of builds both maps over row lists it
 * shares with the library. CompareWith builds a second snapshot, lets Compare count the
 * differences, and goes back through each entry's index to the older rows for the texts of what
 * was removed. That works because the snapshot holds those lists for as long as it lives.
 */
#include "maintenance/run/library_snapshot.h"

#include <algorithm>
#include <functional>
#include <optional>

#include "maintenance/names/cdjid_key.h"
#include "maintenance/window/run_summary.h"

namespace kvo::maintenance {
namespace {

// A hash of a row's two text columns (null as empty).
std::uint64_t NamesHash(std::string& names, const std::optional<std::string>& first,
                        const std::optional<std::string>& second) {
  names.assign(first.value_or(std::string()));
  // Keeps the columns apart: without it "ab" with "c" and "a" with "bc" would both hash "abc" and
  // a rename between them would go uncounted.
  names += '\0';
  if (second) names += *second;
  return std::hash<std::string>{}(names);
}

// Counts the rows added, removed and renamed; the IDs of those removed, in order.
template <class Row>
std::vector<std::int64_t> Compare(const std::unordered_map<std::int64_t, Row>& before,
                                  const std::unordered_map<std::int64_t, Row>& after, RunSummary::Rows& counts) {
  for (const auto& [id, row] : after) {
    const auto was = before.find(id);
    if (was == before.end()) {
      ++counts.added;
    } else if (was->second.names != row.names) {
      // A row counts once here, even when both of its columns changed.
      ++counts.renamed;
    }
  }
  std::vector<std::int64_t> removed;
  for (const auto& row : before) {
    if (!after.contains(row.first)) removed.push_back(row.first);
  }
  counts.removed += static_cast<int>(removed.size());
  // The map yields its keys in no fixed order; sorting gives the lines the ID order.
  std::sort(removed.begin(), removed.end());
  return removed;
}

const std::string& Text(const std::optional<std::string>& column) {
  static const std::string kNone;
  return column ? *column : kNone;
}

}  // namespace

LibrarySnapshot LibrarySnapshot::Of(LibraryRows& library, db::Database& db) {
  LibrarySnapshot snapshot;
  std::string names;
  snapshot.album_rows_ = library.SharedAlbums(db);
  snapshot.albums_.reserve(snapshot.album_rows_->size());
  for (std::size_t n = 0; n < snapshot.album_rows_->size(); ++n) {
    const AlbumRow& row = (*snapshot.album_rows_)[n];
    snapshot.albums_.emplace(row.id, Row{NamesHash(names, row.title, row.artist), n});
  }
  snapshot.track_rows_ = library.SharedTracks(db);
  snapshot.tracks_.reserve(snapshot.track_rows_->size());
  for (std::size_t n = 0; n < snapshot.track_rows_->size(); ++n) {
    const TrackRow& row = (*snapshot.track_rows_)[n];
    snapshot.tracks_.emplace(row.id, Row{NamesHash(names, row.title, row.sound_file), n});
  }
  // Taken after both tables are read, so that it belongs to the rows indexed above.
  snapshot.readings_ = library.Readings();
  return snapshot;
}

std::vector<std::string> LibrarySnapshot::CompareWith(LibraryRows& library, db::Database& db,
                                                      RunSummary& summary) const {
  // Both tables are asked for before the readings are compared, in the order Of uses; the rows
  // returned are not needed here.
  library.Albums(db);
  library.Tracks(db);
  if (library.Readings() == readings_) return {};  // the rows as they were: nothing changed
  const LibrarySnapshot after = Of(library, db);
  const std::vector<std::int64_t> albums_removed = Compare(albums_, after.albums_, summary.albums);
  const std::vector<std::int64_t> tracks_removed = Compare(tracks_, after.tracks_, summary.tracks);

  std::vector<std::string> lines;
  if (!tracks_removed.empty()) {
    // A track's album as it was at the start: the first of its CDJID, as the database matches them.
    CdjidLookup<const AlbumRow*> album_of;
    for (const AlbumRow& album : *album_rows_) {
      if (!album.cdjid) continue;
      // Add gives a reference to the key's slot, null while no album has filled it. With albums 3
      // and 7 of one CDJID, in that row order, 3 fills the slot and 7 leaves it alone.
      const AlbumRow*& first = album_of.Add(*album.cdjid, album.cdjid_blob);
      if (first == nullptr) first = &album;
    }
    for (const std::int64_t id : tracks_removed) {
      // The at cannot throw: each removed ID is a key of tracks_.
      const TrackRow& track = (*track_rows_)[tracks_.at(id).index];
      const AlbumRow* const* album = track.cdjid ? album_of.Find(*track.cdjid, track.cdjid_blob) : nullptr;
      std::string line = "Removed the track \"" + Text(track.title) + "\" of " +
                         (album != nullptr ? Text((*album)->artist) + ", album \"" + Text((*album)->title) + "\""
                                           : Text(track.artist) + ", of no album");
      if (!Text(track.sound_file).empty()) line += " (" + Text(track.sound_file) + ")";
      lines.push_back(std::move(line));
    }
  }
  for (const std::int64_t id : albums_removed) {
    const AlbumRow& album = (*album_rows_)[albums_.at(id).index];
    lines.push_back("Removed the album \"" + Text(album.title) + "\" of " + Text(album.artist));
  }
  return lines;
}

}  // namespace kvo::maintenance
