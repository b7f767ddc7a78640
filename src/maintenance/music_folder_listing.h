#pragma once

// Listing of the music folders for the reconcile phases, in the order of the
// maintenance walks (folder_listing.h), with what the phases need of each
// file (size and modification time from one stat). Names that are not valid
// UTF-8 cannot be stored in the library: they are logged and left out.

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
};

struct ListedFolder {
  std::string name;
  std::string path;
};

// True when the text is well-formed UTF-8.
bool IsValidUtf8(std::string_view text) noexcept;

// The subfolders of a folder. Names that are not valid UTF-8 are logged
// through `log` (when not null) and left out. Throws
// std::filesystem::filesystem_error when the folder cannot be listed (gone,
// not readable).
std::vector<ListedFolder> ListMusicSubfolders(Logger* log, const std::string& folder);

// The .mp3 files directly in a folder, names as ListMusicSubfolders; with
// `with_dates`, their size and modification time (a file that vanishes
// meanwhile is passed over), else both 0. Throws as ListMusicSubfolders.
std::vector<ListedFile> ListMusicFiles(Logger* log, const std::string& folder, bool with_dates);

// True when the artist folder's name equals an entry of setting ExcludeList
// (entries as they stand, blanks included), letter case ignored.
bool IsExcludedArtist(const RunSettings& settings, std::string_view artist);

// Logs that the reconcile passed over a file or folder: "Reconcile skipped <path>: <why>".
void LogSkipped(Logger& log, std::string_view path, std::string_view why);

}  // namespace kvo::maintenance
