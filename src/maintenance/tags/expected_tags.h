#pragma once

// The tags the library database expects for its tracks (GetID3Info), from
// the download table, the albums and the tracks as the run read them once
// (LibraryRows, whose readings it keeps), looked up in memory: names compare
// as the tables' columns compare them (ASCII letters without case), a track
// belongs to the albums of its CDJID as the database joins them
// (names/cdjid_key.h). Of the tracks whose names match, the one whose artist
// and album, then title, are written exactly so is taken, then the first in
// album and track ID order; so names that differ only in letter case (two
// files, two folders) each find their own.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvo::db {
class Database;
}

namespace kvo::maintenance {

class LibraryRows;
struct AlbumRow;
struct DownloadRow;
struct TrackRow;

class ExpectedTags {
 public:
  // From the rows of the three tables (read now unless `rows` holds them). Throws DbError.
  static ExpectedTags Of(LibraryRows& rows, db::Database& db);

  // The tag the database expects for a track (an ID3TagText): TAG, title,
  // artist, album, no year, the length comment ("Length='215'", from Tracks,
  // else from the track's first download row, else empty), no version part,
  // the track number from Tracks (or empty) and the genre most frequent
  // among the track's download rows (or the artist's, or empty).
  std::string Get(std::string_view artist, std::string_view album, std::string_view title) const;

 private:
  // A row found by the hash of its names (ASCII letters lower-cased): kept
  // sorted by hash, rows of one hash in ID order.
  struct Entry {
    std::uint64_t hash;
    std::uint32_t row;
    auto operator<=>(const Entry&) const = default;
  };
  // A track of an album, as the tables' join gives it.
  struct AlbumTrack {
    const AlbumRow* album;
    const TrackRow* track;
  };
  // The entries of `index` whose hash is `hash`, in ID order.
  static std::span<const Entry> Rows(const std::vector<Entry>& index, std::uint64_t hash);

  std::shared_ptr<const std::vector<DownloadRow>> downloads_;
  std::shared_ptr<const std::vector<AlbumRow>> albums_;
  std::shared_ptr<const std::vector<TrackRow>> tracks_;
  std::vector<Entry> downloads_by_track_;   // artist, album and song
  std::vector<Entry> downloads_by_artist_;  // artist
  std::vector<AlbumTrack> album_tracks_;    // in album and track ID order
  std::vector<Entry> album_tracks_by_names_;
};

}  // namespace kvo::maintenance
