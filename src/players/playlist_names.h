#pragma once

// Playlist names that players receive from pages, devices and scripts: a
// name becomes part of a path in the playlist folder, so one that would leave
// that folder is refused before any player acts on it.

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "players/playlist_read.h"

namespace kvo {

class Player;
class PlayerLog;

// A playlist name that stays inside its folder (no separator, no "..", no
// control character).
bool IsSafePlaylistName(std::string_view name) noexcept;

// The name for a log line: control characters shown as "?".
std::string PrintableName(std::string_view name);

// True for a safe name; otherwise logs "<player name> <member> refused the
// playlist name <name>" (source "kvoMusic") and answers false.
bool AcceptPlaylistName(const Player& player, PlayerLog& log, std::string_view member, std::string_view name);

// The playlist file `file_name` as a player of this computer is to load it
// from the playlist folder `folder` (a setting: a network path naming this
// computer is its local path), found and its items checked (FindPlaylistIn,
// each item checked by `plays`): its name as found there and the file
// opened, or `file_name` itself and no file where this computer cannot look
// into the folder (none set, another computer's, not there). The check
// looks at about `checked_here` bytes of it at most (FindPlaylistIn): the
// rest of a long one none of whose first items plays is left to check
// (PlaylistFound::rest_to_check). Throws what FindPlaylistIn throws: the
// file named and why nothing was loaded.
PlaylistFound PlaylistFileToLoad(std::string_view folder, std::string_view local_computer, const std::string& file_name,
                                 const PlaylistItemCheck& plays = {},
                                 std::size_t checked_here = std::numeric_limits<std::size_t>::max());

}  // namespace kvo
