#include "maintenance/settings/run_settings.h"

#include <filesystem>

#include "common/text.h"
#include "common/vb.h"
#include "common/vb_error.h"
#include "library/library_settings.h"
#include "maintenance/window/fault_text.h"
#include "platform/host/host_application.h"

namespace kvo::maintenance {
namespace {

using library::LibrarySettingKey;

std::string ReadText(host::HostApplication& host, std::string_view key, std::string_view default_value) {
  return host.GetINISetting(library::kSettingsSection, key, default_value, library::kSettingsFile);
}

// A library setting with the maintenance program's default.
std::string Read(host::HostApplication& host, const LibrarySettingKey& key) {
  return ReadText(host, key.name, key.maintenance_default);
}

bool IsSetText(std::string_view text) { return text == "1" || EqualsNoCase(text, "true"); }

std::int16_t NumberOrZero(const std::string& text) {
  return IsNumeric(text) ? ToInteger(Variant(text)) : std::int16_t{0};
}

bool ReadFlag(host::HostApplication& host, const LibrarySettingKey& key) { return IsSetText(Read(host, key)); }

// A setting whose text the run cannot take: named with its text and file,
// and what it must be: "setting ImagesWide="" of section [Corvane] in
// HOME/Config/kvoMusic.ini is not a number: give it a whole number".
[[noreturn]] void Unreadable(host::HostApplication& host, const LibrarySettingKey& key, const std::string& text,
                             std::string_view why) {
  throw HouseFault("setting " + std::string(key.name) + "=\"" + text + "\" of section [" +
                   std::string(library::kSettingsSection) + "] in " +
                   (std::filesystem::path(host.GetAppPath()) / "Config" / library::kSettingsFile).string() + " " +
                   std::string(why));
}

constexpr std::string_view kNotBoolean = "is not a number, True or False: give it 1 (on) or 0 (off)";

// A mode flag: set by "1" or "true" as the other flags are; a text that is
// no number, True or False ("yes") stops the start-up with the setting's
// name and text, rather than leave the run without a mode.
bool ReadModeFlag(host::HostApplication& host, const LibrarySettingKey& key) {
  const std::string text = Read(host, key);
  if (!text.empty() && !IsNumeric(text) && !EqualsNoCase(text, "true") && !EqualsNoCase(text, "false")) {
    Unreadable(host, key, text,
               "is not a number, True or False, so which mode to run is not known: give it 1 (the mode to run) or 0");
  }
  return IsSetText(text);
}

// A setting read and converted; a conversion that fails names the setting,
// its text and file, and what it must be.
template <class Convert>
auto ReadConverted(host::HostApplication& host, const LibrarySettingKey& key, std::string_view wanted,
                   Convert convert) {
  const std::string text = Read(host, key);
  try {
    return convert(text);
  } catch (const VbError& error) {
    Unreadable(host, key, text,
               error.Number() == kErrOverflow ? "is outside -32768 to 32767: give it a whole number within them"
                                              : wanted);
  }
}

std::int16_t ReadInteger(host::HostApplication& host, const LibrarySettingKey& key) {
  return ReadConverted(host, key, "is not a number: give it a whole number",
                       [](const std::string& text) { return ToInteger(Variant(text)); });
}

bool ReadBoolean(host::HostApplication& host, const LibrarySettingKey& key) {
  return ReadConverted(host, key, kNotBoolean, [](const std::string& text) { return ToBoolean(Variant(text)); });
}

// A number setting whose text, when it is no number, counts as `fallback`
// (named in `not_read`).
std::int16_t ReadNumberOr(host::HostApplication& host, const LibrarySettingKey& key, std::int16_t fallback,
                          std::vector<std::string>& not_read) {
  return ReadConverted(host, key, "is not a number: give it a whole number", [&](const std::string& text) {
    if (IsNumeric(text)) return ToInteger(Variant(text));
    not_read.push_back("setting " + std::string(key.name) + "=\"" + text + "\" is not a number: it counts as " +
                       std::to_string(fallback));
    return fallback;
  });
}

}  // namespace

bool GetBooleanSetting(host::HostApplication& host, std::string_view key, std::int16_t default_value) {
  return IsSetText(ReadText(host, key, std::to_string(default_value)));
}

std::int16_t GetIntegerSetting(host::HostApplication& host, std::string_view key, std::int16_t default_value) {
  return NumberOrZero(ReadText(host, key, std::to_string(default_value)));
}

RunSettings ReadRunSettings(host::HostApplication& host) {
  namespace keys = library;
  RunSettings s;
  s.gFromFilesPath = Read(host, keys::kFromFilesPath);
  s.gLibraryRoot = Read(host, keys::kLibraryRoot);
  s.gExcludeList = Read(host, keys::kExcludeList);
  s.gPlayListPath = AddBackslash(Read(host, keys::kPlaylistPath));
  s.gPlayListPath2 = AddBackslash(Read(host, keys::kPlaylistPath2));
  s.gDatabasePath = Read(host, keys::kLibraryDatabase);
  s.gAlbumCoverFolder = AddBackslash(Read(host, keys::kAlbumCoverFolder));
  s.gPickerFormatOption = ReadBoolean(host, keys::kPickerFormatOption);
  s.gID3ActionOption = ReadBoolean(host, keys::kID3ActionOption);
  s.gCoverPath = FixPath(Read(host, keys::kCoverPath));
  s.gImagesWide = ReadInteger(host, keys::kImagesWide);
  s.gImagesHigh = ReadInteger(host, keys::kImagesHigh);
  s.gPickerMinimum = ReadNumberOr(host, keys::kPickerMinimum, 1, s.numbers_not_read);
  s.mArtistThreshold = ReadNumberOr(host, keys::kArtistThreshold, 0, s.numbers_not_read);
  s.mMaxPlaylistLength = ReadNumberOr(host, keys::kMaxPlaylistLength, 0, s.numbers_not_read);
  s.mLibraryDepth = ReadFlag(host, keys::kLibraryDepthOption);
  s.mFlatStructure = ReadFlag(host, keys::kFlatStructure);
  s.mReconcileReport = ReadFlag(host, keys::kReconcileOption);
  s.mArtistPlaylist = ReadFlag(host, keys::kArtistPlaylist);
  s.mGenrePlaylist = ReadFlag(host, keys::kGenrePlaylist);
  s.mPlaylistsOnly = ReadModeFlag(host, keys::kPlaylistsOnly);
  s.mID3Reconcile = ReadFlag(host, keys::kID3Reconcile);
  s.mAddFiles = ReadModeFlag(host, keys::kAddFiles);
  s.mID3Write = ReadModeFlag(host, keys::kID3Write);
  s.mID3Update = ReadModeFlag(host, keys::kID3Update);
  s.mReconcile = ReadModeFlag(host, keys::kReconcile);
  s.mAlbumPicker = ReadModeFlag(host, keys::kAlbumPicker);
  s.mPlaToM3u = ReadModeFlag(host, keys::kPlaToM3u);
  s.mM3uToPla = ReadModeFlag(host, keys::kM3uToPla);
  s.mMakeRemote = ReadModeFlag(host, keys::kMakeRemote);
  s.mPlaylistByAlbum = ReadFlag(host, keys::kPlaylistByAlbumOption);
  s.mRandomizePlaylist = ReadFlag(host, keys::kRandomizePlaylist);
  // Exclusions, and the playlists-only flag that implies the reconcile mode.
  if (!s.gExcludeList.empty()) {
    s.mExcludeListEmpty = false;
    s.gExcludeArray = Split(s.gExcludeList, ",");
  } else {
    s.mExcludeListEmpty = true;
    s.gExcludeArray = {""};
  }
  if (s.mPlaylistsOnly) s.mReconcile = true;
  return s;
}

}  // namespace kvo::maintenance
