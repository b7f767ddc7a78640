#include "runtime/script_hooks.h"

#include <memory>
#include <utility>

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
                 std::function<void(Player&)> action) {
  // Held through the command: events run while the hook runs, among which
  // the slot may be emptied or rebuilt.
  const std::shared_ptr<SlotDoor> held = state.slots.Hold(slot);
  SlotDoor& door = held ? *held : state.slots.At(slot);
  auto run = [&state, &door, hook, parameter = std::move(parameter), action = std::move(action)] {
    if (OfferToScript(state, hook, parameter)) action(door.Front());
  };
  if (const remote::Member* row = remote::FindMember(member)) return door.Enter(*row, std::move(run));
  door.Enter(member, HeldCalls::Kind::kOther, std::move(run));
}

void NotifyScript(RuntimeState& state, Hook hook, std::string_view parameter) {
  if (state.settings.gScriptEnable && state.gUserScript) state.gUserScript->Notify(true, hook, parameter);
}

}  // namespace kvo::runtime
