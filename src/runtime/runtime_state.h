#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "library/library_settings.h"
#include "runtime/devices/device_state.h"
#include "runtime/settings/settings_values.h"
#include "runtime/slots/slot_counts.h"
#include "runtime/web_request_state.h"

namespace kvo::host {
class HostApplication;
class HostCallback;
class HostPlugin;
}  // namespace kvo::host

namespace kvo {
class Player;
class PlayerContext;
}  // namespace kvo

namespace kvo::runtime {

class CommAndTimer;
class PluginScriptObject;
class UserScript;

inline constexpr int kSlotCount = 21;  // player slots 0 to 20
inline constexpr int kPluginVersionMajor = 1;
inline constexpr int kPluginVersionMinor = 11;
inline constexpr int kPluginVersionRevision = 58;
inline constexpr const char* kPluginName = "kvoMusic";

// The plug-in's major, minor and revision numbers joined by ".".
inline std::string PluginVersion() {
  return std::to_string(kPluginVersionMajor) + "." + std::to_string(kPluginVersionMinor) + "." +
         std::to_string(kPluginVersionRevision);
}
inline constexpr const char* kLogSource = "kvoMusic";
inline constexpr const char* kDebugSource = "kvoMusic Debug";
inline constexpr std::string_view kIniFile = library::kSettingsFile;
inline constexpr std::string_view kIniSection = library::kSettingsSection;

template <class T>
using PerSlot = std::array<T, kSlotCount>;

// The error being handled: set by a trap, appended to the next log line and
// cleared by it.
struct PendingError {
  std::int32_t number = 0;
  std::int32_t line = 0;
  std::string description;
};

// The plug-in's shared state: one object, owned by the plug-in instance, alive
// from its creation until the host releases it. Host thread only; the names
// are those every routine of the plug-in uses.
struct RuntimeState : SettingsValues, SlotCounts, DeviceState, WebRequestState {
  RuntimeState();
  ~RuntimeState();

  // Host objects, kept by RegisterCallback and released by ShutdownIO.
  host::HostCallback* gCallback = nullptr;
  host::HostApplication* hs = nullptr;
  host::HostPlugin* gPlugin = nullptr;
  bool gIsHS2 = false;

  // Start-up guards: the start-up runs only while all three are false.
  bool gX10Initialized = false;
  bool gIRInitialized = false;
  bool gIOInitialized = false;
  bool gFileSystem = false;  // the file-system layer is ready
  bool gRemoteServersLoaded = false;
  bool gPageBusy = false;

  // Identity and constants.
  std::string gAppPath;
  std::string gTempFile;
  std::string gJetProvider;
  std::string gHouseCode;
  std::int16_t gDeviceLimit = 0;
  std::int16_t gMaxDeviceUnit = 0;
  std::string gSTX;
  std::string gETX;
  std::string gEOT;
  bool gSlinkeServerInstalled = false;

  // Name tables.
  std::vector<std::string> gPlayerTypes;
  std::vector<std::string> gVoiceCommandNames;
  std::vector<std::string> gVRButtons;
  std::vector<std::string> gDefaultPlaylistFields;

  // Per-slot state.
  PerSlot<std::shared_ptr<Player>> gPlayers{};
  PerSlot<bool> gPlayerEnabled{};
  PerSlot<std::string> gExe{};
  PerSlot<std::string> gRemoteServer{};
  PerSlot<bool> gRemoteLoaded{};
  PerSlot<bool> gRemoteIniSent{};
  PerSlot<bool> gRemoteConnected{};
  PerSlot<bool> gRemotePlayerExited{};
  PerSlot<std::int32_t> gPingSent{};
  PerSlot<std::int32_t> gPingReceived{};
  PerSlot<std::chrono::system_clock::time_point> gLastMonitorPoll{};
  PerSlot<std::int16_t> gWebActivity{};
  PerSlot<bool> gPausedForSpeech{};

  // Slot table summary.
  std::int16_t gMaxPlayer = -1;
  std::string gPlayerCountList;

  std::int16_t gWMPClientCount = 0;

  // Flags.
  bool gDBDisconnected = false;
  bool gSlinkeInitialized = false;
  bool gXapStarted = false;
  bool gAllPlayersExited = false;

  // The hidden timer window; loaded by its first use.
  std::unique_ptr<CommAndTimer> comm_and_timer;

  PendingError pending_error;

  // The user-script bridge and the plug-in object scripts see as "cv";
  // made by the start-up, released by the shutdown.
  std::unique_ptr<UserScript> gUserScript;
  std::unique_ptr<PluginScriptObject> script_cv;

  // What the players ask of the plug-in.
  PlayerContext& PlayerContextOf() noexcept { return *player_context_; }

 private:
  std::unique_ptr<PlayerContext> player_context_;
};

}  // namespace kvo::runtime
