/*
 * Answers lookups from album and number to track ID, and from ID back to number and album, out of
 * one pass over the track rows. Read gives each distinct folded CDJID an album number and fills
 * two sorted vectors, which the lookups search by bisection. The views AlbumOf returns point into
 * the index and must not outlive it.
 */
#include "maintenance/playlists/track_index.h"

#include <algorithm>

#include "maintenance/names/folded_key.h"
#include "maintenance/read_ahead/library_rows.h"
#include "platform/db/database.h"
#include "platform/db/db_error.h"

namespace kvo::maintenance {
namespace {

constexpr std::string_view kTracksQuery = "SELECT ID, CDJID, Track FROM Tracks ORDER BY ID";

}  // namespace

// Leaves the ID out, so tracks sharing album and number count as equal and the stable sort keeps
// them in table order.
bool TrackIndex::NumberedBefore(const Numbered& a, const Numbered& b) noexcept {
  return a.album != b.album ? a.album < b.album : a.track < b.track;
}

TrackIndex TrackIndex::Read(LibraryRows& rows, db::Database& db) {
  TrackIndex index;
  // A library's tracks come album by album: the album is looked up when the CDJID changes.
  std::string previous_cdjid;
  std::uint32_t album = 0;
  bool have_album = false;
  std::string key;
  for (const TrackRow& row : rows.Tracks(db)) {
    const auto id = static_cast<std::int32_t>(row.id);
    std::optional<std::int64_t> track;
    if (!row.track.null) track = row.track.value;
    if (!row.cdjid) {
      // A track without CDJID can still be found by its ID, but belongs to no album.
      index.by_id_.push_back({id, track, kNoAlbum});
      continue;
    }
    const std::string_view cdjid = *row.cdjid;
    // The flag is needed because an empty CDJID in the first row would equal the initial
    // previous_cdjid.
    if (!have_album || cdjid != previous_cdjid) {
      previous_cdjid.assign(cdjid);
      key.clear();
      AppendFolded(key, cdjid);
      // The map's size before the insertion is the new album's number and also its place in
      // album_cdjids_, so both must grow together. If "ab1" and then "AB1" come first, both get
      // album 0, spelled "ab1".
      const auto [at, added] = index.albums_.try_emplace(key, static_cast<std::uint32_t>(index.albums_.size()));
      if (added) index.album_cdjids_.emplace_back(cdjid);
      album = at->second;
      have_album = true;
    }
    index.by_id_.push_back({id, track, album});
    if (track) index.numbered_.push_back({album, *track, id});
  }
  // Rows read in ID order stay in it; the stable sorts keep the first row of an ID or a number first.
  const auto by_id = [](const Track& a, const Track& b) { return a.id < b.id; };
  if (!std::is_sorted(index.by_id_.begin(), index.by_id_.end(), by_id)) {
    std::stable_sort(index.by_id_.begin(), index.by_id_.end(), by_id);
  }
  // unique removes only neighbours, so the rows must be in ID order by now.
  index.by_id_.erase(std::unique(index.by_id_.begin(), index.by_id_.end(),
                                 [](const Track& a, const Track& b) { return a.id == b.id; }),
                     index.by_id_.end());
  std::stable_sort(index.numbered_.begin(), index.numbered_.end(), NumberedBefore);
  return index;
}

void TrackIndex::CheckReadable(db::Database& db) {
  db::Doing("read table Tracks", [&] { db.Prepare(kTracksQuery).Step(); });
}

bool TrackIndex::HasAlbum(std::string_view cdjid) const { return albums_.contains(FoldedKey({cdjid})); }

std::optional<std::int32_t> TrackIndex::FindTrack(std::string_view cdjid, std::int64_t track) const {
  const auto album = albums_.find(FoldedKey({cdjid}));
  if (album == albums_.end()) return std::nullopt;
  const Numbered wanted{album->second, track, 0};
  const auto found = std::lower_bound(numbered_.begin(), numbered_.end(), wanted, NumberedBefore);
  // The search stops at the first track not before the wanted one, which may be another: asking
  // for 4 among 3 and 5 lands on 5.
  if (found == numbered_.end() || found->album != wanted.album || found->track != track) return std::nullopt;
  return found->id;
}

const TrackIndex::Track* TrackIndex::Find(std::int32_t id) const {
  const auto found =
      std::lower_bound(by_id_.begin(), by_id_.end(), id, [](const Track& a, std::int32_t b) { return a.id < b; });
  return found == by_id_.end() || found->id != id ? nullptr : &*found;
}

std::optional<std::int64_t> TrackIndex::TrackNumber(std::int32_t id) const {
  const Track* track = Find(id);
  return track == nullptr ? std::nullopt : track->number;
}

std::optional<std::string_view> TrackIndex::AlbumOf(std::int32_t id) const {
  const Track* track = Find(id);
  // kNoAlbum is no index into album_cdjids_, so it must be ruled out first.
  if (track == nullptr || track->album == kNoAlbum) return std::nullopt;
  return album_cdjids_[track->album];
}

}  // namespace kvo::maintenance
