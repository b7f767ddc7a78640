/*
 * Joins tracks to albums in memory, through a lookup from CDJID to positions in the album list.
 * Albums must go in before tracks, since a track is matched on arrival and dropped when no album
 * has its CDJID. Read appends to the rows held and leaves stamping to its caller.
 */
#include "maintenance/read_ahead/library_tracks.h"

#include <algorithm>

#include "common/text.h"
#include "maintenance/names/folded_key.h"
#include "maintenance/read_ahead/library_rows.h"
#include "platform/db/database.h"

namespace kvo::maintenance {
OptionalText TextOrNull(const db::Statement& row, int column) {
  return row.IsNull(column) ? std::nullopt : OptionalText(row.GetText(column));
}

std::optional<std::string_view> ViewOrNull(const db::Statement& row, int column) {
  return row.IsNull(column) ? std::nullopt : std::optional<std::string_view>(row.GetTextView(column));
}

void LibraryTracks::Read(LibraryRows& rows, db::Database& db) {
  for (const AlbumRow& album : rows.Albums(db)) AddAlbum(album.cdjid, album.cdjid_blob, album.artist, album.title);
  for (const TrackRow& track : rows.Tracks(db)) {
    AddTrack(track.cdjid, track.cdjid_blob, track.title, track.minutes.value, track.seconds.value);
  }
}

void LibraryTracks::AddAlbum(std::optional<std::string_view> cdjid, bool blob, OptionalText artist,
                             OptionalText title) {
  LibraryAlbum album{std::move(artist), std::move(title), {}};
  // A null name gives the same key text as an empty one.
  AppendNameKey(album.key, album.artist.value_or(""));
  album.key += '\x1f';
  AppendNameKey(album.key, album.title.value_or(""));
  album.key += '\x1f';
  // The size before the push is this album's index; an album with a null CDJID is kept, but no
  // track can match it.
  if (cdjid) albums_by_cdjid_.Add(*cdjid, blob).push_back(albums_.size());
  albums_.push_back(std::move(album));
}

const std::vector<std::size_t>* LibraryTracks::AddTrack(std::optional<std::string_view> cdjid, bool blob,
                                                        OptionalText song, std::int64_t minutes,
                                                        std::int64_t seconds) {
  if (!cdjid) return nullptr;
  const std::vector<std::size_t>* matched = albums_by_cdjid_.Find(*cdjid, blob);
  if (matched == nullptr) return nullptr;
  // With matches at 2 and 5, the song is copied for album 2, then moved into the track for 5.
  for (std::size_t i = 0; i + 1 < matched->size(); ++i) tracks_.push_back({(*matched)[i], song, minutes, seconds});
  tracks_.push_back({matched->back(), std::move(song), minutes, seconds});
  return matched;
}

void LibraryTracks::Stamp(db::Database& db) { stamp_ = db::ChangeStamp::Of(db); }

// False until Stamp has been called.
bool LibraryTracks::Current(db::Database& db) const { return stamp_ && *stamp_ == db::ChangeStamp::Of(db); }

}  // namespace kvo::maintenance
