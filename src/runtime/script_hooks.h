#pragma once

// The plug-in's actions offered to the user script, and the script's
// notifications, as the runtime state's settings allow them.

#include <functional>
#include <string>
#include <string_view>

#include "players/slot_door.h"
#include "runtime/runtime_state.h"
#include "runtime/script/hooks.h"

namespace kvo {
class Player;
struct PlaylistFound;
}  // namespace kvo

namespace kvo::runtime {

// The hook rule for an action hook: true when the plug-in's own action is to
// run (scripting off, or the hook answered True). With scripting on and no
// user-script bridge the hook counts as failed.
bool OfferToScript(RuntimeState& state, Hook hook, std::string_view parameter);

// A command to `slot` whose hook is asked first: the hook and the action pass
// the slot's door as the one command `member` (a literal, or a member of the
// member table), in its turn after what the slot holds, or, as the next step
// of the command that runs now (`turn`, SlotDoor::EnterHooked). The slot's
// commands given while the hook runs wait in the door; the house and the
// other slots go on. `action` is done on the player behind the door when the
// hook lets it (OfferToScript). Throws as SlotTable::At for an empty slot,
// and what the hook or the action throws when they run at once.
void OfferThenDo(RuntimeState& state, int slot, Hook hook, std::string parameter, std::string_view member,
                 std::function<void(Player&)> action, SlotDoor::Turn turn = SlotDoor::Turn::kGiven);

// A load of the playlist `found` to `slot` offered first to the script's
// LoadPlaylist hook, as OfferThenDo, and `then` (the load's shuffle and
// play, given as its next steps: SlotDoor::Turn::kNext) once it is loaded,
// all in the load's turn: what is given to the slot while the hook runs
// comes after them. With scripting off there is no hook: the load passes
// the door as itself (one given while a long list is read replaces that
// read).
void OfferThenLoad(RuntimeState& state, int slot, const PlaylistFound& found, const std::function<void()>& then);

// Runs a notification hook when scripting is on.
void NotifyScript(RuntimeState& state, Hook hook, std::string_view parameter);

}  // namespace kvo::runtime
