/*
 * Sets up the script-driven player for ".m3u" playlists and turns a missing script volume into
 * empty text.
 */
#include "players/custom/custom_player.h"

#include "players/player_services.h"

namespace kvo {

CustomPlayer::CustomPlayer(const PlayerServices& services)
    : WithJukeboxCommands(PlayerType::Custom, ".m3u"), script_(services.script) {}

std::string CustomPlayer::GetCurrentVolume() { return script_.ScriptCurrentVolume(index()).value_or(std::string()); }

}  // namespace kvo
