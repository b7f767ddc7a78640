#pragma once

// The status texts a remote server answered, as a player keeps them: each
// status setter stores the text the matching getter answers for a remote
// player. "same" keeps the stored current-track and playlist records.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "players/playlist_status.h"
#include "players/status_records.h"

namespace kvo {

struct RemoteStatusCopies {
  std::string player_info;
  std::string player_status;
  // The playlist record, its fields found once as it is received.
  PlaylistStatus playlist{std::string()};
  std::string current;
  std::string volume;

  // The name of the playlist the server's player plays, as a Winamp's or a
  // media player's current-track record gives it in its first field; empty
  // when it gives none.
  std::string CurrentPlaylistName() const;

  void SetPlayerInfo(std::string_view text) { player_info.assign(text); }
  void SetPlayerStatus(std::string_view text) { player_status.assign(text); }
  void SetPlaylistStatus(std::string_view text) { StoreReceivedRecord(playlist, text); }
  void SetCurrentStatus(std::string_view text) { StoreReceivedRecord(current, text); }
  void SetCurrentVolume(std::string_view text) { volume.assign(text); }
  // The server's player plays nothing the copies could name any more.
  void ForgetRecords() {
    playlist = PlaylistStatus(std::string());
    current.clear();
  }

  // Reads the player-info copy into the three values, in that order: its
  // record's, or "unloaded", -1 and 0 when it holds no record (false then).
  // Throws VbError (overflow) for a position or length beyond 16 bits.
  bool ReadPlayerInfo(std::string& status, std::int32_t& position, std::int64_t& length) const;
  // The volume copy as a whole number; none when it is not a number. Throws
  // VbError (overflow) beyond 32 bits.
  std::optional<std::int32_t> Volume() const;
};

}  // namespace kvo
