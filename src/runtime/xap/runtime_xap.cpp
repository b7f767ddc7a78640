/*
 * Connects the shared xAP window code to the plug-in, answering its calls from the runtime state,
 * the host loop and the host object. The link is made on the context of the same loop that Loop()
 * returns, so its work and the host's callbacks are served together. LoadSlimp3Form reaches the
 * window through the player context, which must exist first.
 */
#include "runtime/xap/runtime_xap.h"

#include "platform/host/host_application.h"
#include "platform/host/host_callback.h"
#include "platform/xap/udp_link.h"
#include "runtime/host_log.h"
#include "runtime/runtime_player_context.h"
#include "runtime/runtime_state.h"

namespace kvo::runtime {

EventLoop& RuntimeXapHost::Loop() { return state_.host.Callback().Loop(); }

std::unique_ptr<xap::Link> RuntimeXapHost::CreateLink() { return std::make_unique<xap::UdpLink>(Loop().Context()); }

std::string RuntimeXapHost::InterfaceAddress() { return state_.settings.gInterfaceAddress; }
std::string RuntimeXapHost::BroadcastAddress() { return state_.settings.gBroadcastAddress; }

std::vector<std::shared_ptr<Player>> RuntimeXapHost::SliMP3Slots() {
  std::vector<std::shared_ptr<Player>> players;
  // Hold gives shared ownership, so a player in the list outlives the emptying of its slot for as
  // long as the caller keeps the list.
  state_.slots.ForSlotsOf(PlayerType::SliMP3, [&](int slot, int) { players.push_back(state_.slots.Hold(slot)); });
  return players;
}

void RuntimeXapHost::SetXapStarted(bool started) { state_.gXapStarted = started; }

void RuntimeXapHost::WriteLog(std::string_view source, std::string_view message) {
  hsWriteLog(state_, source, message);
}

void RuntimeXapHost::LogError(std::string_view message, const std::exception& error) {
  runtime::LogError(state_, message, error);
}

bool RuntimeXapHost::DebugMode() { return state_.settings.gDebugMode; }

void RuntimeXapHost::CreateVar(std::string_view name) { HostObject(state_).CreateVar(name); }

void RuntimeXapHost::SaveVar(std::string_view name, const std::string& value) {
  HostObject(state_).SaveVar(name, Variant(value));
}

void RuntimeXapHost::DeleteVar(std::string_view name) { HostObject(state_).DeleteVar(name); }

void LoadSlimp3Form(RuntimeState& state) { state.PlayerContextOf().XapWindow().Load(); }

}  // namespace kvo::runtime
