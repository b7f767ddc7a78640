#pragma once

// The keys of section "Corvane" of "kvoMusic.ini" that the plug-in reads,
// each with the default that a missing key means, and the tables that map
// the style and button keys onto their record fields.

#include <array>
#include <string_view>

#include "library/library_settings.h"
#include "runtime/settings/settings_values.h"

namespace kvo::runtime::settings_keys {

struct Key {
  std::string_view name;
  std::string_view default_value;
};

// The plug-in's reading of a library setting (the maintenance program reads
// the same keys, some with other defaults).
constexpr Key PluginKey(const library::LibrarySettingKey& key) { return {key.name, key.plugin_default}; }

// Library locations.
inline constexpr Key kLibraryRoot = PluginKey(library::kLibraryRoot);
inline constexpr Key kLibraryDatabase = PluginKey(library::kLibraryDatabase);
inline constexpr Key kAlbumCoverFolder = PluginKey(library::kAlbumCoverFolder);
inline constexpr Key kPlaylistPath = PluginKey(library::kPlaylistPath);
inline constexpr Key kPlaylistPath2 = PluginKey(library::kPlaylistPath2);
// The default is the host folder's drive; see GetIni.
inline constexpr std::string_view kHSDrive = "HSDrive";

// Web paths.
inline constexpr Key kCoverPath = PluginKey(library::kCoverPath);
inline constexpr Key kImgPath{"imgPath", "/kvoMusic/images/"};
inline constexpr Key kSplPath{"splPath", "/kvoMusic/splash/"};
inline constexpr Key kButPath{"butPath", "/kvoMusic/buttons/"};
inline constexpr Key kBakPath{"bakPath", "/kvoMusic/backs/"};
inline constexpr Key kNumPath{"numPath", "/kvoMusic/numbers/"};

// Server addresses; the port comes from the host's own settings file.
inline constexpr Key kServer{"gServer", "localhost"};
inline constexpr Key kHSIP{"HSIP", ""};
inline constexpr std::string_view kHostSettingsFile = "settings.ini";
inline constexpr std::string_view kHostSettingsSection = "Settings";
inline constexpr Key kHostWebPort{"svrport", "80"};
// The address the host's web server listens on (empty: every interface).
inline constexpr std::string_view kHostWebAddress = "svrip";

// Pages.
inline constexpr Key kPixelWidth{"PixelWidth", "480"};
inline constexpr Key kGraphicAlt{"GraphicAlt", ""};
inline constexpr Key kCoverAlt{"CoverAlt", ""};
inline constexpr Key kVolumeDC{"VolumeDC", ""};
// The lyrics sites of the lyrics window (empty: no web search) and the page
// site's banner text, removed from its pages.
inline constexpr Key kLyricsSearchURL{"LyricsSearchURL", ""};
inline constexpr Key kLyricsPageURL{"LyricsPageURL", ""};
inline constexpr Key kLyricsBanner{"LyricsBanner", ""};

// Role devices and voice phrases.
inline constexpr Key kTTFDevice{"TTFDevice", "z9,z10,z11,z12,z13,z14,z15,z16,z17,z18,z59,z60,z61,z62,z63,z64"};
inline constexpr Key kVRButton{"VRButton", ""};

inline constexpr Key kPollForStateChangeTime{"PollForStateChangeTime", "5"};

// xAP link ("kvoXap.ini").
inline constexpr std::string_view kXapFile = "kvoXap.ini";
inline constexpr std::string_view kXapSection = "Interface";
inline constexpr Key kInterfaceAddress{"InterfaceAddress", "Default"};
inline constexpr Key kBroadcastAddress{"BroadcastAddress", "Default"};

// Read by registration and by the timer window, not by GetIni.
inline constexpr Key kShowInMenu{"ShowInMenu", "1"};
inline constexpr Key kHomeseerTTFCommands{"HomeseerTTFCommands", "0"};

struct StyleKey {
  std::string_view name;
  std::string_view default_value;
  std::string StyleRecord::*field;
};

// In the order they are read.
inline constexpr std::array<StyleKey, 17> kStyleKeys{{
    {"bsz", "02", &StyleRecord::bsz},
    {"bgc", "01", &StyleRecord::bgc},
    {"bca", "#000000", &StyleRecord::bca},
    {"bcb", "#000025", &StyleRecord::bcb},
    {"bga", "01", &StyleRecord::bga},
    {"rbc", "d", &StyleRecord::rbc},
    {"acb", "3", &StyleRecord::acb},
    {"tch", "#ffffff", &StyleRecord::tch},
    {"tci", "ffffff", &StyleRecord::tci},
    {"tcb", "#aa45ff", &StyleRecord::tcb},
    {"tca", "#ffffff", &StyleRecord::tca},
    {"tcc", "#aaccff", &StyleRecord::tcc},
    {"tcd", "#aaccff", &StyleRecord::tcd},
    {"tce", "#ffffff", &StyleRecord::tce},
    {"tcf", "#ffffff", &StyleRecord::tcf},
    {"tcg", "#ffffff", &StyleRecord::tcg},
    {"num", "10", &StyleRecord::num},
}};

// A check box of the settings: a flag of the shared state or of the button record.
struct SwitchKey {
  std::string_view name;
  std::string_view default_value;
  bool SettingsValues::*value = nullptr;  // set for the behaviour switches
  bool ButtonRecord::*button = nullptr;   // set for the buttons
  bool counted = false;                   // counts for gButtonCount
};

// In the order they are read (after PollForStateChangeTime).
inline constexpr std::array<SwitchKey, 30> kSwitchKeys{{
    {"PopulateTTFDevices", "0", &SettingsValues::gPopulateTTFDevices, nullptr, false},
    {"AutoShuffle", "1", &SettingsValues::gAutoShuffle, nullptr, false},
    {"expcon", "1", nullptr, &ButtonRecord::expcon, true},
    {"prev", "1", nullptr, &ButtonRecord::prev, true},
    {"next", "1", nullptr, &ButtonRecord::next, true},
    {"preview", "0", nullptr, &ButtonRecord::preview, true},
    {"alternate", "0", nullptr, &ButtonRecord::alternate, true},
    {"optimize", "0", nullptr, &ButtonRecord::optimize, true},
    {"mode", "0", nullptr, &ButtonRecord::mode, true},
    {"shuffle", "0", nullptr, &ButtonRecord::shuffle, true},
    {"loop", "0", nullptr, &ButtonRecord::loop, true},
    {"play", "1", nullptr, &ButtonRecord::play, true},
    {"pause", "1", nullptr, &ButtonRecord::pause, true},
    {"stop", "1", nullptr, &ButtonRecord::stop, true},
    {"volp", "1", nullptr, &ButtonRecord::volp, true},
    {"volm", "1", nullptr, &ButtonRecord::volm, true},
    {"mute", "1", nullptr, &ButtonRecord::mute, true},
    {"awaken", "0", nullptr, &ButtonRecord::awaken, true},
    {"speaker1", "0", nullptr, &ButtonRecord::speaker1, true},
    {"speaker2", "0", nullptr, &ButtonRecord::speaker2, true},
    {"custom2", "0", nullptr, &ButtonRecord::custom2, true},
    {"bio", "1", nullptr, &ButtonRecord::bio, false},
    {"lyrics", "1", nullptr, &ButtonRecord::lyrics, false},
    {"burn", "0", nullptr, &ButtonRecord::burn, false},
    {"search", "0", nullptr, &ButtonRecord::search, false},
    {"build", "0", nullptr, &ButtonRecord::build, false},
    {"debugMode", "0", &SettingsValues::gDebugMode, nullptr, false},
    {"ScriptEnable", "0", &SettingsValues::gScriptEnable, nullptr, false},
    {"ExcludeElapsedTime", "0", &SettingsValues::gExcludeElapsedTime, nullptr, false},
    {"ShowVolume", "0", &SettingsValues::gShowVolume, nullptr, false},
}};

// Screen layout lists, in the order they are read.
struct ScreenListKey {
  std::string_view name;
  std::string_view default_value;
  std::vector<std::string> ScreenLayout::*list;
};

inline constexpr std::array<ScreenListKey, 8> kScreenListKeys{{
    {"ScreenSize", "640x480,800x600,1024x768,1280x1024", &ScreenLayout::gScreenSize},
    {"RowLinks", "90,110,130,130", &ScreenLayout::gRowLinks},
    {"RowPlaylist", "45,45,45,55", &ScreenLayout::gRowPlaylist},
    {"RowPlayitem", "45,45,45,55", &ScreenLayout::gRowPlayitem},
    {"RowCover", "211,251,291,401", &ScreenLayout::gRowCover},
    {"RowButton", "88,105,105,105", &ScreenLayout::gRowButton},
    {"ColScreen", "625,720,800,1020", &ScreenLayout::gColScreen},
    {"FontSize", "0,1,2,3", &ScreenLayout::gFontSize},
}};

inline constexpr Key kClientSizeIP{"ClientSizeIP", ""};
inline constexpr Key kClientSize{"ClientSize", ""};

}  // namespace kvo::runtime::settings_keys
