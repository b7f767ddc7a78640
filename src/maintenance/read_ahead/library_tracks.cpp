#include "maintenance/read_ahead/library_tracks.h"

#include <algorithm>

#include "common/text.h"
#include "maintenance/names/folded_key.h"
#include "platform/db/database.h"

namespace kvo::maintenance {
OptionalText TextOrNull(const db::Statement& row, int column) {
  return row.IsNull(column) ? std::nullopt : OptionalText(row.GetText(column));
}

std::optional<std::string_view> ViewOrNull(const db::Statement& row, int column) {
  return row.IsNull(column) ? std::nullopt : std::optional<std::string_view>(row.GetTextView(column));
}

void LibraryTracks::Read(db::Database& db) {
  db::Statement albums = db.Prepare("SELECT CDJID, Artist, Title, typeof(CDJID) = 'blob' FROM Albums ORDER BY ID");
  while (albums.Step()) {
    AddAlbum(ViewOrNull(albums, 0), albums.GetInt(3) != 0, TextOrNull(albums, 1), TextOrNull(albums, 2));
  }
  db::Statement tracks =
      db.Prepare("SELECT CDJID, Title, Minutes, Seconds, typeof(CDJID) = 'blob' FROM Tracks ORDER BY ID");
  while (tracks.Step()) {
    AddTrack(ViewOrNull(tracks, 0), tracks.GetInt(4) != 0, TextOrNull(tracks, 1), tracks.GetInt(2),
             tracks.GetInt(3));
  }
}

void LibraryTracks::AddAlbum(std::optional<std::string_view> cdjid, bool blob, OptionalText artist,
                             OptionalText title) {
  LibraryAlbum album{std::move(artist), std::move(title), {}};
  AppendNameKey(album.key, album.artist.value_or(""));
  album.key += '\x1f';
  AppendNameKey(album.key, album.title.value_or(""));
  album.key += '\x1f';
  if (cdjid) albums_by_cdjid_.Add(*cdjid, blob).push_back(albums_.size());
  albums_.push_back(std::move(album));
}

const std::vector<std::size_t>* LibraryTracks::AddTrack(std::optional<std::string_view> cdjid, bool blob,
                                                        OptionalText song, std::int64_t minutes,
                                                        std::int64_t seconds) {
  if (!cdjid) return nullptr;
  const std::vector<std::size_t>* matched = albums_by_cdjid_.Find(*cdjid, blob);
  if (matched == nullptr) return nullptr;
  for (std::size_t i = 0; i + 1 < matched->size(); ++i) tracks_.push_back({(*matched)[i], song, minutes, seconds});
  tracks_.push_back({matched->back(), std::move(song), minutes, seconds});
  return matched;
}

void LibraryTracks::Stamp(db::Database& db) { stamp_ = db::ChangeStamp::Of(db); }

bool LibraryTracks::Current(db::Database& db) const { return stamp_ && *stamp_ == db::ChangeStamp::Of(db); }

}  // namespace kvo::maintenance
