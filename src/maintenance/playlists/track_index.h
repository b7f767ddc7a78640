#pragma once

// The library's tracks as the playlist capture and validation look them up:
// read once from table Tracks, in table order.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kvo::db {
class Database;
}

namespace kvo::maintenance {

class LibraryRows;

class TrackIndex {
 public:
  // Every Tracks row, from the library's rows. Throws DbError.
  static TrackIndex Read(LibraryRows& rows, db::Database& db);
  // Where no track is looked up: starts the reading of Read and stops at the
  // first row, so that a table that cannot be read fails as Read would. Throws DbError.
  static void CheckReadable(db::Database& db);

  bool Empty() const noexcept { return by_id_.empty(); }
  // True when some track carries the CDJID (compared without letter case).
  bool HasAlbum(std::string_view cdjid) const;
  // The ID of the first track of the album with that one-based number.
  std::optional<std::int32_t> FindTrack(std::string_view cdjid, std::int64_t track) const;
  // The one-based number of the track with that ID; nothing when there is no
  // such track or its number is null.
  std::optional<std::int64_t> TrackNumber(std::int32_t id) const;
  // The CDJID of the track with that ID (as the first row of its album writes
  // it); nothing when there is no such track or its CDJID is null.
  std::optional<std::string_view> AlbumOf(std::int32_t id) const;

 private:
  struct Numbered {
    std::uint32_t album;
    std::int64_t track;
    std::int32_t id;
  };
  static bool NumberedBefore(const Numbered& a, const Numbered& b) noexcept;
  static constexpr std::uint32_t kNoAlbum = 0xFFFFFFFF;
  struct Track {
    std::int32_t id;
    std::optional<std::int64_t> number;
    std::uint32_t album;  // kNoAlbum: its CDJID is null
  };
  const Track* Find(std::int32_t id) const;

  std::unordered_map<std::string, std::uint32_t> albums_;  // folded CDJID -> album number
  std::vector<std::string> album_cdjids_;                  // by album number: the CDJID as first met
  std::vector<Numbered> numbered_;                         // by album, number, then table order
  std::vector<Track> by_id_;                               // by ID, the first row of each
};

}  // namespace kvo::maintenance
