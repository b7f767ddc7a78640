/*
 * Reads the Tracks table once, then answers look-ups by album and number or by track ID from
 * memory. Later changes to the table are not seen.
 */
#include "maintenance/track_index.h"

#include "maintenance/folded_key.h"
#include "platform/db/database.h"
#include "platform/db/fold_case.h"

namespace kvo::maintenance {

TrackIndex TrackIndex::Read(db::Database& db) {
  TrackIndex index;
  db::Statement query = db.Prepare("SELECT ID, CDJID, Track FROM Tracks ORDER BY ID");
  while (query.Step()) {
    const auto id = static_cast<std::int32_t>(query.GetInt(0));
    std::optional<std::int64_t> track;
    if (!query.IsNull(2)) track = query.GetInt(2);
    index.by_id_.emplace(id, track);
    if (query.IsNull(1)) continue;
    // Made even for a track without a number, so HasAlbum knows an album whose tracks are all
    // unnumbered.
    auto& album = index.albums_[FoldedKey({query.GetText(1)})];
    // Rows come in ID order and emplace keeps an entry already there, so the lowest ID wins a
    // repeated number.
    if (track) album.emplace(*track, id);
  }
  return index;
}

bool TrackIndex::HasAlbum(std::string_view cdjid) const { return albums_.contains(FoldedKey({cdjid})); }

std::optional<std::int32_t> TrackIndex::FindTrack(std::string_view cdjid, std::int64_t track) const {
  const auto album = albums_.find(FoldedKey({cdjid}));
  if (album == albums_.end()) return std::nullopt;
  const auto found = album->second.find(track);
  if (found == album->second.end()) return std::nullopt;
  return found->second;
}

// Gives nullopt both for an unknown ID and for a track without a number.
std::optional<std::int64_t> TrackIndex::TrackNumber(std::int32_t id) const {
  const auto found = by_id_.find(id);
  if (found == by_id_.end()) return std::nullopt;
  return found->second;
}

}  // namespace kvo::maintenance
