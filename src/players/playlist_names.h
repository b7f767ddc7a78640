#pragma once

// Playlist names that players receive from pages, devices and scripts: a
// name becomes part of a path in the playlist folder, so one that would leave
// that folder is refused before any player acts on it.

#include <string>
#include <string_view>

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

}  // namespace kvo
