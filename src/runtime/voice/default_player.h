#pragma once

#include <string_view>

#include "runtime/runtime_state.h"
#include "runtime/script/hooks.h"

namespace kvo {
class Player;
}

namespace kvo::runtime {

// The player in the default slot (gDefaultPlayer). Throws VbError
// kErrObjectNotSet when the slot holds none.
Player& DefaultPlayer(RuntimeState& state);

// The hook rule for an action hook: true when the plug-in's own action is to
// run (scripting off, or the hook answered True). With scripting on and no
// user-script bridge the hook counts as failed.
bool OfferToScript(RuntimeState& state, Hook hook, std::string_view parameter);

// Runs a notification hook when scripting is on.
void NotifyScript(RuntimeState& state, Hook hook, std::string_view parameter);

}  // namespace kvo::runtime
