#include "runtime/script_hooks.h"

#include "runtime/script/user_script.h"

namespace kvo::runtime {

bool OfferToScript(RuntimeState& state, Hook hook, std::string_view parameter) {
  if (!state.settings.gScriptEnable) return true;
  if (!state.gUserScript) return false;
  return state.gUserScript->OfferAction(true, hook, parameter);
}

void NotifyScript(RuntimeState& state, Hook hook, std::string_view parameter) {
  if (state.settings.gScriptEnable && state.gUserScript) state.gUserScript->Notify(true, hook, parameter);
}

}  // namespace kvo::runtime
