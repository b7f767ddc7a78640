/*
 * Works out where the library's files are and carries the four locations between the settings, the
 * CDJ program's options and memory. ResolveLibraryDatabase takes its reader and saver as
 * functions, and the reader changes the locations in place. The resolver therefore judges the
 * outcome by looking at gLibraryDatabase again, not by a result.
 */
#include "library/library_location.h"

#include "platform/host/host_application.h"
#include "platform/host/plugin_data_folder.h"

namespace kvo::library {
namespace {

// Given as the default of a read, to tell a missing value from a stored one.
constexpr std::string_view kMissing = "\x01kvo-missing\x01";

std::string InDataFolder(std::string_view app_path, std::string_view file) {
  // Trailing slashes are dropped, but a lone "/" stays: "/opt/host//" becomes "/opt/host" and
  // gains one slash, while "/" gains none.
  std::string path(app_path);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path != "/") path += '/';
  path += host::kPluginDataFolder;
  path += '/';
  path += file;
  return path;
}

}  // namespace

std::string DefaultLibraryDatabase(std::string_view app_path) { return InDataFolder(app_path, "kvoMusic.mdb"); }

std::string GenreSeedFile(std::string_view app_path) { return InDataFolder(app_path, "Genre.txt"); }

void ResolveLibraryDatabase(LibraryLocations& locations, std::string_view app_path, const CDJOptionsReader& read_options,
                            const LocationsSaver& save) {
  if (locations.gLibraryDatabase.empty()) {
    locations.gLibraryDatabase = DefaultLibraryDatabase(app_path);
    return;
  }
  if (locations.gLibraryDatabase != kDefaultDatabaseMarker) return;

  if (read_options) {
    try {
      read_options(locations);
    } catch (...) {
      // Unreadable options are no options.
    }
  }
  if (!locations.gLibraryDatabase.empty() && locations.gLibraryDatabase != kDefaultDatabaseMarker) {
    if (save) save(locations);
    return;
  }
  // Other locations that the reader did change keep their new values in memory, although nothing
  // is saved on this path.
  locations.gLibraryDatabase = DefaultLibraryDatabase(app_path);
}

void ReadCDJOptions(host::HostApplication& host, LibraryLocations& locations) noexcept {
  // The try block is inside the helper so that one failing key does not keep the later ones from
  // being read.
  const auto read = [&](std::string_view key, std::string& into) {
    try {
      // A value stored as empty text differs from kMissing and so replaces the location. For "New
      // DB Path" this makes ResolveLibraryDatabase fall back to the default file.
      std::string value = host.GetINISetting(kCDJOptionsKey, key, kMissing, kRegistryFile);
      if (value != kMissing) into = std::move(value);
    } catch (...) {
      // A value that cannot be read leaves the location as it was.
    }
  };
  read("New DB Path", locations.gLibraryDatabase);
  read("Music File Directory", locations.gLibraryRoot);
  read("Playlist Directory", locations.PlaylistPath);
  read("Image Directory", locations.gAlbumCoverFolder);
}

void SaveLibraryLocations(host::HostApplication& host, const LibraryLocations& locations) {
  const auto save = [&](const LibrarySettingKey& key, const std::string& value) {
    host.SaveINISetting(kSettingsSection, key.name, value, kSettingsFile);
  };
  save(kLibraryRoot, locations.gLibraryRoot);
  save(kLibraryDatabase, locations.gLibraryDatabase);
  save(kPlaylistPath, locations.PlaylistPath);
  save(kAlbumCoverFolder, locations.gAlbumCoverFolder);
}

bool SlinkeServerInstalled(host::HostApplication& host) noexcept {
  try {
    return !host.GetINISetting(kSlinkeServerOptionsKey, "COM Ports to Check", "", kRegistryFile).empty();
  } catch (...) {
    return false;
  }
}

}  // namespace kvo::library
