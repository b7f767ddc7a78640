#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvo::db {
class Database;
}

namespace kvo::library {

// The queries of table Tracks (and of a track's album row) that the programs
// share. Values are always bound parameters; a CDJID matches without regard to
// letter case; "first" is the first row the database returns. Each throws on
// a failing query (DbError, or VbError for a track number that is not a number).

inline constexpr std::string_view kNoLyrics = "No Lyrics Available";

// The lyrics of a track (by Track and CDJID): empty when there is no such
// track or either value is empty, kNoLyrics when its Lyrics are null or empty.
std::string GetLibraryLyrics(db::Database& db, std::string_view track_number, std::string_view cdjid);
// The SoundFile of the first track of that album with that number, or empty text.
std::string GetSoundFile(db::Database& db, std::string_view cdjid, std::string_view track);
// The Track of the first track of that album with that title (names match
// without regard to letter case), or 0.
std::int16_t GetTrackNum(db::Database& db, std::string_view cdjid, std::string_view title);

// The numeric Track values of an album's tracks, in table order.
std::vector<std::int64_t> AlbumTrackNumbers(db::Database& db, std::string_view cdjid);

// The library entry of a sound file: its track's number and its album's
// CDJID, title, artist and image file, as text (null reads as empty text).
struct SoundFileEntry {
  std::string cdjid;
  std::string album_title;
  std::string album_artist;
  std::string image_file;
  std::string track;
};
// The first track whose SoundFile is `sound_file`, joined with its album;
// none when no track of an album in the library has that file.
std::optional<SoundFileEntry> FindSoundFileEntry(db::Database& db, std::string_view sound_file);

}  // namespace kvo::library
