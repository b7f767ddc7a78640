/*
 * Reads a run's settings through the host as text and converts each to its type. Read fixes the
 * section and file, the two Get functions add the lenient conversions for flags and numbers, and
 * ReadRunSettings fills the whole structure. Values derived from other settings, the exclusion
 * array and the implied reconcile mode, come last, once what they depend on is read.
 */
#include "maintenance/run_settings.h"

#include "common/text.h"
#include "common/vb.h"
#include "platform/host/host_application.h"

namespace kvo::maintenance {
namespace {

std::string Read(host::HostApplication& host, std::string_view key, std::string_view default_value) {
  return host.GetINISetting(kSettingsSection, key, default_value, kSettingsFile);
}

}  // namespace

bool GetBooleanSetting(host::HostApplication& host, std::string_view key, std::int16_t default_value) {
  const std::string text = Read(host, key, std::to_string(default_value));
  // The default goes through the same test as a stored text: 1 becomes "1" and is true, 0 is
  // false. Other numbers, such as "2" or "-1", are false as well.
  return text == "1" || EqualsNoCase(text, "true");
}

std::int16_t GetIntegerSetting(host::HostApplication& host, std::string_view key, std::int16_t default_value) {
  const std::string text = Read(host, key, std::to_string(default_value));
  // Text that is no number gives 0, not the default: "abc" for MaxPlaylistLength gives 0, though
  // its default is 100.
  return IsNumeric(text) ? ToInteger(Variant(text)) : std::int16_t{0};
}

RunSettings ReadRunSettings(host::HostApplication& host) {
  RunSettings s;
  s.gFromFilesPath = Read(host, "FromFilesPath", "");
  s.gLibraryRoot = Read(host, "LibraryRoot", "");
  s.gExcludeList = Read(host, "ExcludeList", "");
  s.gPlayListPath = AddBackslash(Read(host, "PlayListPath", ""));
  s.gPlayListPath2 = AddBackslash(Read(host, "PlayListPath2", ""));
  s.gDatabasePath = Read(host, "Vazodo_CDJ_DB", "");
  s.gAlbumCoverFolder = AddBackslash(Read(host, "AlbumCoverFolder", ""));
  // Unlike GetBooleanSetting, this conversion does not take unknown text as false: ToBoolean
  // raises an error on text it cannot convert, which ends the reading.
  s.gPickerFormatOption = ToBoolean(Variant(Read(host, "PickerFormatOption", "0")));
  s.gID3ActionOption = ToBoolean(Variant(Read(host, "ID3ActionOption", "0")));
  s.gCoverPath = FixPath(Read(host, "coverPath", "/kvoMusic/albumcovers/"));
  s.gImagesWide = ToInteger(Variant(Read(host, "ImagesWide", "5")));
  s.gImagesHigh = ToInteger(Variant(Read(host, "ImagesHigh", "3")));
  const std::string picker_minimum = Read(host, "PickerMinimum", "8");
  // Two fallbacks apply: 8 is the default handed to the host, while a stored text that is no
  // number counts as 1.
  s.gPickerMinimum = IsNumeric(picker_minimum) ? ToInteger(Variant(picker_minimum)) : std::int16_t{1};
  s.mArtistThreshold = GetIntegerSetting(host, "ArtistThreshold", 0);
  s.mMaxPlaylistLength = GetIntegerSetting(host, "MaxPlaylistLength", 100);
  s.mLibraryDepth = GetBooleanSetting(host, "LibraryDepthOption", 0);
  s.mFlatStructure = GetBooleanSetting(host, "FlatStructure", 0);
  s.mReconcileReport = GetBooleanSetting(host, "ReconcileOption", 0);
  s.mArtistPlaylist = GetBooleanSetting(host, "ArtistPlaylist", 1);
  s.mGenrePlaylist = GetBooleanSetting(host, "GenrePlaylist", 1);
  s.mPlaylistsOnly = GetBooleanSetting(host, "PlaylistsOnly", 0);
  s.mID3Reconcile = GetBooleanSetting(host, "ID3Reconcile", 1);
  s.mAddFiles = GetBooleanSetting(host, "AddFiles", 0);
  s.mID3Write = GetBooleanSetting(host, "ID3Write", 0);
  s.mID3Update = GetBooleanSetting(host, "ID3Update", 0);
  s.mReconcile = GetBooleanSetting(host, "Reconcile", 0);
  s.mAlbumPicker = GetBooleanSetting(host, "AlbumPicker", 0);
  s.mPlaToM3u = GetBooleanSetting(host, "PlaToM3u", 0);
  s.mM3uToPla = GetBooleanSetting(host, "M3uToPla", 0);
  s.mMakeRemote = GetBooleanSetting(host, "MakeRemote", 0);
  s.mPlaylistByAlbum = GetBooleanSetting(host, "PlaylistByAlbumOption", 0);
  s.mRandomizePlaylist = GetBooleanSetting(host, "RandomizePlaylist", 0);
  // Exclusions, and the playlists-only flag that implies the reconcile mode.
  if (!s.gExcludeList.empty()) {
    s.mExcludeListEmpty = false;
    s.gExcludeArray = Split(s.gExcludeList, ",");
  } else {
    s.mExcludeListEmpty = true;
    // The array keeps one empty element, so code that walks it finds an entry even without
    // exclusions; mExcludeListEmpty tells the two cases apart.
    s.gExcludeArray = {""};
  }
  // Must follow the reading of Reconcile above, which would otherwise overwrite the implied value.
  if (s.mPlaylistsOnly) s.mReconcile = true;
  return s;
}

}  // namespace kvo::maintenance
