// What the plug-in answers its media players: the host variable of a
// control, the user-script hooks they offer actions to, and the web
// requests' side of a player that plays in a browser (client slots, queued
// commands and triggers, the request's values and playlist record).

#include "common/vb_error.h"
#include "platform/host/host_application.h"
#include "platform/host/web_request.h"
#include "runtime/host_log.h"
#include "runtime/runtime_player_context.h"
#include "runtime/script/hooks.h"
#include "runtime/script/user_script.h"

namespace kvo::runtime {
namespace {

// "kvoMusic_WMP" and the player's number among the media player slots, from 1.
std::string WmpVariableName(const RuntimeState& state, std::int16_t slot) {
  // With gFirstWMP at 3, slot 4 gives "kvoMusic_WMP2". Publishing and releasing both build the
  // name here, so the variable deleted is the one created.
  return "kvoMusic_WMP" + std::to_string(slot - state.slots.gFirstWMP + 1);
}

// Has to run before the queue arrays are indexed with these numbers, as the indexing casts them to
// std::size_t and a negative one would become huge.
void CheckQueue(std::int16_t slot, std::int32_t client) {
  if (slot < 0 || slot >= kQueueSlotCount || client < 0 || client >= kClientSlotCount) {
    throw VbError(kErrSubscript, "Subscript out of range");
  }
}

}  // namespace

// Counts from 0, unlike the number in WmpVariableName: with the first slot of the type at 5, slot
// 7 gives 2.
std::int32_t RuntimePlayerContext::OrdinalInKind(PlayerType type, std::int16_t slot) {
  return slot - state_.slots.FirstSlot(static_cast<int>(type));
}

void RuntimePlayerContext::MediaControlPublished(std::int16_t slot, std::int32_t control) {
  const std::string name = WmpVariableName(state_, slot);
  HostObject(state_).CreateVar(name);
  HostObject(state_).SaveVar(name, Variant(control));
}

void RuntimePlayerContext::MediaControlReleased(std::int16_t slot) {
  HostObject(state_).DeleteVar(WmpVariableName(state_, slot));
}

bool RuntimePlayerContext::OfferToScript(std::string_view hook, std::string_view argument) {
  // With scripts switched off the answer is true before the hook name is looked at, so an unknown
  // name throws only while scripts are on. With scripts on but no script object, a known hook
  // gives false.
  if (!state_.settings.gScriptEnable) return true;
  for (const HookInfo& info : Hooks()) {
    if (info.name == hook) {
      return state_.gUserScript != nullptr && state_.gUserScript->OfferAction(true, info.hook, argument);
    }
  }
  throw VbError(kErrInvalidCall, "No user-script hook " + std::string(hook));
}

std::string RuntimePlayerContext::BrowserAddress() { return state_.web.gClientAddress; }

std::optional<std::int32_t> RuntimePlayerContext::BrowserClientSlot(const std::string& address) {
  const auto found = state_.web.gClientSlots.find(address);
  if (found == state_.web.gClientSlots.end()) return std::nullopt;
  return found->second;
}

void RuntimePlayerContext::GiveBrowserClientSlot() {
  // emplace leaves an address that already has a number alone, and the counter rises only on a
  // real insertion, so a browser keeps its number across requests. No upper limit is applied here;
  // CheckQueue refuses a number of kClientSlotCount or more.
  if (state_.web.gClientSlots.emplace(state_.web.gClientAddress, state_.gWMPClientCount).second) ++state_.gWMPClientCount;
}

void RuntimePlayerContext::QueueBrowserCommands(std::int16_t slot, std::int32_t client, std::string_view items) {
  CheckQueue(slot, client);
  // Appends, so commands queued earlier stay in front of the new ones; a trigger, below, replaces
  // the one before it.
  state_.web.gClientCommands[static_cast<std::size_t>(slot)][static_cast<std::size_t>(client)] += items;
}

void RuntimePlayerContext::SetBrowserTrigger(std::int16_t slot, std::int32_t client, std::string_view trigger) {
  CheckQueue(slot, client);
  state_.web.gClientTriggers[static_cast<std::size_t>(slot)][static_cast<std::size_t>(client)] = trigger;
}

std::string RuntimePlayerContext::RequestValue(std::string_view name) {
  const BrowserRequest* browser = state_.web.gBrowserRequest;
  // Gives the empty text when no browser request is being answered, the same as a caller may get
  // for an empty value.
  return browser != nullptr && browser->request != nullptr ? QueryItem(*browser->request, name) : std::string();
}

BrowserRequests::RequestPlaylist RuntimePlayerContext::CurrentRequestPlaylist() {
  const BrowserRequest* browser = state_.web.gBrowserRequest;
  // Field(3) is the fourth field, hence the minimum of 4. The field is copied into a string of its
  // own, so the result does not depend on the record afterwards.
  if (browser == nullptr || browser->playlist_fields == nullptr || browser->playlist_fields->FieldCount() < 4) {
    throw VbError(kErrSubscript, "Subscript out of range");
  }
  return {browser->current_player, std::string(browser->playlist_fields->Field(3)), browser->playlist_type};
}

}  // namespace kvo::runtime
