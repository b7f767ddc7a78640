#pragma once

// The AddFiles mode: MP3 files of the intake folder (setting FromFilesPath)
// join the music library. Each file gets its album (found by artist and
// title, or a new own album), the artist's download-table artist row when
// the album is new, a cover when the album has none and the file's folder
// holds an image, its Tracks and download rows, and a copy of itself at
// LibraryRoot/artist/album/title.mp3. The intake is only read: files are
// copied, never moved or deleted.
//
// Artist and album come from the intake layout (a file directly in the
// intake folder: Unknown/Unknown; in its subfolder A: A/Unknown; deeper, in a
// folder B: A/B) and the title from the file name, each replaced by the
// file's tag where it has that part. The names pass the name cleaner before
// they become rows and path parts; a name that still cannot be a file name
// is refused with one log line and the file is skipped. A file's copy is
// made before its rows, and its rows are written together (committed with
// those of the files after it, a few times a second), so that a file whose
// copy or rows failed, or were not committed when the program was killed, is
// imported again by the next run; a file whose Tracks row exists was
// imported before and is skipped. Ctrl-C (the Abort button) stops the import
// between two files, with the files before it imported whole.

#include <string>
#include <string_view>

namespace kvo::maintenance {

class LibraryForm;

// The title the file name gives: the text after its last "-" (the whole
// name when it has none), blanks trimmed, with every ".mp3" removed without
// regard to case.
std::string ImportTitle(std::string_view file_name);

// The mode. Failures are logged ("AddFilesToLibrary", "AddFolder",
// "AddFile") and the import goes on with the next file.
void AddFilesToLibrary(LibraryForm& form);

}  // namespace kvo::maintenance
