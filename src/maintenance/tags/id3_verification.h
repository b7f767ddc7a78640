#pragma once

// Phase 3 of the reconcile run, "3. Verify ID3": the ID3v1.1 tag of every
// .mp3 file in the album folders is compared with what the folder names and
// the library database say of it. Each difference becomes a row of table
// SpinnerID3Differences; square brackets in file names become parentheses;
// a file whose name does not carry its tag's title is renamed to the
// library's name form; the file's Tracks row gets the tag's title, number
// and the database's own length. A file is deleted only when another file
// of its new name (not a link, nor the same file by another name) holds the
// very same bytes; otherwise both stay (song_file_names.h). Each rename and
// delete is named in the host log.

#include <string_view>

namespace kvo::maintenance {

class LibraryForm;
struct PhaseState;

// Never throws (but RunStopped); failures are logged and the walk goes on.
void VerifyID3Tags(LibraryForm& form, PhaseState& shared);

// True when the tag part equals the value it should hold: the expected value
// cut to `width` characters (0: not cut) and trimmed equals the tag value,
// letter case ignored; with `numbers`, two numeric texts compare as numbers.
bool TagValueEquals(std::string_view tag_value, std::string_view expected, int width, bool numbers);

}  // namespace kvo::maintenance
