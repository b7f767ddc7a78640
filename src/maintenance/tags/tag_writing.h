#pragma once

// The ID3Write mode: the ID3v1.1 tags of the library's files are brought in
// line with the library database. The walk visits LibraryRoot/artist/album/
// files; a file that has a tag and differs from the tag the database expects
// (GetID3Info) gets that tag written. Files without a tag are left alone.

#include <string>
#include <string_view>
#include <vector>

#include "platform/db/statement.h"

namespace kvo::db {
class Database;
}

namespace kvo::maintenance {

class LibraryForm;
class Logger;

// The title of a library file: its name with every ".mp3" and every
// "<artist> - " removed, both without regard to case.
std::string LibraryFileTitle(std::string_view file_name, std::string_view artist);

// Where the expected tags are read (GetID3Info): the library's tables, or for
// a whole walk copies of them indexed by the names looked up, made once.
class ExpectedTagQueries {
 public:
  static ExpectedTagQueries OnTables(db::Database& db);
  // Throws DbError when the copies cannot be made.
  static ExpectedTagQueries OnIndexedCopies(db::Database& db);

  // GetID3Info's tag for a track.
  std::string Get(Logger& log, std::string_view artist, std::string_view album, std::string_view title);

 private:
  ExpectedTagQueries(db::Database& db, const char* downloads, const char* tracks);

  db::Statement track_downloads_;
  db::Statement artist_downloads_;
  db::Statement track_;
};

// The tag the database expects for a track (an ID3TagText): TAG, title,
// artist, album, no year, the length comment ("Length='215'", from Tracks, else
// from the track's download row, else empty), no version part, the track
// number from Tracks (or empty) and the genre most frequent among the track's
// download rows (or the artist's, or empty). Failures are logged ("GetID3Info
// Management") and the parts found so far are used.
std::string GetID3Info(Logger& log, db::Database& db, std::string_view artist, std::string_view album,
                       std::string_view title);

// True when the file's tag (`current`, split at "|") differs from the
// `expected` parts: a part the file lacks, or the expected part cut to the
// length of the file's part differing from it, blanks trimmed. Track numbers
// compare as numbers and genre names without case, as the database compares
// them.
bool TagDiffers(const std::vector<std::string>& current, const std::vector<std::string>& expected);

// The mode (StoreID3). Failures are logged ("StoreID3") and the walk goes on.
void StoreID3(LibraryForm& form);

}  // namespace kvo::maintenance
