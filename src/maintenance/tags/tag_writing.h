#pragma once

// The ID3Write mode: the ID3v1.1 tags of the library's files are brought in
// line with the library database. The walk visits LibraryRoot/artist/album/
// files; a file that has a tag and differs from the tag the database expects
// (GetID3Info) gets that tag written. Files without a tag are left alone, as
// are links to files: a file is tagged after its own names, never a link's.

#include <string>
#include <string_view>
#include <vector>

namespace kvo::db {
class Database;
}

namespace kvo::maintenance {

class LibraryForm;
class Logger;
struct PhaseState;

// The title of a library file: its name with every ".mp3" and every
// "<artist> - " removed, both without regard to case.
std::string LibraryFileTitle(std::string_view file_name, std::string_view artist);

// The tag the database expects for a track (an ID3TagText): TAG, title,
// artist, album, no year, the length comment ("Length='215'", from Tracks, else
// from the track's download row, else empty), no version part, the track
// number from Tracks (or empty) and the genre most frequent among the track's
// download rows (or the artist's, or empty): ExpectedTags (expected_tags.h)
// of the tables as they are now. Failures are logged ("GetID3Info
// Management") and the tag is made of the names alone.
std::string GetID3Info(Logger& log, db::Database& db, std::string_view artist, std::string_view album,
                       std::string_view title);

// True when the file's tag (`current`, split at "|") differs from the
// `expected` parts: a part the file lacks, or the expected part cut to the
// length of the file's part differing from it, blanks trimmed. Track numbers
// compare as numbers and genre names without case, as the database compares
// them.
bool TagDiffers(const std::vector<std::string>& current, const std::vector<std::string>& expected);

// The mode (StoreID3): the expected tags are made once from the tables as
// the run read them (`shared`), each file is opened once (its tag read and, when it differs, rewritten through the same
// descriptor, in batches: trailer_batch.h). Failures are logged ("StoreID3")
// and the walk goes on.
void StoreID3(LibraryForm& form, PhaseState& shared);

}  // namespace kvo::maintenance
