#include "maintenance/run/library_snapshot.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "maintenance/window/run_summary.h"

namespace kvo::maintenance {
namespace {

using Rows = std::unordered_map<std::int64_t, std::uint64_t>;

// A hash of a row's two text columns (null as empty).
std::uint64_t NamesHash(std::string& names, const std::optional<std::string>& first,
                        const std::optional<std::string>& second) {
  names.assign(first.value_or(std::string()));
  names += '\0';
  if (second) names += *second;
  return std::hash<std::string>{}(names);
}

void Compare(const Rows& before, const Rows& after, RunSummary::Rows& counts) {
  for (const auto& [id, names] : after) {
    const auto was = before.find(id);
    if (was == before.end()) {
      ++counts.added;
    } else if (was->second != names) {
      ++counts.renamed;
    }
  }
  for (const auto& row : before) {
    if (!after.contains(row.first)) ++counts.removed;
  }
}

}  // namespace

LibrarySnapshot LibrarySnapshot::Of(LibraryRows& library, db::Database& db) {
  LibrarySnapshot snapshot;
  std::string names;
  const std::vector<AlbumRow>& albums = library.Albums(db);
  snapshot.albums_.reserve(albums.size());
  for (const AlbumRow& row : albums) snapshot.albums_.emplace(row.id, NamesHash(names, row.title, row.artist));
  const std::vector<TrackRow>& tracks = library.Tracks(db);
  snapshot.tracks_.reserve(tracks.size());
  for (const TrackRow& row : tracks) snapshot.tracks_.emplace(row.id, NamesHash(names, row.title, row.sound_file));
  snapshot.readings_ = library.Readings();
  return snapshot;
}

void LibrarySnapshot::CompareWith(LibraryRows& library, db::Database& db, RunSummary& summary) const {
  library.Albums(db);
  library.Tracks(db);
  if (library.Readings() == readings_) return;  // the rows as they were: nothing changed
  const LibrarySnapshot after = Of(library, db);
  Compare(albums_, after.albums_, summary.albums);
  Compare(tracks_, after.tracks_, summary.tracks);
}

}  // namespace kvo::maintenance
