/*
 * Adapts the shared jukebox code to the plug-in by answering each of its host calls from the
 * runtime state. Log lines, device changes and variables go on to the host application, library
 * and cover requests to the runtime's own functions, and the load timeout to the timer window.
 * Calls that reach the host application directly throw while no host is held, whereas HostObject
 * answers null. The adapter keeps no settings of its own; its only other member is the script
 * wrapper it last handed out.
 */
#include "runtime/jukebox/runtime_jukebox.h"

#include "common/event_loop.h"
#include "common/vb_error.h"
#include "platform/host/host_application.h"
#include "platform/host/host_callback.h"
#include "platform/script/host_script_object.h"
#include "platform/slinke/slinke.h"
#include "runtime/comm_and_timer.h"
#include "runtime/devices/device_layout.h"
#include "runtime/devices/role_devices.h"
#include "runtime/host_log.h"
#include "runtime/library/library_database.h"
#include "runtime/names/name_helpers.h"
#include "runtime/runtime_state.h"
#include "runtime/status_publisher.h"

namespace kvo::runtime {

RuntimeJukeboxHost::RuntimeJukeboxHost(RuntimeState& state) : state_(state) {}

// Defined here because the header only forward-declares HostScriptObject, and the unique_ptr
// member needs the complete type to delete it.
RuntimeJukeboxHost::~RuntimeJukeboxHost() = default;

// Built afresh from the state on each call, so a setting changed by a later GetIni shows up the
// next time the settings are asked for.
cdj::JukeboxSettings RuntimeJukeboxHost::Settings() {
  cdj::JukeboxSettings settings;
  settings.gPopulateTTFDevices = state_.settings.gPopulateTTFDevices;
  settings.gDebugMode = state_.settings.gDebugMode;
  settings.gHouseCode = state_.gHouseCode;
  settings.gAppPath = state_.settings.gAppPath;
  settings.gHomeseerComputer = state_.settings.gHomeseerComputer;
  settings.coverPath = state_.settings.coverPath;
  // The sixteen devices are matched by position, not by name. Keep this order in step with the
  // members of RoleDevices: two swapped values of the same type would still compile.
  settings.roles = cdj::RoleDevices{state_.settings.gCurrentSongDevice, state_.settings.gExplodeDevice, state_.settings.gAlbumDevice,
                                    state_.settings.gArtistDevice, state_.settings.gTrackDevice, state_.settings.gLengthDevice,
                                    state_.settings.gCoverDevice, state_.settings.gCDJIDDevice, state_.settings.gTrackNumberDevice,
                                    state_.settings.gLyricsDevice, state_.settings.gSearchDevice, state_.settings.gPlaylistDevice,
                                    state_.settings.gCurrentPlayerDevice, state_.settings.gLast10Device, state_.settings.gStatusDevice,
                                    state_.settings.gUpdateDevice};
  return settings;
}

std::unique_ptr<slinke::SlinkeControl> RuntimeJukeboxHost::OpenControl() {
  // Callback() is evaluated before the socket is opened, so without a callback object the error is
  // raised and no control is made.
  return slinke::OpenSocketSlinke(state_.host.Callback().Loop().Context(), slinke::DefaultSocketPath());
}

// Must name the same path that OpenControl listens on; change the two together.
std::string RuntimeJukeboxHost::LinkName() { return slinke::DefaultSocketPath().native(); }

bool RuntimeJukeboxHost::LoadTimeoutEnabled() {
  // Asking must not load the timer window, so a window that is not there counts as a timer that is
  // off.
  return state_.comm_and_timer && state_.comm_and_timer->CDJLoadTimeout().Enabled();
}

void RuntimeJukeboxHost::StartLoadTimeout() {
  Timer& timer = LoadCommAndTimer(state_).CDJLoadTimeout();
  // The interval is set before the timer is enabled, so it never starts running with an earlier
  // interval.
  timer.SetInterval(CommAndTimer::kCDJLoadTimeout);
  timer.SetEnabled(true);
}

void RuntimeJukeboxHost::StopLoadTimeout() {
  // Without a window no timeout can be running, so there is nothing to stop and no reason to load
  // one.
  if (state_.comm_and_timer) state_.comm_and_timer->CDJLoadTimeout().SetEnabled(false);
}

void RuntimeJukeboxHost::WriteLog(std::string_view source, std::string_view message) {
  hsWriteLog(state_, source, message);
}

void RuntimeJukeboxHost::LogError(std::string_view message, const std::exception& error) {
  // The runtime:: prefix is needed here and below, because inside the class the plain name finds
  // the member function first and hides the free one.
  runtime::LogError(state_, message, error);
}

void RuntimeJukeboxHost::SetDeviceString(const std::string& code, const std::string& text) {
  runtime::HostObject(state_).SetDeviceString(code, text);
}

void RuntimeJukeboxHost::SetDeviceStatus(const std::string& code, int status) {
  runtime::HostObject(state_).SetDeviceStatus(code, status);
}

bool RuntimeJukeboxHost::IsON(const std::string& code) { return runtime::HostObject(state_).IsON(code); }

void RuntimeJukeboxHost::speak(const std::string& text) { runtime::HostObject(state_).speak(text); }

void RuntimeJukeboxHost::CreateVar(std::string_view name) { runtime::HostObject(state_).CreateVar(name); }

void RuntimeJukeboxHost::SaveVar(std::string_view name, const std::string& value) {
  runtime::HostObject(state_).SaveVar(name, Variant(value));
}

void RuntimeJukeboxHost::DeleteVar(std::string_view name) { runtime::HostObject(state_).DeleteVar(name); }

script::ScriptHostObject* RuntimeJukeboxHost::HostObject() {
  if (!state_.host.HasHost()) return nullptr;
  // Each call makes a new wrapper and destroys the previous one, so a pointer from an earlier call
  // is no longer valid. The adapter keeps ownership; the caller must not delete the result.
  host_object_ = std::make_unique<script::HostScriptObject>(state_.host.Hs());
  return host_object_.get();
}

std::string RuntimeJukeboxHost::PlayerDeviceCode(int slot, bool playlist_status) {
  return runtime::PlayerDeviceCode(state_, slot, playlist_status ? PlayerDevice::PlaylistStatus : PlayerDevice::Status);
}

void RuntimeJukeboxHost::UpdateCompositeStatus(const std::string& code, int status) {
  runtime::UpdateCompositeStatus(state_, code, status);
}

void RuntimeJukeboxHost::ToggleDevice(const std::string& code) { runtime::ToggleDevice(state_, code); }

std::string RuntimeJukeboxHost::GetLibraryLyrics(const std::string& track, const std::string& cdjid) {
  return runtime::GetLibraryLyrics(state_, track, cdjid);
}

std::string RuntimeJukeboxHost::CleanUpCover(std::string_view text) {
  return runtime::CleanUpCover(state_, text);
}

// Without the prefix this would call itself endlessly, since the member takes the same single
// argument.
std::string RuntimeJukeboxHost::NoNasties(std::string_view text) { return runtime::NoNasties(text); }

std::string RuntimeJukeboxHost::GetRandomSplash() { return runtime::GetRandomSplash(state_); }

void RuntimeJukeboxHost::ResizeCover(const std::string& file, const std::string& caption) {
  runtime::ResizeCover(state_, file, caption);
}

// The link is built on the host, so host must stay declared before link in the struct. Members are
// destroyed in reverse order, which means the link goes first.
RuntimeJukebox::RuntimeJukebox(RuntimeState& state) : host(state), link(host, state.gSlinkeInitialized) {}

}  // namespace kvo::runtime
