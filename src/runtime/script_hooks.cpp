#include "runtime/script_hooks.h"

#include <memory>
#include <utility>

#include "players/playlist_read.h"
#include "players/slot_door.h"
#include "remote_protocol/members.h"
#include "runtime/script/user_script.h"

namespace kvo::runtime {

bool OfferToScript(RuntimeState& state, Hook hook, std::string_view parameter) {
  if (!state.settings.gScriptEnable) return true;
  if (!state.gUserScript) return false;
  return state.gUserScript->OfferAction(true, hook, parameter);
}

void OfferThenDo(RuntimeState& state, int slot, Hook hook, std::string parameter, std::string_view member,
                 std::function<void(Player&)> action, SlotDoor::Turn turn) {
  // Held through the command: events run while the hook runs, among which
  // the slot may be emptied or rebuilt.
  const std::shared_ptr<SlotDoor> held = state.slots.Hold(slot);
  SlotDoor& door = held ? *held : state.slots.At(slot);
  auto lets = [&state, hook, parameter = std::move(parameter)] { return OfferToScript(state, hook, parameter); };
  auto act = [&door, action = std::move(action)] { action(door.Front()); };
  const remote::Member* row = remote::FindMember(member);
  door.EnterHooked(row != nullptr ? row->name : member,
                   row != nullptr ? HeldCalls::KindOf(*row) : HeldCalls::Kind::kOther, std::move(lets), std::move(act),
                   turn);
}

void OfferThenLoad(RuntimeState& state, int slot, const PlaylistFound& found, const std::function<void()>& then) {
  if (!state.settings.gScriptEnable) {
    state.slots.At(slot).LoadFoundPlaylist(found);
    return then();
  }
  // The load goes through the door's own step: a long list's rest is
  // checked apart while the door holds the load and what follows it.
  SlotDoor* const door = &state.slots.At(slot);
  OfferThenDo(state, slot, Hook::LoadPlaylist, SlotParameter(slot, found.file_name), "LoadPlaylist",
              [door, found, then](Player&) {
                door->LoadFoundInTurn(found);
                then();
              });
}

void NotifyScript(RuntimeState& state, Hook hook, std::string_view parameter) {
  if (state.settings.gScriptEnable && state.gUserScript) state.gUserScript->Notify(true, hook, parameter);
}

}  // namespace kvo::runtime
