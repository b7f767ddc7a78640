#pragma once

// The plug-in's actions offered to the user script, and the script's
// notifications, as the runtime state's settings allow them.

#include <string_view>

#include "runtime/runtime_state.h"
#include "runtime/script/hooks.h"

namespace kvo::runtime {

// The hook rule for an action hook: true when the plug-in's own action is to
// run (scripting off, or the hook answered True). With scripting on and no
// user-script bridge the hook counts as failed.
bool OfferToScript(RuntimeState& state, Hook hook, std::string_view parameter);

// Runs a notification hook when scripting is on.
void NotifyScript(RuntimeState& state, Hook hook, std::string_view parameter);

}  // namespace kvo::runtime
