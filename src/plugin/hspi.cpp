/*
 * Carries the host's calls into the plug-in: each member hands the RuntimeState owned by the
 * instance to the runtime, start-up, setup or web routine that does the work. RegisterCallback
 * attaches the host objects that later calls rely on, InitIO then runs the start-up, and
 * ShutdownIO releases what was built. The configuration calls, the setup page and the menu share
 * one SetupEntry, made when first needed. Browser pages and the question whether a request changes
 * state are both answered from the same frame table.
 */
#include "plugin/hspi.h"

#include <filesystem>
#include <iostream>

#include "common/vb.h"
#include "platform/host/host_application.h"
#include "platform/host/host_callback.h"
#include "plugin/frames.h"
#include "plugin/setup_entry.h"
#include "plugin/startup.h"
#include "plugin/web_entry.h"
#include "runtime/comm_and_timer.h"
#include "runtime/device_commands.h"
#include "runtime/devices/host_version.h"
#include "runtime/devices/speaking.h"
#include "runtime/host_log.h"
#include "runtime/player_bridge.h"
#include "runtime/settings/settings_file.h"
#include "runtime/voice/voice_commands.h"
#include "setup/setup_page.h"
#include "web/request_changes.h"

namespace kvo::plugin {

using namespace runtime;

namespace {

// The plug-in has no window of its own: a message box becomes a line on the
// host's standard error.
void ShowMessageBox(std::string_view text) { std::cerr << text << std::endl; }

// The program the host's shell opens a page with.
constexpr const char* kBrowserProgram = "xdg-open";

}  // namespace

// Delegates to the other constructor, so both ways of making the plug-in set up the state
// identically.
hspi::hspi() : hspi(Frames()) {}

// The state is made here and not replaced later, which is why the other members use *state_
// without a null check.
hspi::hspi(web::FrameTable frames) : state_(std::make_unique<RuntimeState>()), frames_(frames) {}

// Defined here rather than in the header because deleting the SetupEntry needs its complete type,
// which the header only forward declares.
hspi::~hspi() = default;

std::string hspi::Version() { return PluginVersion(); }

// Attaches the host, then registers the menu. Each step has its own trap, so a failing one leaves
// the earlier results in place and the next still runs. The return value is empty on every path.
Variant hspi::RegisterCallback(host::HostCallback& frm) {
  RuntimeState& state = *state_;
  // The callback is attached alone first, so it is already known if GetHSIface throws in the next
  // statement.
  SkipOnError([&] { state.host.Attach(&frm, nullptr); });
  SkipOnError([&] { state.host.Attach(&frm, frm.GetHSIface()); });
  // HasHost is tested before Hs() is used; without a host interface the flag becomes false.
  SkipOnError([&] { state.gIsHS2 = state.host.HasHost() && IsNewerHostGeneration(state.host.Hs().Version()); });
  SkipOnError([&] { state.gPlugin = this; });
  // Without the host interface the menu setting is not read and no menu is registered, so the call
  // ends here with a line on standard error.
  if (!state.host.HasHost()) {
    ShowMessageBox("Unable to access HS interface");
    return {};
  }
  SkipOnError([&] { hsWriteLog(state, kLogSource, "Version " + Version() + " Registered with Homeseer"); });
  // Stays false when reading or converting the setting fails, so a failure means no menu entries.
  bool show_in_menu = false;
  TrapAndLog(state, "Register Callback ",
             [&] { show_in_menu = ToBoolean(Variant(ReadSetting(state, "ShowInMenu", "1"))); });
  if (show_in_menu) {
    // SelectMenu compares against these exact texts, so a label changed here must be changed there
    // too.
    for (const char* text : {"Setup and Tools", "Now Playing", "Playlist Picker", "Help"}) {
      // Trapped per entry: one refused registration is logged and the remaining entries are still
      // tried.
      TrapAndLog(state, "Register Callback ", [&] { frm.RegisterMenu(kPluginName, text); });
    }
  }
  return {};
}

// The host's configuration calls open the setup window, a page of the host's
// web site, and return at once: the page cannot hold the host's call.
void hspi::ConfigX10() { Setup().Open(); }

void hspi::ConfigIO() { Setup().Open(); }

// Makes the entry on first use. ShutdownIO drops it, so a call after that builds a fresh one with
// a new session.
SetupEntry& hspi::Setup() {
  if (!setup_) setup_ = std::make_unique<SetupEntry>(*state_);
  return *setup_;
}

// The response object is not used: the page travels back as the returned text.
std::string hspi::SetupPage(host::WebRequest& RequestObject, host::WebResponse& /*ResponseObject*/) {
  return Setup().Page(RequestObject);
}

// Only sets a start-up guard. InitHW runs its steps only while all three guards are unset, so this
// call made before InitIO makes that InitIO pass over them.
std::string hspi::InitX10(std::int32_t) {
  state_->gX10Initialized = true;
  return {};
}

// Sets the infrared guard, with the same effect on InitHW as the X10 one.
std::string hspi::InitIR(std::int32_t) {
  state_->gIRInitialized = true;
  return {};
}

std::string hspi::InitIO(std::int32_t port) { return plugin::InitIO(*state_, port); }

void hspi::ShutdownIO() {
  setup_.reset();  // its idle timer and window go before the host objects
  plugin::ShutdownIO(*state_);
}

// Only the house code, device code, command and brightness are passed on; the device and the two
// data values are ignored.
void hspi::SetIO(const Variant&, const std::string& HouseCode, const std::string& DeviceCode, std::int16_t command,
                 std::int16_t Brightness, std::int16_t, std::int16_t) {
  runtime::SetIO(*state_, HouseCode, DeviceCode, command, Brightness);
}

// Called by the host directly, these have no trap of their own in the
// decoder: a slot without player is logged here and goes no further.
void hspi::SetIOPlayer(std::int16_t iPlayer, std::int16_t iValue) {
  TrapAndLog(*state_, "SetIOPlayer", [&] { runtime::SetIOPlayer(*state_, iPlayer, iValue); });
}
void hspi::SetIOVolume(std::int16_t iPlayer, std::int16_t iValue) { runtime::SetIOVolume(*state_, iPlayer, iValue); }
void hspi::SetIOPlaylist(std::int16_t iPlayer, std::int16_t iValue) {
  TrapAndLog(*state_, "SetIOPlaylist", [&] { runtime::SetIOPlaylist(*state_, iPlayer, iValue); });
}
void hspi::ButtonPress(const Variant& ButtonName) { runtime::ButtonPress(*state_, ButtonName); }
void hspi::VREvent() { VRAction(*state_); }
void hspi::IsSpeakingEvent() { IsSpeaking(*state_); }

// Acts on a menu text registered by RegisterCallback. Only the setup choice returns an address;
// the others start the browser program themselves and return an empty value, as does an unknown
// text or a failure.
Variant hspi::SelectMenu(const Variant& strMenu) {
  RuntimeState& state = *state_;
  Variant target;
  TrapAndLog(state, " SelectMenu", [&] {
    const std::string menu = ToText(strMenu);
    if (menu == "Setup and Tools") {
      HostObject(state);  // the window reads and writes the host's settings
      ConfigIO();
      // Set after the window is opened. SetupEntry::Open logs its own errors, so the address is
      // returned even if opening failed.
      target = Variant(std::string(setup::kSetupPath));  // the host takes the browser there
    } else if (menu == "Help") {
      // The help page is opened as a file under gAppPath, whereas the two choices below open
      // addresses under gServer.
      HostObject(state).launch(kBrowserProgram,
                               {state.settings.gAppPath + "/html/Help/" + kPluginName + "/" + kPluginName + "_Readme.htm"});
    } else if (menu == "Now Playing") {
      HostObject(state).launch(kBrowserProgram, {state.settings.gServer + "/kvoMusic/kvoMusic.asp"});
    } else if (menu == "Playlist Picker") {
      host::HostApplication& hs = HostObject(state);
      const std::filesystem::path picker =
          std::filesystem::path(hs.GetAppPath()) / "html" / kPluginName / "AlbumPicker" / "AlbumPicker0.asp";
      // The file is looked up on disk but opened through the server. When it is missing nothing is
      // launched.
      if (std::filesystem::exists(picker)) {
        hs.launch(kBrowserProgram, {state.settings.gServer + "/" + kPluginName + "/AlbumPicker/AlbumPicker0.asp"});
      }
    }
  });
  return target;
}

Variant hspi::GetMethod(const Variant& iPlayerId, const Variant& sProperty) {
  return BridgeGetMethod(*state_, iPlayerId, sProperty);
}

// Value may be null, the header's default when the caller gives none; the pointer is passed on as
// it is.
void hspi::SetMethod(const Variant& iPlayerId, const Variant& sProperty, const Variant* Value) {
  BridgeSetMethod(*state_, iPlayerId, sProperty, Value);
}

Variant hspi::GetProperty(const Variant& iPlayerId, const Variant& sProperty) {
  return BridgeGetProperty(*state_, iPlayerId, sProperty);
}

void hspi::SetProperty(const Variant& iPlayerId, const Variant& sProperty, const Variant& Value) {
  BridgeSetProperty(*state_, iPlayerId, sProperty, Value);
}

Variant hspi::CorvaneAsp(host::WebRequest& RequestObject, host::WebResponse& ResponseObject) {
  return Variant(plugin::CorvaneAsp(*state_, RequestObject, ResponseObject, frames_));
}

// Asks the change rule of the table that also builds the page, so rule and builder come from the
// same rows.
bool hspi::CorvaneAspChangesState(const host::WebRequest& RequestObject) {
  return web::RequestChangesState(frames_, RequestObject);
}

}  // namespace kvo::plugin
