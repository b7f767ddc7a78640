#include "runtime/runtime_player_context.h"

namespace kvo::runtime {

std::optional<std::string> RuntimePlayerContext::ScriptCurrentVolume(std::int16_t) {
  // The user script is asked here once the script bridge is part of the plug-in;
  // until then the player answers its volume itself.
  return std::nullopt;
}

}  // namespace kvo::runtime
