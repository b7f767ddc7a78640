/*
 * Resets the shared state to its starting values, partly from constants and partly from what the
 * host reports. The order matters: the temporary file path builds on the application path, and the
 * highest device unit on the device limit. The slot flags and players are reset before the first
 * call that needs the host, so they are reset even when there is none.
 */
#include "runtime/init_globals.h"

#include "library/library_location.h"
#include "platform/host/host_application.h"
#include "players/cdj/jukebox_link.h"
#include "runtime/devices/device_helpers.h"
#include "runtime/devices/host_version.h"
#include "runtime/host_log.h"
#include "runtime/runtime_player_context.h"

namespace kvo::runtime {
namespace {

std::chrono::system_clock::time_point MonitorPollStart() {
  using namespace std::chrono;
  return sys_days{year{2000} / January / 1};
}

}  // namespace

void InitGlobals(RuntimeState& state) {
  for (int slot = 0; slot < kSlotCount; ++slot) {
    state.gRemoteLoaded[slot] = false;
    state.gRemotePlayerExited[slot] = false;
    state.gLastMonitorPoll[slot] = MonitorPollStart();
    state.gPausedForSpeech[slot] = false;
    state.slots.gPlayers[slot].reset();
    state.gRemoteConnected[slot] = false;
  }
  state.gWMPClientCount = 0;
  state.gAllPlayersExited = false;
  // Throws without a host object, which leaves all the assignments below undone.
  state.settings.gAppPath = HostObject(state).GetAppPath();
  state.gSlinkeInitialized = false;
  state.gXapStarted = false;
  state.gTempFile = state.settings.gAppPath + "/~kvoCorvane.txt";
  state.gJetProvider = "Provider = Microsoft.Jet.OLEDB.4.0; Data Source=";
  state.gHouseCode = GetHouseCode(state);
  state.gDeviceLimit = GetHSVersion(state) < 106101 ? 64 : 99;
  state.gDBDisconnected = false;
  state.gVoiceCommandNames = {"Awaken", "Next", "Previous", "Stop", "Play", "Pause", "Mute",
                              "VolumeUp", "VolumeDown", "Speaker1", "Speaker2", "Custom2", "Playlist", "What is Playing"};
  // One empty entry for each command name, 14 in all, so both lists can be indexed alike.
  state.gVRButtons.assign(state.gVoiceCommandNames.size(), std::string());
  // Units count from 0: a limit of 64 gives 63, and 99 gives 98.
  state.gMaxDeviceUnit = static_cast<std::int16_t>(state.gDeviceLimit - 1);
  state.gDefaultPlaylistFields = {"", "", "", "", "", "", "", "", "", "0", "0"};
  state.gSTX = std::string(1, '\x02');
  state.gETX = std::string(1, '\x03');
  state.settings.gEOT = std::string(1, '\x04');
  state.gSlinkeServerInstalled = library::SlinkeServerInstalled(HostObject(state));
  state.PlayerContextOf().Jukebox().ReleaseQueue();  // the command queue starts empty
}

}  // namespace kvo::runtime
