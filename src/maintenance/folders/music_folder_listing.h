#pragma once

// What the reconcile phases know of the music folders' entries (the run's
// MusicFolderScan lists them, in the order of the maintenance walks). Names
// that are not valid UTF-8 cannot be stored in the library, nor can names
// holding a control character be written in a playlist's lines: they are
// logged and left out.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvo::maintenance {

class Logger;
struct RunSettings;

struct ListedFile {
  std::string name;
  std::string path;
  std::uintmax_t size = 0;
  std::int64_t modified_ns = 0;  // last modification, nanoseconds since the epoch
  std::uint64_t device = 0;      // which file it is: its device and inode,
  std::uint64_t inode = 0;
  std::int64_t born_ns = 0;  // and when it was made (0: not known)
};

struct ListedFolder {
  std::string name;
  std::string path;
};

// True when the text is well-formed UTF-8.
bool IsValidUtf8(std::string_view text) noexcept;

// True when the UTF-8 text holds a control character (C0, DEL or C1): a name
// that would break the line of a playlist or a log that names it.
bool HoldsControlCharacter(std::string_view text) noexcept;

// True when the artist folder's name equals an entry of setting ExcludeList
// (entries as they stand, blanks included), letter case ignored.
bool IsExcludedArtist(const RunSettings& settings, std::string_view artist);

// Logs that the reconcile passed over a file or folder: "Reconcile skipped <path>: <why>".
void LogSkipped(Logger& log, std::string_view path, std::string_view why);

}  // namespace kvo::maintenance
