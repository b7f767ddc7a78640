#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "library/album_queries.h"
#include "library/library_log.h"
#include "library/playlist_queries.h"
#include "library/track_queries.h"
#include "platform/db/record_set.h"

namespace kvo::library {

// The lookups of the library database as the plug-in runs them (the queries
// are those of the topic files included here): each opens its own read-only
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

}  // namespace kvo::library
