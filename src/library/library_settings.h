#pragma once

// The library settings: the keys of section "Corvane" of "kvoMusic.ini" that
// the plug-in and the maintenance program both use, each with what a missing
// key means. The plug-in reads the locations at start-up and saves them after
// resolving the database, its setup window shows and writes every key here,
// and the maintenance program reads them all at the start of a run.
//
// A few keys mean different things when missing, on purpose: the maintenance
// program applies its own defaults, which become the setup window's values
// once the setup window has saved the library settings (it writes every key).
// These keys are marked below; keep both values.

#include <string_view>

namespace kvo::library {

inline constexpr std::string_view kSettingsFile = "kvoMusic.ini";
inline constexpr std::string_view kSettingsSection = "Corvane";

// The marker value of "Vazodo_CDJ_DB" that asks for the CDJ program's database.
inline constexpr std::string_view kDefaultDatabaseMarker = "default";

struct LibrarySettingKey {
  std::string_view name;
  // What the plug-in takes for a missing key (its reading and its setup window).
  std::string_view plugin_default;
  // What the maintenance program takes for a missing key.
  std::string_view maintenance_default;
};

// Locations of the library.
inline constexpr LibrarySettingKey kLibraryRoot{"LibraryRoot", "", ""};
// Differs: the plug-in resolves the marker "default"; the maintenance program
// takes the stored path as it is.
inline constexpr LibrarySettingKey kLibraryDatabase{"Vazodo_CDJ_DB", kDefaultDatabaseMarker, ""};
inline constexpr LibrarySettingKey kAlbumCoverFolder{"AlbumCoverFolder", "", ""};
inline constexpr LibrarySettingKey kPlaylistPath{"PlayListPath", "", ""};
inline constexpr LibrarySettingKey kPlaylistPath2{"PlayListPath2", "", ""};
inline constexpr LibrarySettingKey kFromFilesPath{"FromFilesPath", "", ""};
inline constexpr LibrarySettingKey kExcludeList{"ExcludeList", "", ""};
// The web path of the album covers (also one of the plug-in's web paths).
inline constexpr LibrarySettingKey kCoverPath{"coverPath", "/kvoMusic/albumcovers/", "/kvoMusic/albumcovers/"};

// Album picker and generated playlists.
inline constexpr LibrarySettingKey kImagesWide{"ImagesWide", "5", "5"};
inline constexpr LibrarySettingKey kImagesHigh{"ImagesHigh", "3", "3"};
inline constexpr LibrarySettingKey kPickerMinimum{"PickerMinimum", "8", "8"};
inline constexpr LibrarySettingKey kMaxPlaylistLength{"MaxPlaylistLength", "100", "100"};
// Differs: the setup window shows 1, the maintenance program takes 0.
inline constexpr LibrarySettingKey kArtistThreshold{"ArtistThreshold", "1", "0"};

// Check boxes ("0" or "1").
inline constexpr LibrarySettingKey kArtistPlaylist{"ArtistPlaylist", "1", "1"};
inline constexpr LibrarySettingKey kGenrePlaylist{"GenrePlaylist", "1", "1"};
// Differs: the setup window shows 1, the maintenance program takes 0.
inline constexpr LibrarySettingKey kRandomizePlaylist{"RandomizePlaylist", "1", "0"};
// Differs: the setup window shows 0, the maintenance program takes 1.
inline constexpr LibrarySettingKey kID3Reconcile{"ID3Reconcile", "0", "1"};

// Options (the index of the chosen option, "0" the first).
inline constexpr LibrarySettingKey kFlatStructure{"FlatStructure", "0", "0"};
inline constexpr LibrarySettingKey kLibraryDepthOption{"LibraryDepthOption", "0", "0"};
inline constexpr LibrarySettingKey kReconcileOption{"ReconcileOption", "0", "0"};
inline constexpr LibrarySettingKey kPickerFormatOption{"PickerFormatOption", "0", "0"};
inline constexpr LibrarySettingKey kID3ActionOption{"ID3ActionOption", "0", "0"};
inline constexpr LibrarySettingKey kPlaylistByAlbumOption{"PlaylistByAlbumOption", "0", "0"};

// The mode flags of a maintenance run: the setup window writes "0" to all
// nine, then "1" to the chosen one; a missing flag is not set.
inline constexpr LibrarySettingKey kAddFiles{"AddFiles", "0", "0"};
inline constexpr LibrarySettingKey kPlaylistsOnly{"PlaylistsOnly", "0", "0"};
inline constexpr LibrarySettingKey kReconcile{"Reconcile", "0", "0"};
inline constexpr LibrarySettingKey kID3Update{"ID3Update", "0", "0"};
inline constexpr LibrarySettingKey kID3Write{"ID3Write", "0", "0"};
inline constexpr LibrarySettingKey kAlbumPicker{"AlbumPicker", "0", "0"};
inline constexpr LibrarySettingKey kPlaToM3u{"PlaToM3u", "0", "0"};
inline constexpr LibrarySettingKey kM3uToPla{"M3uToPla", "0", "0"};
inline constexpr LibrarySettingKey kMakeRemote{"MakeRemote", "0", "0"};

}  // namespace kvo::library
