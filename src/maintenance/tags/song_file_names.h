#pragma once

// How the tag check gives a music file another name in its folder (square
// brackets made parentheses, the name its tag's title gives) without losing
// a song. Files are told apart by identity (device and inode), never by
// their bytes alone: a name that is a symbolic link to the file itself, or a
// hard link of it, is the same file by another name, not a copy of it.
//   - No file of the new name: the file is renamed (a name that turns up
//     meanwhile is never replaced).
//   - The new name is a symbolic link to this very file: the file is renamed
//     over the link, so that it carries the name itself and nothing is lost.
//   - The new name is another regular file holding the very same bytes (a
//     copy): this file is deleted, the copy keeps the song.
//   - Otherwise (a hard link of it, a link to another file, other bytes, or
//     this file is itself a link): both stay.
// Every rename and delete, and every file that keeps its name for want of
// the new one, is named in the host log.

#include <string>

namespace kvo::maintenance {

class Logger;
struct ListedFile;

enum class NameChange {
  kRenamed,      // the file carries the new name (`file` says so)
  kDeletedCopy,  // the file was deleted: a copy of it carries the new name
  kKept,         // the file keeps its name
};

// Gives `file` the name `name` in its folder, as above. Throws
// std::filesystem::filesystem_error when the rename or delete fails (the file
// then keeps its name).
NameChange GiveSongFileName(Logger& log, ListedFile& file, const std::string& name);

}  // namespace kvo::maintenance
