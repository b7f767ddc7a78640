#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "library/library_log.h"
#include "platform/db/record_set.h"

namespace kvo::db {
class Database;
}

namespace kvo::library {

// The small read-only queries of the library database that the programs
// share. Values are always bound parameters; names match without regard to
// letter case; "first" is the first row the database returns.
//
// The functions on a Database throw on failure (DbError, or VbError for a
// track number that is not a number); LibraryLookups below traps and logs.

inline constexpr std::string_view kNoLyrics = "No Lyrics Available";

// The lyrics of a track (table Tracks by Track and CDJID): empty when there is
// no such track, kNoLyrics when its Lyrics are null or empty.
std::string GetLibraryLyrics(db::Database& db, std::string_view track_number, std::string_view cdjid);
// Filename and Type of the playlists marked Browser, as a record set with the
// text fields "Filename" and "type", in database order, positioned first. A
// Type stored with a leading dot (".pla") is given without it ("pla").
db::RecordSet BufferPlaylistSelection(db::Database& db);
// The CDJID of the first album with that artist and title, or empty text.
std::string GetCDJID(db::Database& db, std::string_view artist, std::string_view title);
// The SoundFile of the first track of that album with that number, or empty text.
std::string GetSoundFile(db::Database& db, std::string_view cdjid, std::string_view track);
// The Track of the first track of that album with that title, or 0.
std::int16_t GetTrackNum(db::Database& db, std::string_view cdjid, std::string_view title);

// The same lookups as the plug-in runs them: each opens its own read-only
// connection to the file, runs its query and closes it. A failure (a missing
// file, a file that is not a database, a missing table) is logged with the
// routine's name ("lyrics", "BufferPlaylistSelection", "GetCDJID",
// "GetSoundFile", "GetTrackNum") and gives the empty result. Never throws.
class LibraryLookups {
 public:
  LibraryLookups(std::string database_path, LibraryLog log)
      : database_path_(std::move(database_path)), log_(std::move(log)) {}

  // Empty track number or CDJID: empty text, the database is not opened.
  std::string GetLibraryLyrics(std::string_view track_number, std::string_view cdjid) const;
  // Always a record set with the two fields; empty after a failure.
  db::RecordSet BufferPlaylistSelection() const;
  std::string GetCDJID(std::string_view artist, std::string_view title) const;
  std::string GetSoundFile(std::string_view cdjid, std::string_view track) const;
  std::int16_t GetTrackNum(std::string_view cdjid, std::string_view title) const;

  const std::string& DatabasePath() const noexcept { return database_path_; }

 private:
  std::string database_path_;
  LibraryLog log_;
};

// An empty record set with the fields of BufferPlaylistSelection.
db::RecordSet EmptyPlaylistSelection();

}  // namespace kvo::library
