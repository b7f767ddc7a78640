#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/version.h"
#include "library/library_settings.h"
#include "players/slot_table.h"
#include "runtime/devices/device_state.h"
#include "runtime/host_link.h"
#include "runtime/settings/settings_values.h"
#include "runtime/slots/missing_windows.h"
#include "runtime/web_request_state.h"

namespace kvo::host {
class HostApplication;
class HostCallback;
class HostPlugin;
}  // namespace kvo::host

namespace kvo::runtime {

class CommAndTimer;
class PluginScriptObject;
class RemoteLinkClient;
class RuntimePlayerContext;
class UserScript;

using kvo::kSlotCount;
inline constexpr const char* kPluginName = "kvoMusic";

// The plug-in's major, minor and revision numbers joined by ".".
inline std::string PluginVersion() { return kVersionText; }
inline constexpr const char* kLogSource = "kvoMusic";
inline constexpr const char* kDebugSource = "kvoMusic Debug";
inline constexpr std::string_view kIniFile = library::kSettingsFile;
inline constexpr std::string_view kIniSection = library::kSettingsSection;

using kvo::PerSlot;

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
struct RuntimeState {
  RuntimeState();
  ~RuntimeState();

  // The settings values, the host device routines' state and the web side's
  // per-client state; made before everything below, released after it.
  SettingsValues settings;
  DeviceState devices;
  WebRequestState web;

 private:
  // What the players are given; made first, released last.
  std::unique_ptr<RuntimePlayerContext> player_context_;

 public:
  // The player slots.
  SlotTable slots;
  std::int16_t gDefaultPlayer = 0;

  // The host's objects, reached only through the guard (host_link.h).
  HostLink host;
  host::HostPlugin* gPlugin = nullptr;
  bool gIsHS2 = false;

  // Start-up guards: the start-up runs only while all three are false.
  bool gX10Initialized = false;
  bool gIRInitialized = false;
  bool gIOInitialized = false;
  bool gFileSystem = false;  // the file-system layer is ready
  bool gRemoteServersLoaded = false;
  bool gPageBusy = false;

  // Identity and constants (gAppPath and gEOT are among the settings values).
  std::string gTempFile;
  std::string gJetProvider;
  std::string gHouseCode;
  std::int16_t gDeviceLimit = 0;
  std::int16_t gMaxDeviceUnit = 0;
  std::string gSTX;
  std::string gETX;
  bool gSlinkeServerInstalled = false;

  // Name tables.
  std::vector<std::string> gVoiceCommandNames;
  std::vector<std::string> gVRButtons;
  std::vector<std::string> gDefaultPlaylistFields;

  // Per-slot state beside the slot table.
  PerSlot<std::string> gRemoteServer{};
  PerSlot<bool> gRemoteLoaded{};
  PerSlot<bool> gRemoteConnected{};
  PerSlot<bool> gRemotePlayerExited{};
  PerSlot<std::int32_t> gPingSent{};
  PerSlot<std::int32_t> gPingReceived{};
  PerSlot<std::chrono::system_clock::time_point> gLastMonitorPoll{};
  PerSlot<std::int16_t> gWebActivity{};
  PerSlot<bool> gPausedForSpeech{};
  // The slot's player was kept by the latest reading of the settings, which
  // found its settings as they were: it is not set up or configured again.
  PerSlot<bool> gSlotKept{};
  // The library database the players in the slots were made with (each
  // holds a connection of its own to it).
  std::string gSlotsLibraryDatabase;

  // The Winamp window lookups of the slot set-ups, which look at the windows
  // folder only when it changed since a lookup found nothing.
  MissingWindows winamp_windows;

  // The per-type counts as the settings give them, joined by "|".
  std::string gPlayerCountList;

  std::int16_t gWMPClientCount = 0;

  // Flags.
  bool gDBDisconnected = false;
  bool gSlinkeInitialized = false;
  bool gXapStarted = false;
  bool gAllPlayersExited = false;

  // The link to the remote player servers; made by its first use.
  std::unique_ptr<RemoteLinkClient> remote_link;

  // The hidden timer window; loaded by its first use.
  std::unique_ptr<CommAndTimer> comm_and_timer;

  PendingError pending_error;

  // The user-script bridge and the plug-in object scripts see as "cv";
  // made by the start-up, released by the shutdown.
  std::unique_ptr<UserScript> gUserScript;
  std::unique_ptr<PluginScriptObject> script_cv;

  // What the players ask of the plug-in.
  RuntimePlayerContext& PlayerContextOf() noexcept { return *player_context_; }
};

}  // namespace kvo::runtime
