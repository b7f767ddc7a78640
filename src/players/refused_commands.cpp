/*
 * Counts refusals by command name and logs each one, adding the count when it repeats.
 */
#include "players/refused_commands.h"

#include "players/player_log.h"

namespace kvo {

void RefusedCommands::Refuse(PlayerLog& log, std::string_view player_name, std::string_view member,
                             std::string_view why) {
  auto found = counts_.find(member);
  // The lookup takes the view as it is; a string key is built only for a member's first refusal.
  if (found == counts_.end()) found = counts_.emplace(std::string(member), 0).first;
  const int count = ++found->second;
  std::string line = std::string(player_name) + ": " + std::string(member) + " refused: " + std::string(why);
  if (count > 1) line += " (refused " + std::to_string(count) + " times)";
  log.WriteLog("kvoMusic", line);
}

}  // namespace kvo
