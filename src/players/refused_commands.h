#pragma once

// The commands a player refuses while its program is gone (a Winamp or
// jukebox program killed, a SliMP3 gateway that stopped its heartbeat): one
// log line per refused command, naming the player, the command and why; the
// same command refused again says how often it was. Host thread only.

#include <map>
#include <string>
#include <string_view>

namespace kvo {

class PlayerLog;

class RefusedCommands {
 public:
  // Logs the refusal of `member` to the player `player_name` (source
  // "kvoMusic"): "<player>: <member> refused: <why>", with " (refused N
  // times)" from the second refusal of the same member on.
  void Refuse(PlayerLog& log, std::string_view player_name, std::string_view member, std::string_view why);
  // The program runs again: the counts start afresh.
  void Clear() noexcept { counts_.clear(); }

 private:
  std::map<std::string, int, std::less<>> counts_;
};

}  // namespace kvo
