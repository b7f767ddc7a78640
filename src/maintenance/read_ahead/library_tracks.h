#pragma once

// The library's tracks with their albums, as "Albums INNER JOIN Tracks ON
// Albums.CDJID = Tracks.CDJID ORDER BY Tracks.ID" gives them (albums of one
// CDJID in ID order), joined here: the database would look each track's album
// up in an index of its own making. The download table's upkeep gives each of
// them a download row; the folder reconciliation reads them as it reads the
// own albums, and hands them on while the tables stay as they were read.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "maintenance/names/cdjid_key.h"
#include "platform/db/connection_state.h"

namespace kvo::db {
class Database;
class Statement;
}  // namespace kvo::db

namespace kvo::maintenance {

class LibraryRows;

using OptionalText = std::optional<std::string>;

// A column of the current row, null as nothing.
OptionalText TextOrNull(const db::Statement& row, int column);
// The same without a copy (valid until the row changes).
std::optional<std::string_view> ViewOrNull(const db::Statement& row, int column);

struct LibraryAlbum {
  OptionalText artist, title;
  std::string key;  // the names as keys, each followed by "\x1f"
};

struct LibraryTrack {
  std::size_t album = 0;  // in LibraryTracks::Albums()
  OptionalText song;
  std::int64_t minutes = 0, seconds = 0;  // null read as 0
};

class LibraryTracks {
 public:
  // Takes the two tables from the library's rows. Throws DbError.
  void Read(LibraryRows& rows, db::Database& db);

  // The rows of a reader of its own: every album, then every track, each
  // table in ID order. A null CDJID is passed as nothing. AddTrack gives the
  // track's albums (indexes into Albums()), null when it has none.
  void Reserve(std::size_t tracks) { tracks_.reserve(tracks); }
  void AddAlbum(std::optional<std::string_view> cdjid, bool blob, OptionalText artist, OptionalText title);
  const std::vector<std::size_t>* AddTrack(std::optional<std::string_view> cdjid, bool blob, OptionalText song,
                                           std::int64_t minutes, std::int64_t seconds);

  // Notes the database's state the rows were read in (throws DbError); true
  // while no row of its file has changed since, by this connection or another.
  void Stamp(db::Database& db);
  bool Current(db::Database& db) const;

  const std::vector<LibraryAlbum>& Albums() const noexcept { return albums_; }
  const std::vector<LibraryTrack>& Tracks() const noexcept { return tracks_; }

 private:
  std::vector<LibraryAlbum> albums_;
  std::vector<LibraryTrack> tracks_;
  CdjidLookup<std::vector<std::size_t>> albums_by_cdjid_;
  std::optional<db::ChangeStamp> stamp_;
};

}  // namespace kvo::maintenance
