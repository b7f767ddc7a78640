/*
 * Builds up and takes down the plug-in's running parts. InitIO runs InitHW once, which loads
 * settings, remote servers, devices and the user script before local polling begins;
 * ReinitializeSettings repeats only the part that depends on settings. ShutdownIO releases the
 * parts in an order that keeps each one available to the steps still using it. All routines work
 * on the shared RuntimeState, and its guard flags decide whether start-up runs.
 */
#include "plugin/startup.h"

#include <filesystem>

#include "common/event_loop.h"
#include "common/vb_error.h"
#include "platform/host/host_application.h"
#include "platform/host/host_callback.h"
#include "players/cdj/jukebox_link.h"
#include "players/slimp3/slimp3_form.h"
#include "runtime/comm_and_timer.h"
#include "runtime/devices/clear_status.h"
#include "runtime/devices/device_layout.h"
#include "runtime/get_ini.h"
#include "runtime/host_log.h"
#include "runtime/init_globals.h"
#include "runtime/plugin_script_object.h"
#include "runtime/remote/remote_link.h"
#include "runtime/runtime_player_context.h"
#include "runtime/script/user_script.h"
#include "runtime/stop_watch_script_object.h"

namespace kvo::plugin {

using namespace runtime;

void InitScript(RuntimeState& state) {
  if (!state.gUserScript) {
    // Made before the UserScript, which receives it as a raw pointer and so must not outlive it.
    state.script_cv = std::make_unique<PluginScriptObject>(state);
    // The two callbacks at the end test HasCallback each time they run, because the host can be
    // detached after the script was made.
    state.gUserScript = std::make_unique<UserScript>(
        UserScriptSetup{std::filesystem::path(state.settings.gAppPath) / "Scripts", state.host.HsOrNull(), state.script_cv.get(), {}, script::ScriptWorker::kDefaultBound, {{"StopWatch", [] { return std::make_unique<StopWatchScriptObject>(); }}}, script::ScriptWorker::kDefaultWholeBound, [&state] { return state.host.HasCallback() && state.host.Callback().StopAsked(); }, [&state] {
                          if (state.host.HasCallback()) state.host.Callback().Loop().Poll(); }});
  }
  // Outside the if, so an existing script object is loaded again on each call.
  state.gUserScript->InitScript();
}

std::string InitHW(RuntimeState& state, std::int32_t /*port*/) {
  // Any one guard is enough to skip every step.
  if (state.gX10Initialized || state.gIRInitialized || state.gIOInitialized) return {};
  const auto step = [&](const std::function<void()>& body) { TrapAndLog(state, "InitHW", body); };
  step([&] { state.gFileSystem = true; });
  step([&] { InitGlobals(state); });
  step([&] { GetIni(state); });
  step([&] { state.gRemoteServersLoaded = true; });
  step([&] { LoadRemoteServers(state); });
  step([&] { BuildPlaylistDevices(state); });
  step([&] { BuildPlayerDevices(state); });
  step([&] {
    LoadCommAndTimer(state);  // the script control lives on the timer window
    InitScript(state);
  });
  step([&] {
    // The script is missing if the step before failed to make it. Throwing turns that into a log
    // entry instead of a null dereference.
    if (!state.gUserScript) throw VbError(kErrObjectNotSet, "Object variable or With block variable not set");
    state.gUserScript->Notify(state.settings.gScriptEnable, Hook::Init, state.gPlayerCountList);
  });
  // Polling starts only after the devices, remote servers and script have had their turn.
  step([&] { LoadCommAndTimer(state).StartLocalPoll(LocalPollInterval(state.settings.gPollForStateChangeTime)); });
  step([&] { ClearHSStatus(state); });
  return {};
}

void ReinitializeSettings(RuntimeState& state) noexcept {
  GetIni(state);
  BuildPlaylistDevices(state);
  BuildPlayerDevices(state);
  TrapAndLog(state, "ReinitializeSettings", [&] {
    InitScript(state);
    state.gUserScript->Notify(state.settings.gScriptEnable, Hook::Init, state.gPlayerCountList);
  });
}

std::string InitIO(RuntimeState& state, std::int32_t port) {
  if (state.gIOInitialized) return {};
  std::string result;
  SkipOnError([&] { result = InitHW(state, port); });
  // Set after InitHW, which tests this same flag and would otherwise skip all its steps. It is set
  // even when InitHW failed, so a later call does not try again.
  state.gIOInitialized = true;
  // Needed when InitHW returned early because of the X10 or infrared guard and so did not make the
  // timer window.
  SkipOnError([&] { LoadCommAndTimer(state); });
  return result;
}

void ShutdownIO(RuntimeState& state) {
  // The jukebox's control (closed, its window unloaded), then the xAP window.
  SkipOnError([&] { state.PlayerContextOf().Jukebox().Shutdown(); });
  if (state.gXapStarted) {
    SkipOnError([&] { state.PlayerContextOf().XapWindow().Unload(); });
    state.gXapStarted = false;
  }
  SkipOnError([&] {
    if (state.settings.gDebugMode) hsWriteLog(state, kDebugSource, "Shutdown IO Unloading Remote Servers");
  });
  // gMaxPlayer is itself a slot, hence <=: with 3, slots 0 to 3 are visited. kSlotCount keeps the
  // index within the slots.
  for (int slot = 0; slot <= state.slots.gMaxPlayer && slot < kSlotCount; ++slot) {
    SkipOnError([&] {
      if (state.remote_link && !state.gRemoteServer[slot].empty()) {
        // Closed before the slot is emptied below, and while the remote link still exists.
        state.remote_link->RemoteClose(static_cast<std::int16_t>(slot));
      }
    });
    SkipOnError([&] { state.slots.Empty(slot); });
  }
  // The player programs the plug-in started and that are still running.
  SkipOnError([&] { state.PlayerContextOf().EndSlotPrograms(); });
  SkipOnError([&] { state.PlayerContextOf().Jukebox().ReleaseQueue(); });
  SkipOnError([&] { state.remote_link.reset(); });
  // Taken down in reverse order of creation: script_cv goes last because the UserScript points to
  // it.
  SkipOnError([&] {
    if (state.gUserScript) state.gUserScript->Release();
    state.gUserScript.reset();
    state.script_cv.reset();
  });
  SkipOnError([&] { state.web.gClientPlayers.clear(); });
  SkipOnError([&] { state.web.gAspWaitList.clear(); });
  SkipOnError([&] { state.settings.gBrowserPlaylists.Clear(); });
  SkipOnError([&] { state.settings.gClientScreens.clear(); });
  // After shutdown no tick may reach the released host objects or players.
  SkipOnError([&] { state.comm_and_timer.reset(); });
  // Detached after the other releases, since steps above may still log through the host.
  state.host.Detach();
  state.gPlugin = nullptr;
  state.gFileSystem = false;
}

}  // namespace kvo::plugin
