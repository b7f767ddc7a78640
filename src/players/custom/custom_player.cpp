#include "players/custom/custom_player.h"

#include "players/player_services.h"

namespace kvo {

std::string CustomPlayer::GetCurrentVolume() { return listener_.ScriptCurrentVolume(index()).value_or(std::string()); }

}  // namespace kvo
