/*
 * Describes the setup window's setting controls as one constant table and answers lookups in it.
 * Small builder functions turn a control name and a settings key into a row, taking the default
 * from the key itself or from the style and switch key lists. The table is built from those rows
 * at compile time and never changes afterwards. Callers read it whole as a span, or search it by
 * control name or by settings key. The tab names and the device and voice phrase labels are
 * separate lists, handed out the same way.
 */
#include "setup/control_table.h"

#include <array>

#include "library/library_settings.h"
#include "runtime/settings/settings_keys.h"

namespace kvo::setup {
namespace {

namespace keys = runtime::settings_keys;
namespace lib = library;
using enum ControlKind;

// Searches the style keys for an exact match. An unknown key gives an empty default and still
// compiles, so a misspelt key in a Style row shows up as an empty box, not as a build error.
constexpr std::string_view StyleDefault(std::string_view key) {
  for (const auto& style : keys::kStyleKeys) {
    if (style.name == key) return style.default_value;
  }
  return {};
}

// The same search over the switch keys, with "0" for a key that is not listed. That is an
// unchecked box, since a check box holds 0, 1 or 2.
constexpr std::string_view SwitchDefault(std::string_view key) {
  for (const auto& entry : keys::kSwitchKeys) {
    if (entry.name == key) return entry.default_value;
  }
  return "0";
}

// Builds a text box row whose key and default come from the same Key object, so the two cannot
// drift apart. Leaving out the tooltip gives an empty one.
constexpr ControlRow Text(std::string_view name, const keys::Key& key, std::string_view tab, std::string_view group,
                          std::string_view label, std::string_view tooltip = {}) {
  return {name, kText, key.name, key.default_value, tab, group, label, tooltip};
}
// Builds a row for a library setting, of whichever kind the caller names, with plugin_default as
// its default. Options are the choices of an option group in one text, divided by "|":
// "Mouse|Touch" has Mouse at index 0 and Touch at index 1. The group's value is the selected
// index, so reordering the choices changes what an existing value means.
constexpr ControlRow Lib(std::string_view name, ControlKind kind, const lib::LibrarySettingKey& key,
                         std::string_view tab, std::string_view group, std::string_view label,
                         std::string_view options = {}) {
  // The empty braces fill the tooltip, which comes before the options in a row; without them the
  // options text would land in the tooltip.
  return {name, kind, key.name, key.plugin_default, tab, group, label, {}, options};
}
// Builds a text box row that is placed on the "Skin" tab without being told. Style("aNum", "num",
// ...) takes its default from the style key named "num".
constexpr ControlRow Style(std::string_view name, std::string_view key, std::string_view group,
                           std::string_view label, std::string_view tooltip = {}) {
  return {name, kText, key, StyleDefault(key), "Skin", group, label, tooltip};
}
// Builds a check box row with the default of its switch key. The caption goes where the other
// builders put the label.
constexpr ControlRow Check(std::string_view name, std::string_view key, std::string_view tab, std::string_view group,
                           std::string_view caption, std::string_view tooltip = {}) {
  return {name, kCheck, key, SwitchDefault(key), tab, group, caption, tooltip};
}

// Group headings shared by several rows are constants, so the rows carry identical text. The
// double space here is part of that text.
constexpr std::string_view kBack = "Background  Preferences";
// The trailing underscore keeps this name apart from the enumerator kText, which the using enum
// above brings into the same scope.
constexpr std::string_view kText_ = "Text Color Preferences";
constexpr std::string_view kRelative = "Server- Relative File Locations";
constexpr std::string_view kFull = "Full Path File Locations";
constexpr std::string_view kIcons = "Icon Buttons";
constexpr std::string_view kTextButtons = "Text Buttons";
constexpr std::string_view kLyricsSites = "Lyrics Sites";

// The array's length and element type are deduced from its entries, so each entry must already be
// a ControlRow: a builder call or a spelled-out ControlRow, not bare braces. Rows are spelled out
// where no builder fits: a check box whose default comes from a Key object instead of the switch
// list, a box whose default is filled in on loading, or an option group whose key is given as
// plain text. Both searches below run in this order.
constexpr std::array kControls{
    // General.
    Text("aPollForStateChangeTime", keys::kPollForStateChangeTime, "General", "Generic Player Controls",
         "Polling Interval", "Time between updates of Browser "),
    Check("aAutoShuffle", "AutoShuffle", "General", "Generic Player Controls", "Auto Shuffle Playlist",
          "When checked then contents will be shuffled when loaded into a player"),
    Check("aDebugMode", "debugMode", "General", "Miscellaneous", "Debug Mode"),
    ControlRow{"aShowInMenu", kCheck, keys::kShowInMenu.name, keys::kShowInMenu.default_value, "General", "Miscellaneous", "Show In Menu", {}},
    Check("aScriptEnable", "ScriptEnable", "General", "Miscellaneous", "Enable Scripting"),
    Text("agServer", keys::kServer, "General", "Web Servers", "Help Server"),
    Text("aHSIP", keys::kHSIP, "General", "Web Servers", "Homeseer WAN IP"),
    // Files.
    Lib("aLibraryDepthOption", kOption, lib::kLibraryDepthOption, "Files", "Folder Identification", "",
        "Artist\\Album\\Track|txt list of folders"),
    Lib("aFlatStructure", kOption, lib::kFlatStructure, "Files", "Library Structure", "",
        "Tiered Artist\\Album\\Track|Flat Artist_Track"),
    // The default is the host folder's drive; the load puts it in.
    ControlRow{"aHSDrive", kText, keys::kHSDrive, "", "Files", "Shared Drive Names", "Homeseer Drive", {}},
    Text("aCoverPath", keys::kCoverPath, "Files", kRelative, "Album Cover"),
    Text("aImgPath", keys::kImgPath, "Files", kRelative, "Images"),
    Text("aSplPath", keys::kSplPath, "Files", kRelative, "Splash Screen"),
    Text("aButPath", keys::kButPath, "Files", kRelative, "Buttons"),
    Text("aBakPath", keys::kBakPath, "Files", kRelative, "Backgrounds"),
    Text("aNumPath", keys::kNumPath, "Files", kRelative, "Numbers"),
    Lib("aLibraryRoot", kText, lib::kLibraryRoot, "Files", kFull, "MP3 Library Root Folder"),
    // An empty text shows the library database under the host folder; see the load.
    ControlRow{"aLibraryDatabase", kText, lib::kLibraryDatabase.name, "", "Files", kFull, "Album / Track Database", {}},
    Lib("aPlaylistPath", kText, lib::kPlaylistPath, "Files", kFull, ".pla Playllist Folder"),
    Text("aPlaylistPath2", keys::kPlaylistPath2, "Files", kFull, ".m3u Playllist Folder"),
    Lib("aAlbumCoverFolder", kText, lib::kAlbumCoverFolder, "Files", kFull, "Album Cover Folder"),
    // Skin.
    Style("aNum", "num", kBack, "Number Set Id"),
    Style("aBsz", "bsz", kBack, "Button Set Id"),
    Style("aBgc", "bgc", kBack, "Button Panel Id"),
    Style("aBga", "bga", kBack, "Image Main Screen Id"),
    Style("aRbc", "rbc", kBack, "Album Cover Shade Id", "select from  (d  m  l)"),
    Style("aAcb", "acb", kBack, "Album Cover Border Size"),
    Style("aBcb", "bcb", kBack, "Color Controls"),
    Style("aBca", "bca", kBack, "Color Top"),
    Style("aTch", "tch", kText_, "Next Track"),
    Style("aTci", "tci", kText_, "Previous Track"),
    Style("aTcb", "tcb", kText_, "Artist"),
    Style("aTca", "tca", kText_, "Labels"),
    Style("aTcc", "tcc", kText_, "Album"),
    Style("aTcd", "tcd", kText_, "Track"),
    Style("aTce", "tce", kText_, "Track Number"),
    Style("aTcf", "tcf", kText_, "Track Length"),
    Style("aTcg", "tcg", kText_, "Elapsed Time"),
    Check("aExcludeElapsedTime", "ExcludeElapsedTime", "Skin", "", "Exclude Elapsed Time ",
          "Check if Elapsed Time Updates are not to be performed"),
    Text("aPixelWidth", keys::kPixelWidth, "Skin", "kvoMusic.jpg", "Pixel Width"),
    // Controls.
    Check("aExpcon", "expcon", "Controls", kIcons, "Explode / Condense"),
    Check("aAwaken", "awaken", "Controls", kIcons, "Awaken / Sleep"),
    Check("aPreview", "preview", "Controls", kIcons, "Preview"),
    Check("aNext", "next", "Controls", kIcons, "Next Track"),
    Check("aPrev", "prev", "Controls", kIcons, "Previous Track"),
    Check("aOptimize", "optimize", "Controls", kIcons, "Optimize"),
    Check("aStop", "stop", "Controls", kIcons, "Stop"),
    Check("aPlay", "play", "Controls", kIcons, "Play"),
    Check("aLoop", "loop", "Controls", kIcons, "Loop"),
    Check("aPause", "pause", "Controls", kIcons, "Pause"),
    Check("aMute", "mute", "Controls", kIcons, "Mute"),
    Check("aMode", "mode", "Controls", kIcons, "Mode"),
    Check("aVolp", "volp", "Controls", kIcons, "Volume Up"),
    Check("aVolm", "volm", "Controls", kIcons, "Volume Down"),
    Check("aAlternate", "alternate", "Controls", kIcons, "Alternate"),
    Check("aSpeaker1", "speaker1", "Controls", kIcons, "Speaker 1"),
    Check("aSpeaker2", "speaker2", "Controls", kIcons, "Speaker 2"),
    Check("aShuffle", "shuffle", "Controls", kIcons, "Shuffle"),
    Check("aCustom2", "custom2", "Controls", kIcons, "Custom"),
    Check("aBio", "bio", "Controls", kTextButtons, "Bio Display"),
    Check("aLyrics", "lyrics", "Controls", kTextButtons, "Lyrics Display"),
    Check("aBurn", "burn", "Controls", kTextButtons, "Burn to CD"),
    Check("aSearch", "search", "Controls", kTextButtons, "Search Database"),
    Check("aBuild", "build", "Controls", kTextButtons, "Build Playlist"),
    Text("aLyricsSearchURL", keys::kLyricsSearchURL, "Controls", kLyricsSites, "Search Site",
         "Web address whose search.html finds lyrics (empty: no web search)"),
    Text("aLyricsPageURL", keys::kLyricsPageURL, "Controls", kLyricsSites, "Lyrics Site",
         "Web address whose text.html shows the lyrics found"),
    Text("aLyricsBanner", keys::kLyricsBanner, "Controls", kLyricsSites, "Banner",
         "Text the lyrics site puts on its pages, removed from the lyrics"),
    Check("aShowVolume", "ShowVolume", "Controls", "Global Volume Selection", "Show Volume Level"),
    Text("aVolumeDC", keys::kVolumeDC, "Controls", "Global Volume Selection", "Volume Device ",
         "Homeseer Device Code Where String has Current Volume Level"),
    Text("aGraphicAlt", keys::kGraphicAlt, "Controls", "Image Alternate Text", "Graphic"),
    Text("aCoverAlt", keys::kCoverAlt, "Controls", "Image Alternate Text", "Cover"),
    // TTF.
    ControlRow{"aHomeseerTTFCommands", kCheck, keys::kHomeseerTTFCommands.name, keys::kHomeseerTTFCommands.default_value, "TTF", "", "Accept Commands via Homeseer Log", {}},
    Check("aPopulateTTFDevices", "PopulateTTFDevices", "TTF", "", "Populate TTF Virtual Devices"),
    // Library.
    Lib("aFromFilesPath", kText, lib::kFromFilesPath, "Library", "Populate Database", "non-Library Path to Files"),
    Lib("aID3VersionOption", kOption, {"ID3VersionOption", "0", "0"}, "Library", "ID3 Version", "",
        "Use Version 1|Use Version 2"),
    Lib("aID3ActionOption", kOption, lib::kID3ActionOption, "Library", "Update Action", "",
        "Write Entire Library|Write Differences"),
    Lib("aExcludeList", kText, lib::kExcludeList, "Library", "Shelf Wise",
        "Folders in Library that do not contain MP3 tracks"),
    Lib("aID3Reconcile", kCheck, lib::kID3Reconcile, "Library", "Shelf Wise", "Include ID3 Reconcillation"),
    Lib("aReconcileOption", kOption, lib::kReconcileOption, "Library", "Reconcile Output", "",
        "Errors report in Acess|Errors report in text file"),
    // Build PL.
    Lib("aPickerMinimum", kText, lib::kPickerMinimum, "Build PL", "Album Picker", "Min Num Tracks"),
    Lib("aImagesWide", kText, lib::kImagesWide, "Build PL", "Album Picker", "Cols"),
    Lib("aImagesHigh", kText, lib::kImagesHigh, "Build PL", "Album Picker", "Rows"),
    Lib("aPickerFormatOption", kOption, lib::kPickerFormatOption, "Build PL", "Target Browser", "", "Mouse|Touch"),
    Lib("aMaxPlaylistLength", kText, lib::kMaxPlaylistLength, "Build PL", "Auto Playlist Generation",
        "Maximum Playlist Length"),
    Lib("aGenrePlaylist", kCheck, lib::kGenrePlaylist, "Build PL", "Auto Playlist Generation",
        "BuildPlaylistByGenre"),
    Lib("aRandomizePlaylist", kCheck, lib::kRandomizePlaylist, "Build PL", "Auto Playlist Generation",
        "Randomize Tracks"),
    Lib("aArtistPlaylist", kCheck, lib::kArtistPlaylist, "Build PL", "Artist Playlists", "Build Playlist By Artist"),
    Lib("aArtistThreshold", kText, lib::kArtistThreshold, "Build PL", "Artist Playlists",
        "Exclude Artists that have under"),
    Lib("aPlaylistByAlbumOption", kOption, lib::kPlaylistByAlbumOption, "Build PL", "Artist Playlists", "",
        "By Track|By Album"),
    // Playlists.
    ControlRow{"aPlaylistOption", kOption, "PlaylistOption", "0", "Playlists", "Playlist Folder", "", {}, "pla playlists|m3u playlists"},
    ControlRow{"aPlaylistTargetOption", kOption, "PlaylistTargetOption", "0", "Playlists", "Target for ", "", {}, "Browser or VR|HS Device"},
};

// The first eight names are the tabs that the rows above refer to, and a row's tab text has to
// match one of them letter for letter. The two player tabs have no rows in the table. The length
// is written out: an eleventh name without raising it does not compile, and a removed name leaves
// an empty entry at the end.
constexpr std::array<std::string_view, 10> kTabs{"General", "Files", "Skin", "Controls", "TTF",
                                                 "Library", "Build PL", "Playlists", "Player 1", "Player 2"};

// The labels carry no key, so a label is known by its position alone: index 0 is "Current Song
// Device" and index 15 is "Update Device". Inserting one in the middle shifts those after it.
constexpr std::array<std::string_view, 16> kRoleLabels{
    "Current Song Device", "Explode Device (1st of 10)", "Album Device", "Artist Device",
    "Track Device", "Track Time Device", "Cover Device", "CDJID Device",
    "Track Number Device", "Lyrics Device", "Search Device", "Playlist Device",
    "Current Player Device", "Last 10 Device", "Status Device", "Update Device"};

// Known by position as well, from "Awaken / Sleep" at 0 to "What is Playing" at 13.
constexpr std::array<std::string_view, 14> kVoiceLabels{
    "Awaken / Sleep", "Next Track", "Previous Track", "Stop", "Play", "Pause", "Mute",
    "Volume Up", "Volume Down", "Speaker 1", "Speaker 2", "Custom", "Playlist", "What is Playing"};

}  // namespace

// The span refers to a constant with static lifetime, so it may be kept for the whole run.
std::span<const ControlRow> SettingControls() noexcept { return kControls; }

// Compares the whole name, case included: "aStop" finds the Stop check box, while "stop", which is
// its key, gives null. The pointer leads into the constant table and must not be deleted.
const ControlRow* FindControl(std::string_view name) noexcept {
  for (const auto& setting_control : kControls) {
    if (setting_control.name == name) return &setting_control;
  }
  return nullptr;
}

// Finds a row by the setting it stores, so "stop" leads to the row named "aStop". If rows shared a
// key, the earliest in the table would be returned. Null means that no row here has that key, so
// callers must test the result before using it.
const ControlRow* FindByKey(std::string_view key) noexcept {
  for (const auto& setting_control : kControls) {
    if (setting_control.key == key) return &setting_control;
  }
  return nullptr;
}

std::span<const std::string_view> Tabs() noexcept { return kTabs; }
std::span<const std::string_view> RoleDeviceLabels() noexcept { return kRoleLabels; }
std::span<const std::string_view> VoicePhraseLabels() noexcept { return kVoiceLabels; }

}  // namespace kvo::setup
