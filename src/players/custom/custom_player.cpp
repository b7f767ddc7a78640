#include "players/custom/custom_player.h"

#include "players/player_context.h"

namespace kvo {

std::string CustomPlayer::GetCurrentVolume() { return context_.ScriptCurrentVolume(index()).value_or(std::string()); }

void SetUpCustomPlayer(Player& player, int number, std::int16_t slot, bool enabled, std::string executable_file) {
  player.SetName(number <= 1 ? std::string("Custom") : "Custom" + std::to_string(number));
  player.SetHandle(0);
  player.SetIndex(slot);
  player.SetIcon("Custom.gif");
  player.SetAvailable(enabled);
  player.SetExecutableFile(std::move(executable_file));
}

}  // namespace kvo
