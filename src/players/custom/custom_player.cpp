#include "players/custom/custom_player.h"

#include "players/player_context.h"

namespace kvo {

std::string CustomPlayer::GetCurrentVolume() { return context_.ScriptCurrentVolume(index()).value_or(std::string()); }

}  // namespace kvo
