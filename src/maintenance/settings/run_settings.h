#pragma once

// The settings of one maintenance run, read once at start-up from section
// "Corvane" of "kvoMusic.ini" through the host, in a fixed order, with the
// program's own defaults (library/library_settings.h). The program never
// writes a setting.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/path_text.h"

namespace kvo::host {
class HostApplication;
}

namespace kvo::maintenance {

struct RunSettings {
  // Shared values.
  std::string gFromFilesPath;
  std::string gLibraryRoot;
  std::string gExcludeList;
  std::vector<std::string> gExcludeArray{""};
  std::string gPlayListPath;
  std::string gPlayListPath2;
  std::string gDatabasePath;  // the setting as stored ("default" is resolved by the run)
  std::string gAlbumCoverFolder;
  std::string gCoverPath;
  bool gPickerFormatOption = false;
  bool gID3ActionOption = false;
  std::int16_t gImagesWide = 5;
  std::int16_t gImagesHigh = 3;
  std::int16_t gPickerMinimum = 8;

  // Members of the window.
  std::int16_t mArtistThreshold = 0;
  std::int16_t mMaxPlaylistLength = 100;
  bool mLibraryDepth = false;
  bool mFlatStructure = false;
  bool mReconcileReport = false;
  bool mArtistPlaylist = true;
  bool mGenrePlaylist = true;
  bool mPlaylistsOnly = false;
  bool mID3Reconcile = true;
  bool mAddFiles = false;
  bool mID3Write = false;
  bool mID3Update = false;
  bool mReconcile = false;
  bool mAlbumPicker = false;
  bool mPlaToM3u = false;
  bool mM3uToPla = false;
  bool mMakeRemote = false;
  bool mPlaylistByAlbum = false;
  bool mRandomizePlaylist = false;
  bool mExcludeListEmpty = true;

  // A line for each number setting whose text is no number and that counts
  // as a fixed value instead: 'setting MaxPlaylistLength="abc" is not a
  // number: it counts as 0'.
  std::vector<std::string> numbers_not_read;
};

// True when the stored text is exactly "1" or "true" in any case. Throws what the host throws.
bool GetBooleanSetting(host::HostApplication& host, std::string_view key, std::int16_t default_value);

// The stored text as a 16-bit number when it is numeric, else 0. Throws
// VbError (overflow) for a number outside the 16-bit range.
std::int16_t GetIntegerSetting(host::HostApplication& host, std::string_view key, std::int16_t default_value);

// A folder setting of the run: the path with "/" appended unless it ends in
// one; "" gives "/" (unlike the plug-in's AddFolderBackslash, which keeps "").
// The web path of the covers goes through FixPath (common/path_text.h).
inline std::string AddBackslash(std::string_view path) { return WithTrailingSlash(path); }

// Reads every setting in the start-up's order (steps 3, 8 and 9). Throws
// HouseFault, naming the setting, its text and file and what it must be, on
// a setting that fails its conversion or is out of range; names in
// numbers_not_read those that count as a fixed value.
RunSettings ReadRunSettings(host::HostApplication& host);

}  // namespace kvo::maintenance
