#include "maintenance/run/library_snapshot.h"

#include <functional>
#include <string_view>

#include "maintenance/window/run_summary.h"
#include "platform/db/database.h"

namespace kvo::maintenance {
namespace {

using Rows = std::unordered_map<std::int64_t, std::uint64_t>;

// Each row's ID and a hash of its two text columns (null as empty).
Rows ReadRows(db::Database& db, const char* sql) {
  Rows rows;
  db::Statement query = db.Prepare(sql);
  std::string names;
  while (query.Step()) {
    names.assign(query.IsNull(1) ? std::string_view() : query.GetTextView(1));
    names += '\0';
    if (!query.IsNull(2)) names += query.GetTextView(2);
    rows.emplace(query.GetInt(0), std::hash<std::string>{}(names));
  }
  return rows;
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

LibrarySnapshot LibrarySnapshot::Read(db::Database& db) {
  LibrarySnapshot snapshot;
  snapshot.albums_ = ReadRows(db, "SELECT ID, Title, Artist FROM Albums");
  snapshot.tracks_ = ReadRows(db, "SELECT ID, Title, SoundFile FROM Tracks");
  return snapshot;
}

void LibrarySnapshot::CompareWith(const LibrarySnapshot& after, RunSummary& summary) const {
  Compare(albums_, after.albums_, summary.albums);
  Compare(tracks_, after.tracks_, summary.tracks);
}

}  // namespace kvo::maintenance
