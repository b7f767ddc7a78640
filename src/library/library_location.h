#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "library/library_settings.h"

namespace kvo::host {
class HostApplication;
}

namespace kvo::library {

// The four library locations the settings hold (section "Corvane" of
// "kvoMusic.ini"), named after the settings' variables.
struct LibraryLocations {
  std::string gLibraryDatabase;   // "Vazodo_CDJ_DB": a file path, "default", or empty
  std::string gLibraryRoot;       // "LibraryRoot"
  std::string PlaylistPath;       // "PlayListPath"
  std::string gAlbumCoverFolder;  // "AlbumCoverFolder"
};

// <host folder>/Data/kvoMusic/kvoMusic.mdb: the plug-in's own database file
// (an SQLite file that keeps its historical name).
std::string DefaultLibraryDatabase(std::string_view app_path);
// <host folder>/Data/kvoMusic/Genre.txt: the seed of table SpinnerGenre.
std::string GenreSeedFile(std::string_view app_path);

// Reads the CDJ program's options into the locations; an option that cannot
// be read leaves its value as it was. Must not throw.
using CDJOptionsReader = std::function<void(LibraryLocations&)>;
// Saves the four locations to the settings.
using LocationsSaver = std::function<void(const LibraryLocations&)>;

// Resolves the database setting, the same way in every program:
// - exactly "default": the CDJ program's options are read; when they then
//   name a database (neither empty nor "default"), the four locations are
//   saved through `save` and kept; otherwise gLibraryDatabase becomes
//   DefaultLibraryDatabase(app_path), which is not saved (the setting keeps
//   "default");
// - empty: DefaultLibraryDatabase(app_path), without consulting the options;
// - anything else: left as it is.
// Throws only what `save` throws.
void ResolveLibraryDatabase(LibraryLocations& locations, std::string_view app_path, const CDJOptionsReader& read_options,
                            const LocationsSaver& save);

// The host-folder file that stands for the registry of the CDJ program and
// the Slink-e server: one section per registry key path.
inline constexpr std::string_view kRegistryFile = "registry.ini";
inline constexpr std::string_view kCDJOptionsKey = "HKCU\\Software\\Vazodo\\CDJ\\Options";
inline constexpr std::string_view kSlinkeServerOptionsKey = "HKCU\\Software\\Vazodo\\slinkeserv\\Options";

// Reads "New DB Path", "Music File Directory", "Playlist Directory" and
// "Image Directory" of the CDJ program's options, in that order, into
// gLibraryDatabase, gLibraryRoot, PlaylistPath and gAlbumCoverFolder. A value
// that is missing, or a read that fails, leaves its location unchanged.
// Never throws.
void ReadCDJOptions(host::HostApplication& host, LibraryLocations& locations) noexcept;

// Saves "LibraryRoot", "Vazodo_CDJ_DB", "PlayListPath" and "AlbumCoverFolder"
// (library_settings.h) in that order to section "Corvane" of "kvoMusic.ini".
// Throws what the host throws.
void SaveLibraryLocations(host::HostApplication& host, const LibraryLocations& locations);

// True when the Slink-e server's option "COM Ports to Check" is present and
// not empty; a failed read counts as empty. Never throws.
bool SlinkeServerInstalled(host::HostApplication& host) noexcept;

}  // namespace kvo::library
