/*
 * Turns the stored player-info, current-track and volume texts into values each time a caller
 * asks.
 */
#include "players/remote_status_copies.h"

#include <algorithm>

#include "common/variant.h"
#include "common/vb.h"

namespace kvo {

bool RemoteStatusCopies::ReadPlayerInfo(std::string& status, std::int32_t& position, std::int64_t& length) const {
  const std::optional<PlayerInfoRecord> record = ParsePlayerInfo(player_info);
  if (!record) {
    status = std::string(kStatusUnloaded);
    position = -1;
    length = 0;
    return false;
  }
  status = record->status;
  // Should this throw, status is already overwritten while position and length still hold the
  // caller's values.
  position = ToInteger(Variant(record->position));
  length = ToInteger(Variant(record->length));
  return true;
}

std::string RemoteStatusCopies::CurrentPlaylistName() const {
  // Nine NULs part ten fields; a text with another count yields no name.
  if (std::count(current.begin(), current.end(), '\0') != 9) return {};
  return current.substr(0, current.find('\0'));
}

std::optional<std::int32_t> RemoteStatusCopies::Volume() const {
  if (!IsNumeric(volume)) return std::nullopt;
  return ToLong(Variant(volume));
}

}  // namespace kvo
