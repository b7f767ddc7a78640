#include "runtime/runtime_player_context.h"

#include "runtime/script/user_script.h"

namespace kvo::runtime {

std::optional<std::string> RuntimePlayerContext::ScriptCurrentVolume(std::int16_t slot) {
  if (!state_.gScriptEnable || !state_.gUserScript) return std::nullopt;
  return state_.gUserScript->AskValue(true, Hook::GetCurrentVolume, SlotParameter(slot));
}

}  // namespace kvo::runtime
