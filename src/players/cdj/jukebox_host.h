#pragma once

// What the jukebox code asks of the program that hosts it (the plug-in, or
// the remote server, whose host calls have no effect): the program's log and
// the host's variables, as players ask them, and the jukebox's own calls.
// Every jukebox call but Settings, OpenControl and the start-up timer's has
// a harmless default: no devices, no speech, no host object, no lyrics, no
// covers.
//
// Host thread only. The calls may throw what the host throws; the jukebox
// code traps them where its routines trap their statements.

#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "players/player_log.h"

namespace kvo::script {
class ScriptHostObject;
}
namespace kvo::slinke {
class SlinkeControl;
}

namespace kvo::cdj {

// The window of the jukebox program: class beginning "Afx:400000:8:", title
// containing "CDJ".
inline constexpr std::string_view kJukeboxWindowClassPrefix = "Afx:400000:8:";
inline constexpr std::string_view kJukeboxWindowTitle = "CDJ";

// The codes of the sixteen role devices, in the order of setting TTFDevice.
struct RoleDevices {
  std::string current_song, explode, album, artist, track, length, cover, cdjid, track_number, lyrics, search,
      playlist, current_player, last_10, status, update;
};

struct JukeboxSettings {
  bool gPopulateTTFDevices = false;
  bool gDebugMode = false;
  std::string gHouseCode;         // the plug-in's house code; empty: no devices
  std::string gAppPath;           // the host folder
  std::string gHomeseerComputer;  // the host folder as this computer sees it
  std::string coverPath;          // web path of the covers
  RoleDevices roles;
  // The remote server's build: a CDJ's LoadPlayer neither sets the link up
  // (the server's player table does) nor clears the stored status.
  bool gServerBuild = false;
  // The jukebox's own library where it is not the players' library database
  // (a server's jukebox, from its own options); empty: that one.
  std::string own_library;
};

class JukeboxHost : public PlayerLog, public HostVariables {
 public:
  virtual ~JukeboxHost() = default;

  virtual JukeboxSettings Settings() = 0;

  // Loads the control (the window that holds it): a new control, not yet
  // set up. Throws when it cannot be made.
  virtual std::unique_ptr<slinke::SlinkeControl> OpenControl() = 0;
  // The name scripts see in host variable "kvoMusic_SlinkX".
  virtual std::string LinkName() { return {}; }

  // Whether the jukebox program runs: its window is open in the windows
  // folder of this program (winmsg::Desktop::Default). Throws what that throws.
  virtual bool JukeboxProgramRuns();

  // The start-up timer CDJLoadTimeout: queueing while it runs.
  virtual bool LoadTimeoutEnabled() = 0;
  // Interval 30000 ms, enabled.
  virtual void StartLoadTimeout() = 0;
  virtual void StopLoadTimeout() = 0;

  // ---- Host calls.
  virtual void SetDeviceString(const std::string& /*code*/, const std::string& /*text*/) {}
  virtual void SetDeviceStatus(const std::string& /*code*/, int /*status*/) {}
  virtual bool IsON(const std::string& /*code*/) { return false; }
  virtual void speak(const std::string& /*text*/) {}
  // The host's automation object called by member name; nullptr: none.
  virtual script::ScriptHostObject* HostObject() { return nullptr; }

  // ---- A player slot's devices: the code of its Status device (or its
  // Playlist Status device); empty without a house code or when the slot
  // does not own the unit.
  virtual std::string PlayerDeviceCode(int /*slot*/, bool /*playlist_status*/) { return {}; }

  // ---- Composite devices.
  virtual void UpdateCompositeStatus(const std::string& /*code*/, int /*status*/) {}
  virtual void ToggleDevice(const std::string& /*code*/) {}

  // ---- Library and web frames.
  virtual std::string GetLibraryLyrics(const std::string& /*track*/, const std::string& /*cdjid*/) { return {}; }
  virtual std::string CleanUpCover(std::string_view /*text*/) { return "notfnd.jpg"; }
  virtual std::string NoNasties(std::string_view text) { return std::string(text); }
  virtual std::string GetRandomSplash() { return {}; }
  virtual void ResizeCover(const std::string& /*file*/, const std::string& /*caption*/) {}
};

}  // namespace kvo::cdj
