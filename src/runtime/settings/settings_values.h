#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "players/player_services.h"
#include "runtime/library/library_state.h"

namespace kvo::runtime {

// The look of the pages: one field per style key of the settings, read by
// the page builders.
struct StyleRecord {
  std::string bsz = "02";
  std::string bgc = "01";
  std::string bca = "#000000";
  std::string bcb = "#000025";
  std::string bga = "01";
  std::string rbc = "d";
  std::string acb = "3";
  std::string tch = "#ffffff";
  std::string tci = "ffffff";
  std::string tcb = "#aa45ff";
  std::string tca = "#ffffff";
  std::string tcc = "#aaccff";
  std::string tcd = "#aaccff";
  std::string tce = "#ffffff";
  std::string tcf = "#ffffff";
  std::string tcg = "#ffffff";
  std::string num = "10";
};

// The buttons of the browser interface: one flag per button key. Starts
// with the keys' defaults.
struct ButtonRecord {
  bool expcon = true;
  bool prev = true;
  bool next = true;
  bool preview = false;
  bool alternate = false;
  bool optimize = false;
  bool mode = false;
  bool shuffle = false;
  bool loop = false;
  bool play = true;
  bool pause = true;
  bool stop = true;
  bool volp = true;
  bool volm = true;
  bool mute = true;
  bool awaken = false;
  bool speaker1 = false;
  bool speaker2 = false;
  bool custom2 = false;
  bool bio = true;
  bool lyrics = true;
  bool burn = false;
  bool search = false;
  bool build = false;
};

// The screen sizes the browser pages are laid out for: per screen-size index
// (0 = first item of each list) the name, the frame row heights, the column
// width, the font size and the button image attribute; and which client
// address uses which screen size. Rebuilt at every reading of the settings.
struct ScreenLayout {
  std::vector<std::string> gScreenSize;
  std::vector<std::string> gRowLinks;
  std::vector<std::string> gRowPlaylist;
  std::vector<std::string> gRowPlayitem;
  std::vector<std::string> gRowCover;
  std::vector<std::string> gRowButton;
  std::vector<std::string> gColScreen;
  std::vector<std::string> gFontSize;
  // " width='w' height='w' " per screen size, with the bounds of gColScreen.
  std::vector<std::string> gButtonSizeAttr;
  // Client address (as the web server reports it) to screen-size index; a
  // client without an entry uses screen size 0.
  std::map<std::string, double> gClientScreens;
};

// The values the settings store gives the plug-in, kept under the names the
// rest of the plug-in uses. Filled by GetIni at start-up and after each save
// of the setup window. A value whose stored text fails its conversion keeps
// what it had; at the first reading that is the key's default, as set here.
// (The library copies of LibraryState are refilled by the same reading.) The
// players read their part, PlayerSettings, through a reference.
struct SettingsValues : PlayerSettings, ScreenLayout, LibraryState {
  // Behaviour switches (gDebugMode and gAutoShuffle are among the players' settings).
  bool gScriptEnable = false;
  bool gPopulateTTFDevices = false;
  bool gExcludeElapsedTime = false;
  bool gShowVolume = false;

  // Seconds between two polls of the players' state (the local poll runs at half of it).
  double gPollForStateChangeTime = 5;

  // Library locations (PlaylistPath is among the players' settings). Folders
  // marked so end in "/" when not empty.
  std::string gLibraryRoot;
  std::string gAlbumCoverFolder;  // ends in "/"
  // Share name under which other computers reach the drive of the host folder.
  std::string gHSDrive;

  // Web paths, each with a "/" at both ends (coverPath is among the players'
  // settings).
  std::string gImgPath;
  std::string gSplPath;
  std::string gButPath;
  std::string gBakPath;
  std::string gNumPath;

  // Base address of the host's web server ("http://name:port") for the host
  // menu (the media player's gHSIP is among the players' settings).
  std::string gServer;

  // Pages.
  std::int16_t gPixelWidth = 480;  // size of the scaled cover copy
  std::string gGraphicAlt;
  std::string gCoverAlt;
  std::string gVolumeDC;  // device whose string holds the volume; empty: ask the player
  StyleRecord gStyle;
  ButtonRecord gButtons;
  std::string gButtonPrefix;      // butPath followed by bsz
  std::int16_t gButtonCount = 0;  // buttons on among expcon .. custom2

  // xAP link.
  std::string gInterfaceAddress;
  std::string gBroadcastAddress;

  // The host folder as other computers reach it ("//COMPUTER/drive/rest" when
  // a library location is a network path, else the host folder itself).
  std::string gHomeseerComputer;

  // Codes of the sixteen role devices, in the order of setting TTFDevice.
  std::string gCurrentSongDevice;
  std::string gExplodeDevice;
  std::string gAlbumDevice;
  std::string gArtistDevice;
  std::string gTrackDevice;
  std::string gLengthDevice;
  std::string gCoverDevice;
  std::string gCDJIDDevice;
  std::string gTrackNumberDevice;
  std::string gLyricsDevice;
  std::string gSearchDevice;
  std::string gPlaylistDevice;
  std::string gCurrentPlayerDevice;
  std::string gLast10Device;
  std::string gStatusDevice;
  std::string gUpdateDevice;
};

}  // namespace kvo::runtime
