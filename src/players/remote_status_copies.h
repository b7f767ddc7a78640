#pragma once

// The status texts a remote server answered, as a player keeps them: each
// status setter stores the text the matching getter answers for a remote
// player. "same" keeps the stored current-track and playlist records.

#include <string>
#include <string_view>

#include "players/status_records.h"

namespace kvo {

struct RemoteStatusCopies {
  std::string player_info;
  std::string player_status;
  std::string playlist;
  std::string current;
  std::string volume;

  void SetPlayerInfo(std::string_view text) { player_info.assign(text); }
  void SetPlayerStatus(std::string_view text) { player_status.assign(text); }
  void SetPlaylistStatus(std::string_view text) { StoreReceivedRecord(playlist, text); }
  void SetCurrentStatus(std::string_view text) { StoreReceivedRecord(current, text); }
  void SetCurrentVolume(std::string_view text) { volume.assign(text); }
};

}  // namespace kvo
