#pragma once

// The .m3u playlist of .pla entries, as the album picker's save and the
// maintenance program's conversion write it. A .pla entry is the album's
// CDJID, one space and the zero-based track number, or "-1" for the whole
// album; the library numbers tracks from 1.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/db/value.h"

namespace kvo::db {
class Database;
}  // namespace kvo::db

namespace kvo::library {

// The length written for a track whose length is unknown.
inline constexpr std::int32_t kUnknownLength = 360;

// The seconds of a library track from its Minutes and Seconds (halves round
// to even): Minutes x 60 + Seconds when that is above 0; kUnknownLength when
// either is null or the sum is not above 0.
// Throws VbError (overflow) for a length above 32767 seconds.
std::int32_t TrackLength(const db::Value& minutes, const db::Value& seconds);

// Writes the two .m3u lines of the first Tracks row of album `cdjid` whose
// Track is `track` (CDJID compared without letter case). Writes nothing and
// returns false when there is no such row or it has no sound file. Throws
// DbError on a failing query, VbError for an overflowing length; nothing is
// written then.
bool WriteTrackAsM3u(db::Database& db, std::ostream& out, std::string_view cdjid, std::int64_t track);

// The steps of the conversion that can fail on one entry.
enum class PlaStep {
  kTrackNumber,  // reading the entry's number: VbError for no 16-bit number
  kAlbumTracks,  // listing the album's tracks: DbError
  kTrack,        // writing one track: DbError, VbError for an overflowing length
};

// Runs one step; `cdjid` and `track` (the library's number, 0 while it is not
// known) name what it works on. The caller decides what a throw does: log it
// and return (the conversion goes on without that step's tracks) or let it
// through (the conversion stops).
using PlaStepRunner =
    std::function<void(PlaStep step, const std::string& cdjid, std::int64_t track, const std::function<void()>& body)>;

// Writes "#EXTM3U", then the two lines of each track the entries name, in
// their order, a whole album's tracks in table order. An entry line that is
// not two non-empty parts split at one space is passed over, as is a track
// the library lacks or holds without a sound file.
void WritePlaAsM3u(db::Database& db, std::ostream& out, std::span<const std::string> entries,
                   const PlaStepRunner& run);

// Table Tracks as a conversion of many entries looks its tracks up: read once,
// with one query, and kept in memory (the table has no index on CDJID: a
// query per entry reads the whole table each time). The lookups give what
// WriteTrackAsM3u and AlbumTrackNumbers give on the table as it was read.
class PlaTrackTable {
 public:
  // Throws DbError.
  static PlaTrackTable Read(db::Database& db);

  // As WriteTrackAsM3u. Throws VbError for an overflowing length; nothing is written then.
  bool WriteTrack(std::ostream& out, std::string_view cdjid, std::int64_t track) const;
  // As AlbumTrackNumbers.
  std::vector<std::int64_t> AlbumTrackNumbers(std::string_view cdjid) const;

 private:
  struct Row {
    db::Value track;
    db::Value minutes, seconds;
    std::string title, artist, sound_file;
  };
  const std::vector<Row>* Album(std::string_view cdjid) const;

  // The rows of each CDJID (folded to lower case), in ID order.
  std::unordered_map<std::string, std::vector<Row>> albums_;
};

// WritePlaAsM3u with the tracks looked up in `tracks`.
void WritePlaAsM3u(const PlaTrackTable& tracks, std::ostream& out, std::span<const std::string> entries,
                   const PlaStepRunner& run);

}  // namespace kvo::library
